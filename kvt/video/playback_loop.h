#pragma once
// The movie view's playback loop without a window: frames read in order (decoded a few
// frames ahead on a second thread while the current one is drawn), each drawn into an
// off-screen picture and handed to `deliver`, paced by the frame period without skipping
// frames. The movie window runs it on its worker thread; the benchmark runs it directly.

#include "kvt/video/movie_draw.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class IFrameSource;

// Settings the window may change while the loop runs, read once per frame.
struct PlaybackControl {
    std::atomic<int> stop{0}; // set through RequestStop, so that waiting loops wake at once
    std::atomic<int> pathDisplay{movieview::kPathNone};
    std::atomic<int> grid{0};
    std::atomic<int> fit{1};
    std::atomic<int64_t> reference{Pack(PointI(-1, -1))};
    std::atomic<int64_t> pictureSize{0};

    static int64_t Pack(PointI p) {
        return (static_cast<int64_t>(p.x) << 32) | static_cast<uint32_t>(p.y);
    }
    static PointI UnpackPoint(int64_t v) {
        return {static_cast<int32_t>(v >> 32), static_cast<int32_t>(v & 0xFFFFFFFF)};
    }
    static int64_t Pack(const QSize& s) {
        return (static_cast<int64_t>(s.width()) << 32) | static_cast<uint32_t>(s.height());
    }
    static QSize UnpackSize(int64_t v) {
        return {static_cast<int>(v >> 32), static_cast<int>(v & 0xFFFFFFFF)};
    }

    // Sets the stop flag and wakes every WaitUntil.
    void RequestStop();
    // Clears the stop flag for the next run.
    void Reset() { stop = 0; }
    // Waits until `due` or until `ready` holds (checked again at every Wake), whichever is
    // first; false when a stop was requested meanwhile or before.
    bool WaitUntil(std::chrono::steady_clock::time_point due,
                   const std::function<bool()>& ready = {});
    // Wakes WaitUntil to check its condition again.
    void Wake();

private:
    std::mutex m_waitLock;
    std::condition_variable m_wake;
};

struct PlaybackRange {
    int start = 0;    // first frame played
    int end = 0;      // playback stops on reaching this index
    int last = 0;     // the movie's last frame index; it is never played
    int periodMs = 0; // one frame period; 0 plays as fast as frames come
};

// Called for every frame played: its index, the frame image (the last one read while the
// image is hidden) and the picture.
using PlaybackDeliver = std::function<void(int index, const QImage& frame, const QImage& picture)>;

// Plays `range` of `movie` with `scene` as the fixed part of each picture, until the range
// ends or `control.stop` is set. Only this loop reads `movie` while it runs. A stop is seen
// within the decoding of one frame: no wait of the loop outlasts it.
void RunPlayback(IFrameSource& movie, const MovieScene& scene, const PlaybackRange& range,
                 PlaybackControl& control, const PlaybackDeliver& deliver);
