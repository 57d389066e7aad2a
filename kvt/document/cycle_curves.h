#pragma once
// The curves of every cycle: opening and closing paths, raw and resampled velocities, and
// the mean cycle over the valid cycles. All work on the result fields of an analysis.

#include "analysis_results.h"

#include <span>
#include <vector>

// Paths of one cycle's points: the opening half (the closed point, then the points up to the
// first deepest one) and the closing half (from the first deepest point to the last, then the
// closed point), doubled, smoothed and resampled at 121 depths from the closed position down
// to the deepest (opening) and back (closing). Taken points (0, 0) are left out.
void ComputeCyclePath(std::span<const PointI> points, std::vector<CPointD>& open,
                      std::vector<CPointD>& close);

// Raw and resampled velocities of one cycle (speed in mm/s against depth in mm below the
// closed position). A step of at most 5 pixels replaces the point's y by the integer mean of
// the previous y and the next point's y, and that y is written back into `points`.
// pixelsPerMM must not be 0 and frameRate must be positive.
void ComputeCycleVelocity(std::vector<PointI>& points, double pixelsPerMM, double frameRate,
                          std::vector<CPointD>& velOpen, std::vector<CPointD>& velClose,
                          std::vector<CPointD>& velOpenMean, std::vector<CPointD>& velCloseMean);

// m_pPathOpen and m_pPathClose of cycles 0 .. m_nCycleCount - 1 from m_pCyclePoints.
void ComputeCyclePaths(CAnalysisResults& r);

// Empties every velocity list (the means included) and, when pixelsPerMM is not 0, frameRate
// is positive and there is a cycle, fills the raw and resampled lists of every cycle.
void ComputeCycleVelocities(CAnalysisResults& r, double pixelsPerMM, double frameRate);

// Mean cycle at index m_nCycleCount of m_pPathOpen and m_pPathClose: for each of the 121
// levels the average of the point at min(level, size - 1) of every valid, non-empty cycle
// list. Empty when no cycle is valid; nothing happens when there is no cycle.
void ComputeMeanPath(CAnalysisResults& r);

// The same averaging for m_pVelOpenMean and m_pVelCloseMean.
void ComputeMeanVelocity(CAnalysisResults& r);
