#pragma once
// The curve tools of the cycle analysis: the Catmull-Rom smoother and the walks that
// resample a smoothed half cycle at evenly spaced levels.

#include "outside/tool.h"

#include <span>
#include <vector>

// Follows m >= 3 points with uniform Catmull-Rom segments (the end points doubled as their
// own neighbours). Each segment is stepped with t accumulated by repeated addition of
// 1 / max(10, 4 * |P2 - P1|); a point is output when it lies at least 0.5 from the segment's
// last output (at its start: its first control point, which every segment but the first
// outputs itself). The last control point closes the polyline. Fewer than 3 points give an
// empty polyline. A segment adds at most 2^20 points and stepping stops once 100,000,000 are
// out (only the huge coordinates of a corrupt file get there); a segment next to an
// infinite point outputs only its start.
std::vector<CPointD> SmoothSpline(std::span<const CPointD> points);

// For k = 0 .. 120 and the target base + k * step (step >= 0), walks `poly` from its start to
// the first point with y >= target: taken when equal; when greater it is taken unless its x is
// 0, in which case the point walked before it is taken ((0, 0) when there is none). When no
// point reaches the target the last point is taken. An empty polyline gives nothing.
// With skipZero, taken points with both coordinates 0 are left out.
std::vector<CPointD> ResampleRising(std::span<const CPointD> poly, double base, double step,
                                    bool skipZero);

// The same with the targets base - k * step and the first point with y <= target.
std::vector<CPointD> ResampleFalling(std::span<const CPointD> poly, double base, double step,
                                     bool skipZero);

// Number of levels of a resampled half cycle.
inline constexpr int kCycleLevels = 121;
