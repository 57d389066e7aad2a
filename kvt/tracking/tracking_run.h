#pragma once
// The tracking run: detects every slot in every frame of a range and fills the engine's
// working records, reporting each frame through a callback. Reading the next frames runs
// on a second thread while the current frame is searched, so the two overlap.

#include "kvt/tracking/tracking_engine.h"
#include "kvt/video/frame_source.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// What the screen shows after one frame.
struct TrackingFrameReport {
    int32_t frameIndex = 0; // f
    int32_t frameCount = 0;
    std::string counterText;                 // "%d/%d" with f + 1 and the frame count
    std::shared_ptr<const FrameImage> image; // frame f; null when it could not be decoded
    std::vector<PointI> positions;           // per slot; (-1, -1) when not found
    std::vector<uint32_t> spots;             // spot colour per slot (0x00BBGGRR)
    std::vector<RectI> windows;              // the last search window per slot
    std::vector<std::string> cellTexts;      // list row f, columns slot + 1: "%3d,%3d"
    bool good = false;                       // every slot found: row item data 0, else -1
    double rate = 0;                         // good ÷ processed × 100 so far
    int32_t errors = 0;                      // processed − good so far
};

// Called on the run's thread after every frame; false asks the run to stop (as the stop
// request does). It must not touch widgets: a window adapter posts the report onwards.
using TrackingProgress = std::function<bool(const TrackingFrameReport&)>;

struct TrackingSummary {
    int32_t firstIndex = 0;
    int32_t processed = 0;
    int32_t good = 0;
    double rate = 0;
    int32_t errors = 0;
    // The stop request (or a false from the callback) ended the run before every frame of
    // the range was detected in full; a request during the last frame's report does not.
    bool stopped = false;
};

// Frame numbers count from 1. The run starts at index startNumber - 1 (0 for a number below
// 2) when that is below the frame count, and continues with f + 1 while f + 2 <= endNumber
// and f + 1 is below the frame count. `stop` is examined before each frame and, in modes A
// and B, before each slot; the caller clears it before the run. The frame count is the
// movie's, limited to the engine's records. A frame that cannot be decoded counts as an
// error frame with no slot found. The engine must have been prepared (Prepare).
TrackingSummary RunTracking(CTrackingEngine& engine, IFrameSource& movie, int32_t startNumber,
                            int32_t endNumber, std::atomic<bool>& stop,
                            const TrackingProgress& progress);

// Runs RunTracking on its own thread. The owner keeps the engine and the movie alive and
// untouched until the run has finished; destroying the object stops and joins the run.
class CTrackingThread {
public:
    CTrackingThread() = default;
    ~CTrackingThread();
    CTrackingThread(const CTrackingThread&) = delete;
    CTrackingThread& operator=(const CTrackingThread&) = delete;

    // Clears the stop request and starts the run; false when a run is still active.
    // `finished` is called on the run's thread with the summary, after IsRunning() has
    // turned false, so a handler it posts to the UI thread may start the next run at once.
    // It must only hand the summary on: calling Start or Join from it, or destroying this
    // object in it, would make the run's thread join itself.
    bool Start(CTrackingEngine& engine, IFrameSource& movie, int32_t startNumber, int32_t endNumber,
               TrackingProgress progress,
               std::function<void(const TrackingSummary&)> finished = {});
    // Sets the stop request; the run ends after the current frame or slot.
    void RequestStop() { m_bStopRequest = true; }
    // True from Start until the run has returned.
    bool IsRunning() const { return m_bRunning; }
    // Waits for the run to end.
    void Join();

private:
    std::thread m_thread;
    std::atomic<bool> m_bStopRequest{false};
    std::atomic<bool> m_bRunning{false};
};
