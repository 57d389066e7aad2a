#pragma once
// The marker search on one frame: slides a slot's sample circle over a search window and
// keeps the positions whose match score is best and at least the decision rate.
//
// The result equals a direct scan of every sample pixel at every window position, with
// the mismatch budget abandoning candidates exactly where that scan would. The speed comes
// from a planar copy of the window (colour rules) or a per-pixel match mask computed once
// per window (hue rule), from judging 16 neighbouring candidates at once, and from
// dropping a candidate as soon as it provably cannot be accepted: first by counting its
// mismatches from the circle's centre outwards (the marker's own pixels first), then in
// scan order. Whenever an accepted candidate changes the budget, the rest of its group is
// judged again one by one under the new budget.

#include "common/geometry.h"
#include "kvt/tracking/sample_view.h"
#include "kvt/video/frame_source.h"

#include <cstdint>
#include <memory>

// Detection modes.
enum : int32_t { kDetectModeA = 0, kDetectModeB = 1, kDetectModeC = 2 };

// Settings shared by every slot of a test or a run.
struct SearchSettings {
    int32_t nDetectMode = kDetectModeA;
    int32_t nColorTolerance = 60; // t
    double dJudgeRate = 80;       // r, percent
    bool bModeCSetting = false;   // "モード C 設定": use the percentages below
    double dHuePercent = 50;
    double dLightnessPercent = 150;
    double dSaturationPercent = 150;
    double dFrameRate = 30; // chooses the widening factor
};

// What the search needs to know about one slot.
struct SlotSearch {
    int32_t slot = 0;
    SampleView sample;
    RectI range;                                  // detection range; empty when none
    PointI previous{-1, -1};                      // previous frame's point; x = -1 when none
    double factorR = 1, factorG = 1, factorB = 1; // mode B
    double meanHue = 0, meanLightness = 0, meanSaturation = 0; // hue search
};

struct SearchOutcome {
    PointI pos{-1, -1}; // mean centre of the best candidates, or (-1, -1)
    RectI window;       // the last window scanned (after widening when it happened)
    bool widened = false;
};

// True when the sample can be searched for: an image consistent with its size fields, a
// non-empty rcSample and at least one sample pixel.
bool IsUsableSample(const SampleView& sample);

// Both searches; one object per thread, since it keeps its work buffers between calls.
class CMarkerSearch {
public:
    CMarkerSearch();
    ~CMarkerSearch();
    CMarkerSearch(const CMarkerSearch&) = delete;
    CMarkerSearch& operator=(const CMarkerSearch&) = delete;

    // The colour-template search (modes A and B; mode C's fall-back uses the mode A rule).
    SearchOutcome FindRGB(const FrameImage& frame, const SearchSettings& settings,
                          const SlotSearch& slot);
    // The hue-lightness-saturation search of mode C.
    SearchOutcome FindHLS(const FrameImage& frame, const SearchSettings& settings,
                          const SlotSearch& slot);

private:
    struct Work;
    SearchOutcome Find(const FrameImage& frame, const SearchSettings& settings,
                       const SlotSearch& slot, bool hueSearch);

    std::unique_ptr<Work> m_work;
};
