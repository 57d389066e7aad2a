#pragma once
// The detection and tracking engine of the tracking screen, without widgets. It works on
// a tracking session's data: the marker samples (one per slot), the working detection
// ranges and the working track records, and derives the colour model from the samples
// before every test and run. The caller keeps those containers alive and, while a run is active, leaves
// them, and the engine, to the run's thread.

#include "common/track_object.h"
#include "kvt/document/precise_point.h"
#include "kvt/document/track_point.h"
#include "kvt/tracking/marker_colour_model.h"
#include "kvt/tracking/marker_search.h"
#include "kvt/video/frame_source.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Spot colours of found markers (0x00BBGGRR).
inline constexpr uint32_t kSpotRed = 0x0000FF;
inline constexpr uint32_t kSpotBlack = 0x000000;
inline constexpr uint32_t kSpotGreen = 0x00FF00;
inline constexpr uint32_t kSpotBlue = 0xFF0000;
inline constexpr uint32_t kSpotCyan = 0xFFFF00;

// Why a test or a run may not start; refusal 0 means it may. `message` is the text to show
// (also set, with refusal 0, when the colour model reported an error).
struct TrackingCheck {
    int refusal = 0; // string number: 271 tolerance missing, 261 mode B without ranges
    std::string message;
};

// Every slot's result on one frame.
struct FrameDetection {
    std::vector<PointI> positions; // (-1, -1) when not found
    std::vector<PointD> precise;   // sub-pixel centres; empty when the option is off
    std::vector<bool> foundByHue;  // mode C: found by the hue search, not the fall-back
    std::vector<RectI> windows;    // the last window searched per slot
    std::vector<uint32_t> spots;   // spot colour per slot
    bool stopped = false;          // the stop request ended the frame before every slot
    bool AllFound() const;
};

class CTrackingEngine {
public:
    CTrackingEngine(std::vector<tagTrackPoint>& samples, std::vector<RectI>& ranges,
                    std::vector<CTrackObject>& records, bool chaseHorz);

    int SlotCount() const { return static_cast<int>(m_samples.size()); }
    std::vector<tagTrackPoint>& Samples() { return m_samples; }
    std::vector<CTrackObject>& Records() { return m_records; }
    bool ChaseHorz() const { return m_bChaseHorz; }

    // Mode, tolerance t, rate r, mode C percentages and the document's frame rate.
    SearchSettings m_settings;
    // Factors, means and classes per slot; rebuilt by CalcChannelFactors and SetHLSArray.
    CMarkerColourModel m_model;

    // Colour model (sizes the per-slot arrays to the slot count first).
    void CalcChannelFactors();
    // False with CMarkerColourModel::kHistogramError when a histogram cannot be built.
    bool SetHLSArray();

    // The colour-template search for `slot` on `frame` as frame index c (c - 1 is the
    // previous frame whose record guides the window; -1 uses none). The result is also
    // stored in sample.ptPos; (-1, -1) when not found.
    PointI FindMarkerRGB(int slot, const FrameImage& frame, tagTrackPoint& sample, int32_t c);
    // The hue-lightness-saturation search of mode C; the same contract.
    PointI FindMarkerHLS(int slot, const FrameImage& frame, tagTrackPoint& sample, int32_t c);
    // The window of the last search of `slot` (after widening when it happened).
    RectI LastWindow(int slot) const;

    // The checks and preparation before a test or a run: refusal 271 when `tolerance` is
    // missing; else t is taken, the channel factors and SetHLSArray computed; then, with a
    // frame shown, refusal 261 in mode B when a slot has no detection range.
    TrackingCheck Prepare(std::optional<int32_t> tolerance, bool frameShown);

    // The test on the shown frame (none: only the preparation): Prepare, then every slot in
    // slot order without a previous frame; in mode C slots of class 1 try the hue search
    // first and the colour search when it finds nothing, other classes the colour search
    // only. The positions land in the samples' ptPos; the records are not changed.
    TrackingCheck TestTracking(std::optional<int32_t> tolerance, const FrameImage* shown,
                               FrameDetection* result = nullptr);

    // A frame without detection (one that cannot be decoded): every ptPos reset to (-1, -1)
    // and every slot not found, with a red spot and an empty window.
    FrameDetection NoDetection();

    // Every slot on `frame` as frame index c, as a tracking run does: NoDetection first,
    // then modes A and B the colour search (with `stop` checked before each slot),
    // mode C the hue search and the colour search for a slot it does not find.
    FrameDetection DetectFrame(const FrameImage& frame, int32_t c,
                               const std::atomic<bool>* stop = nullptr);

    // Writes the slots' positions into record `f` by the slot-to-point mapping; points of
    // other slots stay as they were. Nothing when f is outside the records. With sub-pixel
    // centres on, entry f of the precise store takes the last detection's centres of the
    // slots whose position is the one that detection found ((-1, -1) for the others).
    void StoreFrame(int32_t f, const std::vector<PointI>& positions);

    // Sub-pixel centres: on with a store (one entry per record, each one point per slot,
    // kept by the caller like the records), off with nullptr. The integer search and its
    // results are the same either way; on, each found marker's centre is refined
    // (RefineCentroid) into FrameDetection::precise and, by StoreFrame, into the store.
    void SetSubpixel(std::vector<std::vector<PointD>>* store);
    bool Subpixel() const { return m_precise != nullptr; }
    // The refined centre of the last search of `slot`; unset when none or the option is off.
    PointD LastPrecise(int slot) const;

private:
    SlotSearch MakeSlotSearch(int slot, const tagTrackPoint& sample, int32_t c) const;
    PointI Find(int slot, const FrameImage& frame, tagTrackPoint& sample, int32_t c, bool hue);

    std::vector<tagTrackPoint>& m_samples;
    std::vector<RectI>& m_ranges;
    std::vector<CTrackObject>& m_records;
    bool m_bChaseHorz;
    std::vector<RectI> m_lastWindows;
    std::vector<std::vector<PointD>>* m_precise = nullptr;
    std::vector<PointD> m_lastPrecise; // per slot, while sub-pixel centres are on
    std::vector<PointI> m_lastFound;   // the integer centres they refine
    // One search per slot, so that each keeps its slot's prepared sample between frames.
    std::vector<std::unique_ptr<CMarkerSearch>> m_searches;
};
