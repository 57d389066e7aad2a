#pragma once
// Synthesis of horizontal data from a frontal and a sagittal analysis filmed at the same
// time: both are read in full, cut into cycles, paired by cycle number and by path level,
// and combined (x from the frontal, y from the sagittal analysis); the velocity curves come
// from the sagittal analysis alone.

#include "kvt/horizontal/horz_doc.h"

#include <string>
#include <vector>

enum class SynthesisStatus {
    Done,         // the document holds the result (N may be 0 when a source has no cycle)
    NotChosen,    // a path is empty (message 250)
    SourceFailed, // an analysis file could not be read (message 251); the document is empty
};

struct SynthesisResult {
    SynthesisStatus status = SynthesisStatus::Done;
    std::string message; // for the user; empty when done
    std::string detail;  // why a source could not be read
    bool ok() const { return status == SynthesisStatus::Done; }
};

// Fills `doc` from the two analysis files (the document takes the result whole, kChangeAll;
// date, comment and isNewUnsaved stay). `measure` gives each movie's frame rate and size
// (DatabaseMovieMeasure in the program); without it, or when it fails, they are 0.
// `cycleType` is setting CycleType. Marks the document modified when done; a path not
// chosen leaves the document as it is.
SynthesisResult Synthesize(CHorzDoc& doc, const std::string& frontalPath,
                           const std::string& sagittalPath, const MovieMeasure& measure,
                           int cycleType);

// Combination of prepared sources into the data set's arrays (N = the smaller cycle
// count): rawPoints, flags, paths in millimetres relative to each cycle's first pair, the
// cycles' bounds and viewBounds. Needs sources, sagittalDirection, scales set.
void CombineSources(HorzData& doc);

// Velocity curves of one sagittal cycle (points in pixels): speed |dx| / scale * rate
// against the front-back displacement direction * (x - x0) / scale, smoothed and resampled
// at 121 levels. Both empty when scale is 0, the frame rate is not positive, or a half has
// fewer than 3 points.
void SagittalVelocityCurves(const std::vector<PointI>& points, double scale, double frameRate,
                            int32_t direction, std::vector<CPointD>& opening,
                            std::vector<CPointD>& closing);
