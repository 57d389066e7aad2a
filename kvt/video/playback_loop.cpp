/*
 * Plays a range of frames at a steady pace, drawing each with the display settings as they are at
 * that moment, and provides the waits that a stop request or a wake can cut short. The loop runs
 * on the caller's thread and shares only the control object with others.
 */
#include "kvt/video/playback_loop.h"

#include "kvt/video/frame_prefetch.h"
#include "kvt/video/frame_source.h"

#include <algorithm>
#include <chrono>
#include <memory>

void RunPlayback(IFrameSource& movie, const MovieScene& base, const PlaybackRange& range,
                 PlaybackControl& control, const PlaybackDeliver& deliver) {
    using Clock = std::chrono::steady_clock;
    // Exclusive bound: start 10, end 20 and last 15 play frames 10 to 14.
    const int stopAt = std::min(range.end, range.last);
    QImage frame = base.frame;
    // Decodes ahead only while frames are shown; a hidden image needs no reading.
    std::unique_ptr<CFramePrefetch> ahead;
    for (int index = range.start; index < stopAt; ++index) {
        const Clock::time_point began = Clock::now();
        if (control.stop.load())
            break;
        const int pathDisplay = control.pathDisplay.load();
        if (pathDisplay == movieview::kPathNone) {
            if (!ahead)
                ahead = std::make_unique<CFramePrefetch>(movie, index, stopAt - 1);
            std::shared_ptr<FrameImage> image = ahead->Next(&control.stop);
            if (control.stop.load())
                break;
            // Without an image the previous frame is drawn again.
            if (image)
                frame = ImageFromFrame(*image);
        } else {
            // Dropped because the loop moves on without it; a new one starts at the current index
            // when the image is shown again.
            ahead.reset();
        }
        MovieScene scene = base;
        scene.frame = frame;
        scene.currentFrame = index;
        scene.pathDisplay = pathDisplay;
        scene.grid = control.grid.load() != 0;
        scene.fit = control.fit.load() != 0;
        scene.reference = PlaybackControl::UnpackPoint(control.reference.load());
        deliver(index, frame,
                RenderMoviePicture(scene, PlaybackControl::UnpackSize(control.pictureSize.load())));
        // The rest of the frame period; a stop request ends it at once.
        if (!control.WaitUntil(began + std::chrono::milliseconds(range.periodMs)))
            break;
    }
}

void PlaybackControl::RequestStop() {
    {
        // Setting the flag under the lock keeps it from falling between a waiter's check and its
        // sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(m_waitLock);
        stop = 1;
    }
    m_wake.notify_all();
}

void PlaybackControl::Wake() {
    { std::lock_guard<std::mutex> lock(m_waitLock); }
    m_wake.notify_all();
}

bool PlaybackControl::WaitUntil(std::chrono::steady_clock::time_point due,
                                const std::function<bool()>& ready) {
    std::unique_lock<std::mutex> lock(m_waitLock);
    m_wake.wait_until(lock, due, [&] { return stop.load() != 0 || (ready && ready()); });
    // True also when the time simply ran out, so a caller with a `ready` condition must test it
    // again.
    return stop.load() == 0;
}
