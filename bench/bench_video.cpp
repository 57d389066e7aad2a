// Movie frame source speed on a 1280 x 720 H.264 movie of 30 s at 30 frames per second with
// a keyframe every 2 s, encoded into the temporary folder at start:
// - sequential reading (frames per second, both routes) beside the ffmpeg command line
//   "ffmpeg -threads 2 -i FILE -pix_fmt bgr24 -f null -", which does the same decoding and
//   colour conversion (target: at least 0.9 of its rate);
// - the mean latency of 200 reads at random indices beside the time to decode half a
//   keyframe interval in sequence (target: at most 1.5 times that).
// The summary after the benchmarks prints both ratios, and the processor time per frame
// beside ffmpeg's (steadier than wall time on a shared machine).

#include "bench_support.h"
#include "kvt/video/movie_library.h"
#include "kvt/video/movie_writer.h"
#include "kvt/video/xmovie.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program; BM_FfmpegCommandLine passes it on, so
// ffmpeg starts with this process's environment.
extern char** environ;

namespace {

using bench::Clock;
using bench::CpuSeconds;
using bench::Seconds;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
// 30 s at 30 frames per second give 900 frames, which is 15 whole keyframe intervals of 60.
// BM_HalfIntervalInSequence needs kFrames to stay a multiple of kKeyInterval, since it wraps from
// keyframe to keyframe modulo kFrames.
constexpr int kFrames = 30 * kFps;
constexpr int kKeyInterval = 2 * kFps;
constexpr int kRandomReads = 200;

// Smooth moving shading with fine noise, so that the encoder and the decoder have work
// like a camera's picture.
std::string MakeMovie() {
    const std::string path = bench::TempMoviePath("velvix_bench_video");
    const MovieWriterOptions o = bench::H264Options(kWidth, kHeight, kFps, kKeyInterval);
    CMovieWriter writer;
    if (!writer.Open(path, o)) {
        std::fprintf(stderr, "cannot encode the benchmark movie: %s\n", writer.Error().c_str());
        // The empty path is the failure signal throughout: the benchmarks test Movie().empty() and
        // skip with an error.
        return {};
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    // The fixed seed gives the same noise, and so the same pictures to encode, in each run;
    // results stay comparable.
    std::mt19937 random(3);
    for (int f = 0; f < kFrames; ++f) {
        const double t = f / static_cast<double>(kFps);
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = &rgb[static_cast<size_t>(y) * kWidth * 3];
            for (int x = 0; x < kWidth; ++x) {
                // The two waves add at most 0.45 to the middle value 0.5, so v stays within 0.05
                // to 0.95.
                const double v = 0.5 + 0.25 * std::sin(x * 0.013 + t * 1.7) +
                                 0.2 * std::cos(y * 0.021 - t * 1.1);
                const int noise = static_cast<int>(random() % 9) - 4;
                for (int c = 0; c < 3; ++c) {
                    // The three channels are weighted 0.6, 0.8 and 1.0 and share one noise value
                    // of -4 to 4. The largest result is 255 x 0.95 = 242 plus 4 = 246, so the
                    // clamp only matters if the constants above are raised.
                    const int value = static_cast<int>(255 * v * (0.6 + 0.2 * c)) + noise;
                    row[3 * x + c] = static_cast<uint8_t>(std::clamp(value, 0, 255));
                }
            }
        }
        if (!writer.WriteFrame(rgb.data(), kWidth * 3)) {
            return {};
        }
    }
    return writer.Finish() ? path : std::string();
}

// The function-local static encodes the movie on the first call and keeps the path for the rest of
// the process. The library is initialized before the writer is used. A failed encoding is kept as
// well, as an empty path, and is not tried again.
const std::string& Movie() {
    static const std::string path = [] {
        InitializeMovieLibrary();
        return MakeMovie();
    }();
    return path;
}

// Results that the benchmarks leave for the summary in main. The arrays are indexed directly by
// route number, so element 0 stays unused. A zero means that the benchmark did not run or did not
// finish, and main then leaves out the lines that need it.
struct Figures {
    double ffmpegFps = 0;
    double ffmpegCpuMs = 0; // processor time per frame
    double sequentialCpuMs[3] = {0, 0, 0};
    double sequentialFps[3] = {0, 0, 0}; // by route 1 and 2
    double randomMs[3] = {0, 0, 0};
    double halfIntervalMs[3] = {0, 0, 0};
};
Figures g_figures;

// Also requires the exact frame count: the rates are computed from kFrames, and the read loops
// index up to kFrames - 1, so a movie with fewer frames would give wrong figures. The test for an
// empty path comes first, so Open is not tried without a movie.
bool OpenMovie(CXMovie& movie, int route) {
    movie.SetQuickTimeAvailable(1);
    return !Movie().empty() && movie.Open(Movie(), route) == 1 && movie.GetFrameCount() == kFrames;
}

// Runs the whole ffmpeg process per iteration, so its start and the opening of the file count in
// its time. The movie is requested before the loop, which keeps the encoding out of the
// measurement.
void BM_FfmpegCommandLine(benchmark::State& state) {
    if (Movie().empty()) {
        state.SkipWithError("no benchmark movie");
        return;
    }
    // This string must outlive the loop, because argv holds a pointer into it.
    const std::string file = Movie();
    const char* argv[] = {"ffmpeg", "-hide_banner", "-loglevel",  "error",    "-threads",
                          "2",      "-i",           file.c_str(), "-pix_fmt", "bgr24",
                          "-f",     "null",         "-",          nullptr};
    double best = 1e9;
    double cpu = 1e9;
    for (auto _ : state) {
        // RUSAGE_CHILDREN counts a child only once it has been waited for, so the second reading
        // must follow waitpid; the difference is then this ffmpeg run alone.
        const double cpuStart = CpuSeconds(RUSAGE_CHILDREN);
        const auto start = Clock::now();
        pid_t pid = 0;
        if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char* const*>(argv),
                         environ) != 0) {
            state.SkipWithError("cannot run ffmpeg");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        // The best wall time and the least processor time are kept separately and may come from
        // different iterations. The minimum is the figure least disturbed by other load on the
        // machine.
        best = std::min(best, seconds);
        cpu = std::min(cpu, CpuSeconds(RUSAGE_CHILDREN) - cpuStart);
        // A run that failed may have stopped early and look fast. Returning here leaves the ffmpeg
        // figures at zero, so no ratio is printed against it.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    g_figures.ffmpegFps = kFrames / best;
    g_figures.ffmpegCpuMs = 1000.0 * cpu / kFrames;
    state.counters["fps"] = g_figures.ffmpegFps;
    state.counters["cpu_ms_per_frame"] = g_figures.ffmpegCpuMs;
}

// The movie object lives inside the loop, so closing it is timed along with opening it.
void BM_Open(benchmark::State& state) {
    for (auto _ : state) {
        CXMovie movie;
        if (!OpenMovie(movie, 2)) {
            state.SkipWithError("cannot open the benchmark movie");
            return;
        }
    }
}

// Every frame in order through GetFrameImage; range(0) is the route.
void BM_SequentialRead(benchmark::State& state) {
    // Both the iteration argument and the index into the result arrays.
    const int route = static_cast<int>(state.range(0));
    double best = 1e9;
    double cpu = 1e9;
    for (auto _ : state) {
        // A new object per iteration, so that no decoder position or stored frame carries over
        // from the previous pass. Opening happens before the clock starts and is not counted.
        CXMovie movie;
        if (!OpenMovie(movie, route)) {
            state.SkipWithError("cannot open the benchmark movie");
            return;
        }
        // RUSAGE_SELF adds up all threads of this process, so the figure can exceed the wall time
        // when decoding runs in several threads.
        const double cpuStart = CpuSeconds(RUSAGE_SELF);
        const auto start = Clock::now();
        for (int32_t k = 0; k < kFrames; ++k) {
            auto image = movie.GetFrameImage(k);
            if (!image) {
                state.SkipWithError("a frame did not decode");
                return;
            }
            benchmark::DoNotOptimize(image->bits.data());
        }
        const double seconds = Seconds(start);
        cpu = std::min(cpu, CpuSeconds(RUSAGE_SELF) - cpuStart);
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    // The fastest pass decides: if the best of the passes took 1.5 s, the rate is 900 / 1.5 = 600
    // frames per second.
    g_figures.sequentialFps[route] = kFrames / best;
    g_figures.sequentialCpuMs[route] = 1000.0 * cpu / kFrames;
    state.counters["fps"] = g_figures.sequentialFps[route];
    state.counters["cpu_ms_per_frame"] = g_figures.sequentialCpuMs[route];
}

// Reads of 200 random indices in random order; the mean latency per read.
void BM_RandomRead(benchmark::State& state) {
    const int route = static_cast<int>(state.range(0));
    // One movie serves all reads, so each read starts from wherever the previous one left the
    // decoder, as when a user jumps about.
    CXMovie movie;
    if (!OpenMovie(movie, route)) {
        state.SkipWithError("cannot open the benchmark movie");
        return;
    }
    // The fixed seed makes both routes read the same indices in the same order.
    std::mt19937 random(42);
    std::uniform_int_distribution<int32_t> pick(0, kFrames - 1);
    double total = 0;
    int reads = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kRandomReads; ++i) {
            auto image = movie.GetFrameImage(pick(random));
            if (!image) {
                state.SkipWithError("a frame did not decode");
                return;
            }
            benchmark::DoNotOptimize(image->bits.data());
        }
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        total += seconds;
        reads += kRandomReads;
    }
    // Mean over all reads: 4 s for 200 reads would give 1000 x 4 / 200 = 20 ms.
    g_figures.randomMs[route] = 1000.0 * total / reads;
    state.counters["ms_per_read"] = g_figures.randomMs[route];
}

