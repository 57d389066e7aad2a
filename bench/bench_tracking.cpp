// Tracking speed. A 1280 x 720 H.264 movie of 20 s with 2 and with 5 moving markers is
// encoded at start; the movie is read alone and tracked (frames per second of both), and one
// FindMarkerRGB call with a 21 x 21 sample in a following window is timed beside the
// literal scan of the tests.
//
// The summary compares the whole tracking run as `kvtbatch track` makes it (open the movie,
// take the samples, RunTracking with its reading thread) with the ffmpeg command line
// "ffmpeg -threads 2 -i MOVIE -pix_fmt bgr24 -f null -" on the same movie (target: at least
// 1.00 of its frame rate), by the best of several passes of each, with integer positions
// and with sub-pixel centres.

#include "bench_support.h"
#include "literal_search.h"
#include "run_child.h"
#include "scene_movie.h"

#include "kvt/tracking/marker_search.h"
#include "kvt/tracking/track_point_sample.h"
#include "kvt/tracking/tracking_run.h"
#include "kvt/video/xmovie.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sys/resource.h>

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFrames = 600, kRadius = 10;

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
    const MovieWriterOptions o = bench::H264Options(kWidth, kHeight, 30, 60);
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
    const double cpu0 = bench::CpuSeconds();
    for (auto _ : state) {
        for (int32_t f = 0; f < frames; ++f) {
            auto img = movie.GetFrameImage(f);
            benchmark::DoNotOptimize(img);
        }
    }
    state.counters["cpu_ms/frame"] =
        1e3 * (bench::CpuSeconds() - cpu0) / (static_cast<double>(frames) * state.iterations());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames),
                                               benchmark::Counter::kIsIterationInvariantRate);
}

// The best pass of each timed program, by markers, for the summary.
struct Figures {
    std::map<int, double> ffmpegFps;
    std::map<int, double> ffmpegCpuMs;
    std::map<std::pair<int, int>, double> trackFps; // by (markers, row)
    std::map<std::pair<int, int>, double> trackCpuMs;
};
Figures g_figures;

void BM_FfmpegCommandLine(benchmark::State& state) {
    const int markers = static_cast<int>(state.range(0));
    const std::string path = WriteBenchMovie(markers);
    if (path.empty()) {
        state.SkipWithError("cannot make the benchmark movie");
        return;
    }
    double best = 1e9;
    double cpuBest = 1e9;
    for (auto _ : state) {
        const double cpu0 = bench::CpuSeconds(RUSAGE_CHILDREN);
        const auto start = bench::Clock::now();
        if (!bench::RunChild({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                              "-threads", "2", "-i", path, "-pix_fmt", "bgr24", "-f", "null",
                              "-"})) {
            state.SkipWithError("ffmpeg did not run or failed");
            return;
        }
        const double seconds = bench::Seconds(start);
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        cpuBest = std::min(cpuBest, bench::CpuSeconds(RUSAGE_CHILDREN) - cpu0);
    }
    g_figures.ffmpegFps[markers] = kFrames / best;
    g_figures.ffmpegCpuMs[markers] = 1e3 * cpuBest / kFrames;
    state.counters["fps"] = kFrames / best;
    state.counters["cpu_ms/frame"] = 1e3 * cpuBest / kFrames;
}

// The rows of the tracking run: what each switches on in the engine before Prepare, with
// the store of sub-pixel centres the run may fill.
using PreciseStore = std::vector<std::vector<PointD>>;
struct TrackRow {
    const char* name;
    std::function<void(CTrackingEngine&, PreciseStore&)> configure;
};
const std::vector<TrackRow>& TrackRows() {
    static const std::vector<TrackRow> rows = {
        {"integer positions", [](CTrackingEngine&, PreciseStore&) {}},
        {"sub-pixel centres",
         [](CTrackingEngine& engine, PreciseStore& store) { engine.SetSubpixel(&store); }},
    };
    return rows;
}

