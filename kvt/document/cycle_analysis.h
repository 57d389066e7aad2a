#pragma once
// The movement analysis of one document: head movement removed, cycles found, and every
// curve of every cycle computed. Plain inputs in, the result fields of the document out.

#include "analysis_results.h"
#include "common/cycle_split.h"
#include "common/track_object.h"
#include "kvt/document/precise_point.h"

#include <cstdint>
#include <span>
#include <vector>

struct CycleAnalysisInput {
    std::span<const CTrackObject> track; // m_arrTrack
    int32_t startFrame = 0;              // m_nStartFrame, used as a frame index
    int32_t endFrame = 0;                // m_nEndFrame, inclusive
    int16_t cycleMethod = 0;             // m_nCycleMethod: 0 threshold, otherwise extremum
    int cycleType = 0;                   // setting GLOBAL/CycleType (smoothing window)
    double pixelsPerMM = 0;              // m_dPixelsPerMM; 0 = no velocities
    double frameRate = 0;                // m_dFrameRate; 0 = no velocities
};

// The corrected lower-jaw point from sub-pixel centres: the lower marker moved back by the
// upper marker's shift from `upperRef`. Unset when either centre is.
inline PointD CorrectedLowerPointD(PointD upper, PointD lower, PointI upperRef) {
    if (!upper.isSet() || !lower.isSet())
        return {};
    return {lower.x + upperRef.x - upper.x, lower.y + upperRef.y - upper.y};
}

// Non-candidates in a row that close a group of closed positions in the analysis document.
inline constexpr int kDocumentGroupGap = 10;

// Rebuilds every result field of `r` from the input and returns m_nCycleCount: extents
// (m_ptUpperRef, m_ptOrigin, m_rcPathBounds), m_nValidFrames, the cycles, the cycle flags
// (kept when their count equals the new cycle count and m_bResetCycleFlags is 0, otherwise
// all 1), m_pCyclePoints and m_rcCycleBounds, the paths, the velocities and, when a cycle is
// valid, the mean path and mean velocity. Everything of the previous analysis is cleared
// first (ClearCycleResults): without a cycle the per-cycle lists are empty,
// m_nEnabledCycles is 0 and the flags stay as they were. m_bResetCycleFlags is read, never changed.
// When `cycles` is given it receives the cycles found, as (first frame, last frame).
int32_t Analyse(const CycleAnalysisInput& in, CAnalysisResults& r,
                std::vector<CycleSpan>* cycles = nullptr);

// After a calibration change: the raw and resampled velocities and the mean velocity again
// (all empty when pixelsPerMM is 0 or frameRate is not positive). The paths stay.
void RecomputeVelocityPart(CAnalysisResults& r, double pixelsPerMM, double frameRate);

// After cycle flags changed: the mean path and the mean velocity over the valid cycles.
// m_nEnabledCycles is the caller's to keep in step.
void RecomputeMeanPart(CAnalysisResults& r);