// Half a keyframe interval read in sequence from a keyframe just read (the decoder is
// positioned there, so only the sequential decoding is timed).
void BM_HalfIntervalInSequence(benchmark::State& state) {
    const int route = static_cast<int>(state.range(0));
    CXMovie movie;
    if (!OpenMovie(movie, route)) {
        state.SkipWithError("cannot open the benchmark movie");
        return;
    }
    double total = 0;
    int runs = 0;
    int32_t key = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Moves the decoder to the keyframe outside the timed span; the loop below then begins
        // with the frame after it.
        movie.GetFrameImage(key);
        state.ResumeTiming();
        const auto start = Clock::now();
        // Reads 30 frames, key + 1 to key + 30. The last keyframe is 840, so the highest index is
        // 870 and stays inside the movie.
        for (int32_t k = key + 1; k <= key + kKeyInterval / 2; ++k) {
            benchmark::DoNotOptimize(movie.GetFrameImage(k));
        }
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        total += seconds;
        ++runs;
        // A step of 7 intervals visits all 15 keyframes before it repeats, because 7 and 15 have
        // no common factor. The 15 iterations registered below thus cover each interval once.
        key = (key + 7 * kKeyInterval) % kFrames; // keyframes 0, 420, 840, 360, ...
    }
    g_figures.halfIntervalMs[route] = 1000.0 * total / runs;
    state.counters["ms"] = g_figures.halfIntervalMs[route];
}

