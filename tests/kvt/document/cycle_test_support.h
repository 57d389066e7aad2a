#pragma once
// Track records for the cycle tests and the benchmark.

#include "common/track_object.h"

#include <cmath>
#include <random>
#include <vector>

namespace cycle_test {

inline constexpr PointI kHead{100, 50};
inline constexpr PointI kJawAtRest{200, 300};

// One record per depth with a still head; a negative depth leaves the lower marker unset.
inline std::vector<CTrackObject> TrackFromDepths(const std::vector<int>& depths) {
    std::vector<CTrackObject> track(depths.size());
    for (std::size_t f = 0; f < depths.size(); ++f) {
        track[f].m_ptUpper = kHead;
        if (depths[f] >= 0)
            track[f].m_ptLower[0] = PointI(kJawAtRest.x, kJawAtRest.y + depths[f]);
    }
    return track;
}

struct SyntheticTrack {
    std::vector<CTrackObject> track;
    int cycles = 0; // openings written
};

// Chewing-like movement: each cycle rests closed for a while, then opens to a depth of
// 30..60 pixels and closes again over 40..70 frames (times `pace`), with a sideways swing.
// The head drifts, every marker has +-1 pixel of noise, and a few frames lose one marker or
// the other.
inline SyntheticTrack MakeSyntheticTrack(int frames, unsigned seed = 7, int pace = 1) {
    SyntheticTrack out;
    out.track.resize(static_cast<std::size_t>(frames));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-1, 1);
    std::uniform_int_distribution<int> rest(12 * pace, 20 * pace), move(40 * pace, 70 * pace),
        depth(30, 60);
    const double pi = 3.14159265358979323846;
    int f = 0;
    while (f < frames) {
        const int r = rest(rng), m = move(rng), d = depth(rng);
        for (int i = 0; i < r + m && f < frames; ++i, ++f) {
            const double u = i < r ? 0.0 : static_cast<double>(i - r) / m;
            const double open = d * std::sin(pi * u) * std::sin(pi * u);
            const double swing = 6 * std::sin(2 * pi * u);
            const PointI head(kHead.x + static_cast<int>(std::lround(8 * std::sin(f / 90.0))),
                              kHead.y + static_cast<int>(std::lround(5 * std::cos(f / 70.0))));
            CTrackObject& rec = out.track[static_cast<std::size_t>(f)];
            rec.m_ptUpper = PointI(head.x + noise(rng), head.y + noise(rng));
            rec.m_ptLower[0] =
                PointI(head.x + 100 + static_cast<int>(std::lround(swing)) + noise(rng),
                       head.y + 250 + static_cast<int>(std::lround(open)) + noise(rng));
            if (f % 97 == 41)
                rec.m_ptLower[0] = PointI(-1, -1);
            if (f % 131 == 77)
                rec.m_ptUpper = PointI(-1, -1);
        }
        ++out.cycles;
    }
    return out;
}

} // namespace cycle_test
