// Writes files that are well formed but hold extreme values, for the refusal benchmark:
//   bench_make_hostile_inputs DIR
// Each is written with the suite's own writers, so only the values are hostile.

#include "kvt/document/comparison_file.h"
#include "kvt/document/kvt_file.h"
#include "kvt/horizontal/jhd_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void put(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// An analysis of `frames` frames whose lower marker jumps between `low` and `high` (pixels,
// both coordinates) every `period` frames, the upper marker still.
KvtFileContents analysis(int frames, double scale, int low, int high, int period) {
    KvtFileContents c;
    c.m_strVersion = kKvtVersionCurrent;
    c.versionNumber = 8;
    c.m_strDate = "20240131";
    c.m_strComment = "hostile";
    c.m_nDirection = 0;
    c.m_nStartFrame = 1;
    c.m_nEndFrame = frames;
    c.m_nSlotCount = 2;
    c.m_nPointUsed = 1;
    c.m_arrTrack.resize(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        const int v = (f / period) % 2 == 0 ? low : high;
        c.m_arrTrack[static_cast<size_t>(f)].m_ptUpper = PointI(0, 0);
        c.m_arrTrack[static_cast<size_t>(f)].m_ptLower[0] = PointI(v, v);
    }
    c.trackCount = frames;
    c.m_dPixelsPerMM = scale;
    c.m_nCycleMethod = 1;
    c.hasCycleMethod = true;
    return c;
}

HorzData horizontal(double frameRate, int rawExtreme) {
    HorzData h;
    h.date = "20240131";
    h.comment = "hostile";
    h.frontalFileName = "0000000001.kvt";
    h.sagittalFileName = "0000000002.kvt";
    h.cycleCount = 1;
    h.sagittalFrameRate = frameRate;
    h.frontalScale = 8;
    h.sagittalScale = 8;
    h.cycleValid = {1};
    h.rawPoints = {{PointI(0, 0), PointI(rawExtreme, rawExtreme), PointI(0, 0)}};
    const double mm = rawExtreme / 8.0;
    for (auto* lists : {&h.openingPaths, &h.closingPaths, &h.openingVelocity, &h.closingVelocity})
        *lists = {{CPointD(0, 0), CPointD(mm, mm)}, {CPointD(0, 0), CPointD(mm, mm)}};
    return h;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_make_hostile_inputs DIR\n");
        return 1;
    }
    const fs::path dir = argv[1];
    fs::create_directories(dir);
    // Paths of kilometres: 0.01 pixels per millimetre, points a million pixels apart.
    put(dir / "far_low_scale.kvt", WriteKvtContents(analysis(240, 0.01, -1000000, 1000000, 10)));
    // The densest calibration with every frame at the opposite corner.
    put(dir / "corners_high_scale.kvt",
        WriteKvtContents(analysis(2000, 1000, -1048576, 1048576, 1)));
    // Just inside the limits: the densest calibration with points 999 mm apart, and an
    // uncalibrated analysis (no limit in millimetres) at the coordinate bound.
    put(dir / "edge_high_scale.kvt", WriteKvtContents(analysis(2000, 1000, 0, 999000, 1)));
    put(dir / "edge_uncalibrated.kvt",
        WriteKvtContents(analysis(2000, 0, -1048576, 1048576, 1)));
    for (const double extreme : {1e6, 1e7}) {
        ComparisonData d;
        d.date = "20240131";
        d.comment = "hostile";
        d.scale = 0.5;
        d.opening = {CPointD(0, 0), CPointD(extreme, extreme), CPointD(0, 0)};
        d.closing = {CPointD(0, 0), CPointD(-extreme, extreme)};
        put(dir / ("far_" + std::to_string(static_cast<long long>(extreme)) + ".kvc"),
            ComparisonFileBytes(d));
    }
    {
        ComparisonData d;
        d.date = "20240131";
        d.scale = 0;
        d.opening = {CPointD(0, 0), CPointD(2097152, 2097152), CPointD(0, 0)};
        d.closing = {CPointD(0, 0), CPointD(-2097152, 2097152)};
        put(dir / "edge_uncalibrated.kvc", ComparisonFileBytes(d));
        d.scale = 0.5;
        d.opening = {CPointD(0, 0), CPointD(499, 499), CPointD(0, 0)};
        d.closing = {CPointD(0, 0), CPointD(-499, 499)};
        put(dir / "edge_low_scale.kvc", ComparisonFileBytes(d));
    }
    put(dir / "fast_rate_horizontal.kvt", JhdFileBytes(horizontal(1e12, 100)));
    put(dir / "far_horizontal.kvt", JhdFileBytes(horizontal(30, 2000000000)));
    return 0;
}
