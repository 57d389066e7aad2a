// Tracking speed. A 1280 x 720 H.264 movie with 2 and with 5 moving markers is encoded at
// start; the movie is read alone and tracked (frames per second of both), and one
// FindMarkerRGB call with a 21 x 21 sample in a following window is timed beside the
// literal scan of the tests.

#include "literal_search.h"
#include "scene_movie.h"

#include "kvt/tracking/marker_search.h"
#include "kvt/tracking/track_point_sample.h"
#include "kvt/tracking/tracking_run.h"
#include "kvt/video/xmovie.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <sys/resource.h>

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFrames = 240, kRadius = 10;

// A textured face-like background: smooth shading with fine noise, so that the encoder
// and the decoder have real work, and markers that move a few pixels per frame.
Scene BenchScene(int markers) {
    Scene s;
    s.width = kWidth;
    s.height = kHeight;
    s.radius = kRadius;
    const Bgr colours[] = {{30, 30, 220}, {0, 200, 0}, {220, 30, 30}, {0, 220, 220}, {220, 0, 220}};
    for (int m = 0; m < markers; ++m)
        s.colours.push_back(colours[m]);
    for (int f = 0; f < kFrames; ++f) {
        std::vector<PointI> c;
        const double open = 40 * (1 - std::cos(f * 2 * M_PI / 45));
        c.emplace_back(640 + f % 3, 200); // upper
        c.emplace_back(640, static_cast<int>(420 + open));
        for (int m = 2; m < markers; ++m)
            c.emplace_back(480 + 80 * m, static_cast<int>(260 + (m % 2 ? open / 2 : 0)));
        s.centres.push_back(c);
    }
    return s;
}

FrameImage Background() {
    FrameImage f = MakeFrame(kWidth, kHeight);
    std::mt19937 gen(5);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const int n = static_cast<int>(gen() % 17) - 8;
            const int v = 90 + (x + y) / 30 + n;
            SetPixel(f, x, y,
                     Bgr{static_cast<uint8_t>(v), static_cast<uint8_t>(v + 20),
                         static_cast<uint8_t>(v + 50)});
        }
    return f;
}

// The movies written so far, removed when the program ends.
struct WrittenMovies {
    std::map<int, std::string> paths;
    ~WrittenMovies() {
        for (const auto& [markers, path] : paths)
            std::filesystem::remove(path);
    }
};

