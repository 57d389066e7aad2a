#pragma once
// One frontal or sagittal analysis prepared for the horizontal synthesis and the 3-D
// export: the summary reader's record (full load), its cycles cut with the synthesis's
// group gap, its corrected points per cycle and its opening and closing paths.

#include "common/cycle_split.h"
#include "common/sagittal_direction.h"
#include "kvt/document/kvt_readers.h"
#include "kvt/document/source_analysis.h"
#include "outside/tool.h"

#include <cstdint>
#include <vector>

// Non-candidates in a row that close a group of closed positions in the synthesis.
inline constexpr int kSynthesisGroupGap = 5;

// A source analysis with its prepared per-cycle data.
struct PreparedSource {
    SourceAnalysis analysis;
    // Per cycle: corrected lower-jaw points of the frames with both markers, in pixels.
    std::vector<std::vector<PointI>> cyclePoints;
    // cycleCount + 1 lists in doubled pixels; the last is the source's mean cycle (empty
    // when no cycle is valid or the paths were not built).
    std::vector<std::vector<CPointD>> openingPaths;
    std::vector<std::vector<CPointD>> closingPaths;

    void Clear();
};

// Cuts `src.analysis` into cycles: the extremum method of the analysis document with the
// smoothing of `cycleType` and a group gap of 5, over the analysed range, head movement
// removed against the topmost upper-jaw marker. Sets cycleCount; keeps the stored flags when
// their count equals the cycle count, otherwise makes every cycle valid; counts
// validCycleCount (flags equal to 1); fills cyclePoints and widens the corrected-point
// bounds. Returns the cycle count (0 leaves cyclePoints empty).
int32_t SplitSourceCycles(PreparedSource& src, int cycleType);

// Opening and closing paths of every cycle (the analysis document's path procedure:
// doubled, smoothed, 121 levels), and the mean over the source's own flags (flag not 0)
// when validCycleCount > 0.
void BuildSourcePaths(PreparedSource& src);

// Direction of the sagittal movie from its first cycle's points (common/sagittal_direction.h):
// the first point (closed) and the point n/2 (open); +1 when the back of the head lies
// towards +x. A cycle without points gives +1.
int32_t SagittalDirection(const std::vector<PointI>& cycle0);

// Average of the point min(k, count - 1) of lists 0 .. count-1 whose flag is not 0 and which
// are not empty, for k = 0 .. 120; a level without a contributing list adds nothing.
std::vector<CPointD> MeanOfCycles(const std::vector<std::vector<CPointD>>& lists,
                                  const std::vector<uint16_t>& flags, int32_t count);