BENCHMARK(BM_FfmpegCommandLine)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialRead)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfIntervalInSequence)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomRead)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

// Runs the benchmarks first, since they fill the figures that the summary reads. With a filter on
// the command line some figures stay zero, and the tests below keep those out of the output and
// out of the divisions.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Figures& f = g_figures;
    if (f.ffmpegFps > 0) {
        std::printf("\nffmpeg -threads 2 ... -pix_fmt bgr24 -f null -: %.1f frames/s, %.2f ms "
                    "processor time per frame\n",
                    f.ffmpegFps, f.ffmpegCpuMs);
    }
    for (int route : {1, 2}) {
        const char* name = route == 1 ? "QuickTime route" : "DirectShow route";
        // ffmpegCpuMs needs no test of its own, because it is set together with ffmpegFps.
        if (f.sequentialFps[route] > 0 && f.ffmpegFps > 0) {
            std::printf("%s: sequential %.1f frames/s = %.2f of ffmpeg (target >= 0.90); "
                        "%.2f ms processor time per frame = %.2f of ffmpeg's\n",
                        name, f.sequentialFps[route], f.sequentialFps[route] / f.ffmpegFps,
                        f.sequentialCpuMs[route], f.sequentialCpuMs[route] / f.ffmpegCpuMs);
        }
        // Compares one random read with 30 sequential frames: a random index lies on average about
        // half an interval past its keyframe, and the frames between have to be decoded to reach
        // it.
        if (f.randomMs[route] > 0 && f.halfIntervalMs[route] > 0) {
            std::printf("%s: random read %.1f ms = %.2f x half a keyframe interval in sequence "
                        "(%.1f ms; target <= 1.50)\n",
                        name, f.randomMs[route], f.randomMs[route] / f.halfIntervalMs[route],
                        f.halfIntervalMs[route]);
        }
    }
    if (!Movie().empty()) {
        std::filesystem::remove(Movie());
    }
    return 0;
}
