/*
 * Tracks the markers through a range of frames, either on the caller's thread or on a thread of
 * its own. For each frame the loop takes a prefetched image, has the engine detect the slots,
 * stores the positions in the engine's records and hands a report to the callback. One atomic stop
 * flag, set from outside or by the callback, ends the loop.
 */
#include "kvt/tracking/tracking_run.h"

#include "kvt/video/frame_prefetch.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Cell(const PointI& p) {
    char text[32];
    std::snprintf(text, sizeof text, "%3d,%3d", p.x, p.y);
    return text;
}

std::string Counter(int32_t number, int32_t count) {
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", number, count);
    return text;
}

} // namespace

TrackingSummary RunTracking(CTrackingEngine& engine, IFrameSource& movie, int32_t startNumber,
                            int32_t endNumber, std::atomic<bool>& stop,
                            const TrackingProgress& progress) {
    TrackingSummary summary;
    // Frames past the records have no place to be stored, so the smaller count limits the run.
    const int32_t frameCount = static_cast<int32_t>(
        std::min<int64_t>(movie.GetFrameCount(), static_cast<int64_t>(engine.Records().size())));
    const int32_t first = startNumber < 2 ? 0 : startNumber - 1;
    summary.firstIndex = first;
    if (first >= frameCount)
        return summary;
    // The last index the loop reaches: f + 1 follows f while f + 2 <= end and f + 1 < count.
    int32_t last = first;
    // Start 5 and end 8 give indexes 4 to 7; start 5 and end 3 still track index 4. The 64-bit
    // difference keeps the smallest end number from overflowing.
    if (int64_t{endNumber} - 1 > first)
        last = static_cast<int32_t>(std::min<int64_t>(int64_t{endNumber} - 1, frameCount - 1));

    CFramePrefetch frames(movie, first, last);
    for (int32_t f = first; f <= last; ++f) {
        if (stop) {
            summary.stopped = true;
            break;
        }
        TrackingFrameReport report;
        report.frameIndex = f;
        report.frameCount = frameCount;
        report.counterText = Counter(f + 1, frameCount);
        std::shared_ptr<FrameImage> image = frames.Next();
        FrameDetection d = image ? engine.DetectFrame(*image, f, &stop) : engine.NoDetection();
        // A frame whose slots the stop request cut short ends the run early too.
        if (d.stopped)
            summary.stopped = true;
        report.image = std::move(image);
        for (const PointI& p : d.positions)
            report.cellTexts.push_back(Cell(p));
        report.good = d.AllFound();
        ++summary.processed;
        if (report.good)
            ++summary.good;
        summary.rate = static_cast<double>(summary.good) / summary.processed * 100;
        summary.errors = summary.processed - summary.good;
        report.rate = summary.rate;
        report.errors = summary.errors;
        // Has to come before the positions are moved into the report, and lets the callback find
        // the frame already stored.
        engine.StoreFrame(f, d.positions);
        report.positions = std::move(d.positions);
        report.spots = std::move(d.spots);
        report.windows = std::move(d.windows);
        if (progress && !progress(report))
            stop = true;
    }
    return summary;
}

CTrackingThread::~CTrackingThread() {
    RequestStop();
    Join();
}

bool CTrackingThread::Start(CTrackingEngine& engine, IFrameSource& movie, int32_t startNumber,
                            int32_t endNumber, TrackingProgress progress,
                            std::function<void(const TrackingSummary&)> finished) {
    if (m_bRunning)
        return false;
    // The last run's thread may still be inside its `finished` call, and assigning to a joinable
    // std::thread terminates the program.
    Join();
    m_bStopRequest = false;
    // Set before the thread exists, so that a very short run cannot have its false overwritten by
    // this true.
    m_bRunning = true;
    m_thread = std::thread([this, &engine, &movie, startNumber, endNumber,
                            progress = std::move(progress), finished = std::move(finished)] {
        const TrackingSummary summary =
            RunTracking(engine, movie, startNumber, endNumber, m_bStopRequest, progress);
        m_bRunning = false;
        if (finished)
            finished(summary);
    });
    return true;
}

void CTrackingThread::Join() {
    if (m_thread.joinable())
        m_thread.join();
}