std::string WriteBenchMovie(int markers) {
    static WrittenMovies movies;
    std::map<int, std::string>& written = movies.paths;
    if (auto it = written.find(markers); it != written.end())
        return it->second;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("velvix_bench_tracking_" + std::to_string(markers) + ".mp4"))
                                 .string();
    const Scene scene = BenchScene(markers);
    const FrameImage bg = Background();
    MovieWriterOptions o;
    o.codec = "libx264";
    o.width = kWidth;
    o.height = kHeight;
    o.fpsNum = 30;
    o.gop = 30;
    o.codecOptions = {{"preset", "veryfast"}, {"crf", "20"}};
    CMovieWriter writer;
    if (!writer.Open(path, o))
        return {};
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    for (size_t f = 0; f < scene.centres.size(); ++f) {
        FrameImage img = bg;
        for (size_t m = 0; m < scene.colours.size(); ++m)
            FillDisc(img, scene.centres[f][m].x, scene.centres[f][m].y, kRadius, scene.colours[m]);
        for (int32_t y = 0; y < kHeight; ++y) {
            const uint8_t* src =
                img.bits.data() + static_cast<size_t>(kHeight - 1 - y) * img.stride;
            uint8_t* dst = rgb.data() + static_cast<size_t>(y) * kWidth * 3;
            for (int32_t x = 0; x < kWidth; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
        if (!writer.WriteFrame(rgb.data(), kWidth * 3))
            return {};
    }
    if (!writer.Finish())
        return {};
    written[markers] = path;
    return path;
}

// User and system time of the whole process (every thread), in milliseconds.
double ProcessCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

bool OpenMovie(CXMovie& movie, const std::string& path) {
    movie.SetQuickTimeAvailable(1);
    return movie.Open(path) == 1;
}

void BM_ReadAlone(benchmark::State& state) {
    const std::string path = WriteBenchMovie(static_cast<int>(state.range(0)));
    CXMovie movie;
    if (path.empty() || !OpenMovie(movie, path)) {
        state.SkipWithError("cannot make or open the benchmark movie");
        return;
    }
    const int32_t frames = movie.GetFrameCount();
    const double cpu0 = ProcessCpuMs();
    for (auto _ : state) {
        for (int32_t f = 0; f < frames; ++f) {
            auto img = movie.GetFrameImage(f);
            benchmark::DoNotOptimize(img);
        }
    }
    state.counters["cpu_ms/frame"] =
        (ProcessCpuMs() - cpu0) / (static_cast<double>(frames) * state.iterations());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames),
                                               benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Track(benchmark::State& state) {
    const int markers = static_cast<int>(state.range(0));
    const std::string path = WriteBenchMovie(markers);
    CXMovie movie;
    if (path.empty() || !OpenMovie(movie, path)) {
        state.SkipWithError("cannot make or open the benchmark movie");
        return;
    }
    const int32_t frames = movie.GetFrameCount();
    const Scene scene = BenchScene(markers);
    const std::optional<FrameImage> first = movie.GetFrameImage(0);
    std::vector<tagTrackPoint> samples(static_cast<size_t>(markers));
    for (int m = 0; m < markers; ++m) {
        const PointI c = scene.centres[0][static_cast<size_t>(m)];
        const int half = kRadius + 1;
        samples[static_cast<size_t>(m)].rcSample =
            RectI(c.x - half, c.y - half, c.x + half, c.y + half);
        CaptureSample(*first, samples[static_cast<size_t>(m)]);
    }
    std::vector<RectI> ranges(samples.size());
    std::vector<CTrackObject> records(static_cast<size_t>(frames));
    CTrackingEngine engine(samples, ranges, records, markers >= 4);
    engine.m_settings.dJudgeRate = 80;
    engine.m_settings.dFrameRate = movie.GetFrameRate();
    engine.Prepare(60, true);
    int32_t errors = 0;
    const double cpu0 = ProcessCpuMs();
    for (auto _ : state) {
        std::fill(records.begin(), records.end(), CTrackObject());
        std::atomic<bool> stop{false};
        errors = RunTracking(engine, movie, 1, frames, stop, {}).errors;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames),
                                               benchmark::Counter::kIsIterationInvariantRate);
    state.counters["errors"] = errors;
    state.counters["cpu_ms/frame"] =
        (ProcessCpuMs() - cpu0) / (static_cast<double>(frames) * state.iterations());
}

// One search for a 21 x 21 sample (square 23 x 23) in the window following a marker that
// moved by (3, 2), on the textured background, mode A, t = 60, r = 80.
struct FollowingSearch {
    FrameImage frame = Background();
    CapturedSample sample;
    SlotSearch slot;
    SearchSettings settings;
    FollowingSearch() {
        FillDisc(frame, 400, 300, 9, Bgr{0, 200, 0});
        const RectI rc(390, 290, 411, 311);
        CaptureSampleImage(frame, rc, sample);
        FrameImage next = Background();
        FillDisc(next, 403, 302, 9, Bgr{0, 200, 0});
        frame = std::move(next);
        slot.slot = 1;
        slot.sample = ViewOf(sample, rc);
        slot.previous = PointI(400, 300);
        settings.nColorTolerance = 60;
        settings.dJudgeRate = 80;
    }
};

void BM_FindMarkerRGB(benchmark::State& state) {
    FollowingSearch s;
    CMarkerSearch search;
    for (auto _ : state)
        benchmark::DoNotOptimize(search.FindRGB(s.frame, s.settings, s.slot));
    state.SetLabel("found at " + std::to_string(search.FindRGB(s.frame, s.settings, s.slot).pos.x) +
                   "," + std::to_string(search.FindRGB(s.frame, s.settings, s.slot).pos.y));
}

void BM_FindMarkerRGBLiteral(benchmark::State& state) {
    FollowingSearch s;
    for (auto _ : state)
        benchmark::DoNotOptimize(LiteralFind(s.frame, s.settings, s.slot, false));
}

BENCHMARK(BM_ReadAlone)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Track)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindMarkerRGB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindMarkerRGBLiteral)->Unit(benchmark::kMicrosecond);

} // namespace
