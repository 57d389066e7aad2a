// The whole cycle analysis of long recordings: one hour at 60 fps and its multiples.

#include "cycle_test_support.h"
#include "kvt/document/cycle_analysis.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kHourAt60Fps = 60 * 60 * 60;

void BM_Analyse(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    // One cycle every 4 to 6 seconds: several hundred cycles per hour.
    const std::vector<CTrackObject> track = cycle_test::MakeSyntheticTrack(frames, 3, 5).track;
    const CycleAnalysisInput in{.track = track,
                                .startFrame = 1,
                                .endFrame = frames - 1,
                                .cycleMethod = static_cast<int16_t>(state.range(1)),
                                .cycleType = 0,
                                .pixelsPerMM = 9.0,
                                .frameRate = 60.0};
    int32_t cycles = 0;
    for (auto _ : state) {
        CAnalysisResults r;
        cycles = Analyse(in, r);
        benchmark::DoNotOptimize(r.m_pVelCloseMean.data());
    }
    state.counters["cycles"] = cycles;
    state.SetComplexityN(frames);
}

BENCHMARK(BM_Analyse)
    ->ArgNames({"frames", "method"})
    ->ArgsProduct({{kHourAt60Fps, 2 * kHourAt60Fps, 4 * kHourAt60Fps}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