// One tracking run as `kvtbatch track` makes it: the movie opened, the samples taken on
// frame 0, the engine prepared (mode A, t = 60, r = 80, the row's options) and every frame
// tracked.
struct TrackPass {
    double seconds = 0;
    int32_t frames = 0;
    int32_t errors = 0;
};
std::optional<TrackPass> TrackMovie(const std::string& path, int markers, const TrackRow& row) {
    const auto start = bench::Clock::now();
    CXMovie movie;
    if (!OpenMovie(movie, path))
        return std::nullopt;
    const int32_t frames = movie.GetFrameCount();
    const Scene scene = BenchScene(markers);
    const std::optional<FrameImage> first = movie.GetFrameImage(0);
    if (!first)
        return std::nullopt;
    std::vector<tagTrackPoint> samples(static_cast<size_t>(markers));
    for (size_t m = 0; m < samples.size(); ++m) {
        const PointI c = scene.centres[0][m];
        const int half = kRadius + 1;
        samples[m].rcSample = RectI(c.x - half, c.y - half, c.x + half, c.y + half);
        CaptureSample(*first, samples[m]);
    }
    std::vector<RectI> ranges(samples.size());
    std::vector<CTrackObject> records(static_cast<size_t>(frames));
    CTrackingEngine engine(samples, ranges, records, markers >= 4);
    engine.m_settings.dJudgeRate = 80;
    engine.m_settings.dFrameRate = movie.GetFrameRate();
    PreciseStore precise(records.size(), std::vector<PointD>(samples.size(), PointD(-1, -1)));
    row.configure(engine, precise);
    engine.Prepare(60, true);
    std::atomic<bool> stop{false};
    const int32_t errors = RunTracking(engine, movie, 1, frames, stop, {}).errors;
    return TrackPass{bench::Seconds(start), frames, errors};
}

void BM_Track(benchmark::State& state) {
    const int markers = static_cast<int>(state.range(0));
    const int row = static_cast<int>(state.range(1));
    const std::string path = WriteBenchMovie(markers);
    state.SetLabel(TrackRows()[static_cast<size_t>(row)].name);
    double best = 1e9;
    double cpuBest = 1e9;
    TrackPass pass;
    for (auto _ : state) {
        const double cpu0 = bench::CpuSeconds();
        const std::optional<TrackPass> p =
            path.empty() ? std::nullopt
                         : TrackMovie(path, markers, TrackRows()[static_cast<size_t>(row)]);
        if (!p) {
            state.SkipWithError("cannot make or open the benchmark movie");
            return;
        }
        pass = *p;
        state.SetIterationTime(pass.seconds);
        best = std::min(best, pass.seconds);
        cpuBest = std::min(cpuBest, bench::CpuSeconds() - cpu0);
    }
    const double fps = pass.frames / best;
    g_figures.trackFps[{markers, row}] = fps;
    g_figures.trackCpuMs[{markers, row}] = 1e3 * cpuBest / pass.frames;
    state.counters["fps"] = fps;
    state.counters["errors"] = pass.errors;
    state.counters["cpu_ms/frame"] = 1e3 * cpuBest / pass.frames;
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
BENCHMARK(BM_FfmpegCommandLine)
    ->Arg(2)
    ->Arg(5)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
void TrackArgs(benchmark::internal::Benchmark* b) {
    for (int markers : {2, 5})
        for (size_t row = 0; row < TrackRows().size(); ++row)
            b->Args({markers, static_cast<int64_t>(row)});
}
BENCHMARK(BM_Track)->Apply(TrackArgs)->UseManualTime()->Iterations(5)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_FindMarkerRGB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindMarkerRGBLiteral)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Figures& f = g_figures;
    for (const auto& [key, fps] : f.trackFps) {
        const auto& [markers, row] = key;
        std::printf("\n%d markers, %s: tracking %.1f frames/s (%.2f ms processor time per "
                    "frame)",
                    markers, TrackRows()[static_cast<size_t>(row)].name, fps, f.trackCpuMs.at(key));
        if (auto it = f.ffmpegFps.find(markers); it != f.ffmpegFps.end())
            std::printf(";\n  ffmpeg -threads 2 ... -pix_fmt bgr24 -f null - %.1f frames/s (%.2f "
                        "ms); ratio %.2f (target >= 1.00)",
                        it->second, f.ffmpegCpuMs.at(markers), fps / it->second);
    }
    std::printf("\n");
    return 0;
}
