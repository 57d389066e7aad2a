#pragma once
// The 3-D data set handed to the 3-D viewer: the current patient, the construction method,
// the comparison data paths and both analyses' complete track records and stored cycle
// flags, from one frontal and one sagittal analysis filmed at the same time.

#include "common/qn3d_file.h"
#include "kvt/document/ensure_comparison.h"
#include "kvt/document/kvt_readers.h"

#include <ctime>
#include <string>

class CKvtAppState;

// Makes sure both analyses have their comparison data files (produced beside them where
// missing; a failure does not stop the export), then builds the data set. An analysis that
// cannot be read gives an empty block. `method`: 1 mean cycle only, 0 valid cycles.
Qn3dFile MakeQn3dData(CKvtAppState& app, const std::string& frontalPath,
                      const std::string& sagittalPath, uint8_t method,
                      const MovieMeasure& measure = {},
                      const ComparisonProducers& producers = {});

// The temporary file of an export at `now`: tmpDir + "%Y%m%d%H%M%S.qnd" in local time.
std::string Qn3dTempPath(const std::string& tmpDir, std::time_t now);
