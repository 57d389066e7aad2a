// Playback speed of the movie view on a 1920 x 1080 H.264 movie of 600 frames at 30 frames
// per second (a keyframe every 60 frames, B-frames), encoded into the temporary folder at
// start. Side by side in one run:
//  (a)  reading alone: GetFrameImage(k) for k = 0, 1, 2, ...;
//  (b)  the window's playback loop (RunPlayback) with the image shown: every frame read,
//       ImageFromFrame, RenderMoviePicture fitted into 1280 x 800 (the frame and the current
//       markers of a 600-frame track), the next frame decoding while one is drawn;
//  (b2) sequentially, without the loop: frame k read, and the picture of the 599-point
//       corrected path (which the window shows instead of the frame);
//  (c)  a scroll-bar jump: GetFrameImage(random k) + ImageFromFrame + RenderMoviePicture;
//  (d)  half a keyframe interval decoded after a seek: the reader is parked half the movie
//       away, then GetFrameImage(keyframe + 30) is timed, which seeks to the keyframe and
//       decodes the 31 frames up to the target (a random target lies on average 29.5 frames
//       past its keyframe, so both decode the same amount). For comparison the output also
//       shows the same seek followed by all 30 frames read one by one (each converted).
// Each sequential figure is the best of three passes; (c) and (d) are means over 60 jumps.
// Targets: (b) >= 0.8 x (a), (b) >= 2 x 30 frames/s, (c) <= 1.5 x (d).

#include "bench_support.h"
#include "kvt/video/frame_source.h"
#include "kvt/video/movie_draw.h"
#include "kvt/video/movie_library.h"
#include "kvt/video/movie_writer.h"
#include "kvt/video/playback_loop.h"
#include "kvt/video/xmovie.h"
#include "outside/tools_draw.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::Clock;
using bench::CpuSeconds;
using bench::Seconds;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kFrames = 600;
constexpr int kKeyInterval = 60;
constexpr int kJumps = 60;
constexpr int kPasses = 3;
const QSize kPicture(1280, 800);

// Moving shading with fine noise and two marker discs, so that encoder and decoder have a
// camera-like picture to work on.
std::string MakeMovie(const std::vector<CTrackObject>& track) {
    const std::string path = bench::TempMoviePath("velvix_bench_playback");
    const MovieWriterOptions o = bench::H264Options(kWidth, kHeight, kFps, kKeyInterval);
    CMovieWriter writer;
    if (!writer.Open(path, o)) {
        std::fprintf(stderr, "cannot encode the benchmark movie: %s\n", writer.Error().c_str());
        return {};
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    std::vector<double> across(kWidth);
    std::vector<double> down(kHeight);
    std::minstd_rand random(3);
    for (int f = 0; f < kFrames; ++f) {
        const double t = f / static_cast<double>(kFps);
        for (int x = 0; x < kWidth; ++x)
            across[static_cast<size_t>(x)] = 0.5 + 0.25 * std::sin(x * 0.009 + t * 1.7);
        for (int y = 0; y < kHeight; ++y)
            down[static_cast<size_t>(y)] = 0.2 * std::cos(y * 0.014 - t * 1.1);
        const CTrackObject& rec = track[static_cast<size_t>(f)];
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = &rgb[static_cast<size_t>(y) * kWidth * 3];
            for (int x = 0; x < kWidth; ++x) {
                const double v = across[static_cast<size_t>(x)] + down[static_cast<size_t>(y)];
                const int noise = static_cast<int>(random() % 9) - 4;
                for (int c = 0; c < 3; ++c) {
                    const int value = static_cast<int>(255 * v * (0.6 + 0.2 * c)) + noise;
                    row[3 * x + c] = static_cast<uint8_t>(std::clamp(value, 0, 255));
                }
            }
        }
        for (const auto& [centre, colour] :
             {std::pair{rec.m_ptUpper, 0}, std::pair{rec.m_ptLower[0], 1}}) {
            for (int y = centre.y - 12; y <= centre.y + 12; ++y)
                for (int x = centre.x - 12; x <= centre.x + 12; ++x)
                    if ((x - centre.x) * (x - centre.x) + (y - centre.y) * (y - centre.y) <= 144) {
                        uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
                        p[0] = colour == 0 ? 20 : 30;
                        p[1] = colour == 0 ? 40 : 200;
                        p[2] = colour == 0 ? 235 : 40;
                    }
        }
        if (!writer.WriteFrame(rgb.data(), kWidth * 3))
            return {};
    }
    return writer.Finish() ? path : std::string();
}

