#pragma once
// One frontal or sagittal analysis as the summary reader loads it for the horizontal and
// 3-D synthesis.

#include "common/geometry.h"
#include "common/track_object.h"

#include <cstdint>
#include <string>
#include <vector>

struct SourceAnalysis {
    std::vector<CTrackObject> trackRecords; // full load only
    uint8_t planeType = 0;                  // 0 frontal, 1 sagittal
    double scale = 0;                       // pixels per millimetre
    std::string date;
    std::string comment;
    int32_t cycleCount = 0;           // number of stored cycle flags
    std::vector<uint16_t> cycleValid; // the stored flags, 1 = valid
    int32_t sampleFrame = 0;          // the further header value
    int32_t startFrame = 0;
    int32_t endFrame = 0;
    RectI cycleBounds{-1, -1, -1, -1}; // bounds of the corrected points, -1 = unset
    int16_t validCycleCount = 0;       // flags equal to 1
    double frameRate = 0;              // full load only
    int32_t frameWidth = 0;            // full load only
    int32_t frameHeight = 0;
};
