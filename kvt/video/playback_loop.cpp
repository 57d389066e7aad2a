#include "kvt/video/playback_loop.h"

#include "kvt/video/frame_prefetch.h"
#include "kvt/video/frame_source.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

void RunPlayback(IFrameSource& movie, const MovieScene& base, const PlaybackRange& range,
                 PlaybackControl& control, const PlaybackDeliver& deliver) {
    using Clock = std::chrono::steady_clock;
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
            if (std::shared_ptr<FrameImage> image = ahead->Next())
                frame = ImageFromFrame(*image);
        } else {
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
        // The rest of the frame period, in short steps so that a stop is seen at once.
        const Clock::time_point due = began + std::chrono::milliseconds(range.periodMs);
        while (!control.stop.load() && Clock::now() < due) {
            const Clock::duration left = due - Clock::now();
            std::this_thread::sleep_for(
                std::min<Clock::duration>(left, std::chrono::milliseconds(5)));
        }
    }
}