// 600 frames with both points set: a little head movement, the lower jaw in 5 cycles.
std::vector<CTrackObject> MakeTrack() {
    std::vector<CTrackObject> track(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        const int dx = static_cast<int>(std::lround(6 * std::sin(f * 0.05)));
        const int dy = static_cast<int>(std::lround(4 * std::sin(f * 0.031)));
        const double open = 0.5 * (1 - std::cos(f * 2 * M_PI * 5 / kFrames));
        CTrackObject& rec = track[static_cast<size_t>(f)];
        rec.m_ptUpper = PointI(960 + dx, 420 + dy);
        rec.m_ptLower[0] = PointI(960 + dx + static_cast<int>(std::lround(20 * open)),
                                  700 + dy + static_cast<int>(std::lround(180 * open)));
    }
    return track;
}

struct Rate {
    double fps = 0;
    double cpuMs = 0; // processor time per frame
};

// Best of kPasses passes over every frame; `perFrame(k)` is false on a failure.
template <class PerFrame> Rate Sequential(PerFrame perFrame) {
    Rate best;
    for (int pass = 0; pass < kPasses; ++pass) {
        const double cpu = CpuSeconds();
        const Clock::time_point start = Clock::now();
        for (int k = 0; k < kFrames; ++k)
            if (!perFrame(k))
                return {};
        const double fps = kFrames / Seconds(start);
        if (fps > best.fps)
            best = {fps, 1000.0 * (CpuSeconds() - cpu) / kFrames};
    }
    return best;
}

const char* Verdict(bool pass) {
    return pass ? "PASS" : "FAIL";
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication gui(argc, argv);
    InstallJapaneseFontSubstitutes();
    InitializeMovieLibrary();

    const std::vector<CTrackObject> track = MakeTrack();
    std::printf("encoding %d frames of %dx%d H.264 at %d frames/s, keyframe interval %d "
                "(scenecut off, up to 3 B-frames)...\n",
                kFrames, kWidth, kHeight, kFps, kKeyInterval);
    std::fflush(stdout);
    const std::string path = MakeMovie(track);
    if (path.empty())
        return 1;
    CXMovie movie;
    movie.SetQuickTimeAvailable(1);
    if (movie.Open(path) != 1 || movie.GetFrameCount() != kFrames) {
        std::fprintf(stderr, "cannot open the benchmark movie: %s\n", movie.LastError().c_str());
        std::filesystem::remove(path);
        return 1;
    }

    // The playback worker's scene: fitted, playing, the view's font.
    MovieScene base;
    base.track = track;
    base.mode = movieview::kPlaying;
    base.fit = true;
    base.reference = UpperReference(track);
    base.frameSize = QSize(kWidth, kHeight);
    base.font = QFont(QString::fromUtf8(kUiFontFamily));
    base.font.setPixelSize(12);

    auto read = [&](int k) {
        std::optional<FrameImage> image = movie.GetFrameImage(k);
        return image ? ImageFromFrame(*image) : QImage();
    };
    auto render = [&](const QImage& frame, int current, int pathDisplay) {
        MovieScene scene = base;
        scene.frame = frame;
        scene.currentFrame = current;
        scene.pathDisplay = pathDisplay;
        return RenderMoviePicture(scene, kPicture);
    };

    const Rate a = Sequential([&](int k) { return movie.GetFrameImage(k).has_value(); });
    // (b) and (b2) run the window's playback loop itself: the next frame decodes on a
    // second thread while the current picture is drawn.
    auto play = [&](int pathDisplay) {
        Rate best;
        for (int pass = 0; pass < kPasses; ++pass) {
            PlaybackControl control;
            control.pathDisplay = pathDisplay;
            control.reference = PlaybackControl::Pack(base.reference);
            control.pictureSize = PlaybackControl::Pack(kPicture);
            MovieScene scene = base;
            if (pathDisplay != movieview::kPathNone)
                scene.frame = read(0);
            PlaybackRange range;
            range.start = 0;
            range.end = kFrames;
            range.last = kFrames; // every frame of the movie
            int played = 0;
            const double cpu = CpuSeconds();
            const Clock::time_point start = Clock::now();
            RunPlayback(movie, scene, range, control,
                        [&](int, const QImage& frame, const QImage& picture) {
                            played += !frame.isNull() && !picture.isNull() ? 1 : 0;
                        });
            if (played != kFrames)
                return Rate{};
            const double fps = kFrames / Seconds(start);
            if (fps > best.fps)
                best = {fps, 1000.0 * (CpuSeconds() - cpu) / kFrames};
        }
        return best;
    };
    const Rate b = play(movieview::kPathNone);
    const Rate b2 = Sequential([&](int k) {
        const QImage frame = read(k);
        return !frame.isNull() && !render(frame, kFrames - 1, movieview::kPathCorrected).isNull();
    });

    std::mt19937 random(7);
    std::uniform_int_distribution<int> anyFrame(0, kFrames - 1);
    std::uniform_int_distribution<int> anyKey(0, kFrames / kKeyInterval - 1);
    double jumpSeconds = 0;
    for (int i = 0; i < kJumps; ++i) {
        const int k = anyFrame(random);
        const Clock::time_point start = Clock::now();
        const QImage frame = read(k);
        if (frame.isNull() || render(frame, k, movieview::kPathNone).isNull()) {
            std::fprintf(stderr, "frame %d did not decode\n", k);
            return 1;
        }
        jumpSeconds += Seconds(start);
    }
    double halfSeconds = 0;
    double inSequenceSeconds = 0;
    for (int i = 0; i < kJumps; ++i) {
        const int key = anyKey(random) * kKeyInterval;
        // Park the reader half the movie away, so that reaching the keyframe needs a seek.
        const int parked = (key + kFrames / 2) % kFrames;
        movie.GetFrameImage(parked);
        Clock::time_point start = Clock::now();
        if (!movie.GetFrameImage(key + kKeyInterval / 2)) {
            std::fprintf(stderr, "frame %d did not decode\n", key + kKeyInterval / 2);
            return 1;
        }
        halfSeconds += Seconds(start);
        movie.GetFrameImage(parked);
        start = Clock::now();
        for (int k = key; k < key + kKeyInterval / 2; ++k)
            if (!movie.GetFrameImage(k)) {
                std::fprintf(stderr, "frame %d did not decode\n", k);
                return 1;
            }
        inSequenceSeconds += Seconds(start);
    }
    const double c = 1000.0 * jumpSeconds / kJumps;
    const double d = 1000.0 * halfSeconds / kJumps;
    const double dInSequence = 1000.0 * inSequenceSeconds / kJumps;
    std::filesystem::remove(path);

    std::printf("\n(a)  reading alone:                             %6.1f frames/s  "
                "(%.2f ms processor time per frame)\n",
                a.fps, a.cpuMs);
    std::printf("(b)  read + picture, image and markers:         %6.1f frames/s  (%.2f ms)\n",
                b.fps, b.cpuMs);
    std::printf("(b2) read + picture, 599-point corrected path:  %6.1f frames/s  (%.2f ms)\n",
                b2.fps, b2.cpuMs);
    std::printf("     (b)/(a) = %.2f   (b2)/(a) = %.2f   (b)/30 = %.2f   by processor time: "
                "(b)/(a) = %.2f   (b2)/(a) = %.2f\n",
                b.fps / a.fps, b2.fps / a.fps, b.fps / kFps, a.cpuMs / b.cpuMs, a.cpuMs / b2.cpuMs);
    std::printf("(c)  jump to a random frame, read + picture:          %6.1f ms (mean of %d)\n", c,
                kJumps);
    std::printf("(d)  seek + decode to %d frames past a keyframe:      %6.1f ms (mean of %d)\n",
                kKeyInterval / 2, d, kJumps);
    std::printf("     (c)/(d) = %.2f   [for comparison: the same seek, then %d frames each "
                "read: %.1f ms]\n\n",
                c / d, kKeyInterval / 2, dInSequence);
    std::printf("target (b) >= 0.8 x (a):    %.2f  %s\n", b.fps / a.fps,
                Verdict(b.fps >= 0.8 * a.fps));
    std::printf("target (b) >= 2 x 30 fps:   %.1f  %s\n", b.fps, Verdict(b.fps >= 2.0 * kFps));
    std::printf("target (c) <= 1.5 x (d):    %.2f  %s\n", c / d, Verdict(c <= 1.5 * d));
    return 0;
}
