/*
 * Runs the marker search slot by slot over a movie frame and writes the positions into the
 * tracking records. Prepare comes first, because it sets the tolerance and computes the colour
 * model that later searches read. DetectFrame and TestTracking then go through Find, which gathers
 * a slot's inputs, searches, and remembers the window and, if asked for, the sub-pixel centre.
 * StoreFrame copies positions into the records. Frame c is searched from the position in record c
 * - 1, so frames tracked in sequence must be stored before the next one is detected.
 */
#include "kvt/tracking/tracking_engine.h"

#include "kvt/appcore/strings.h"
#include "kvt/document/slots.h"
#include "kvt/tracking/subpixel.h"
#include "kvt/tracking/track_point_sample.h"

#include <algorithm>

// A -1 in either coordinate counts as not found. Slots that a stopped detection never reached
// still hold -1, so such a frame fails here; an empty list passes.
bool FrameDetection::AllFound() const {
    return std::all_of(positions.begin(), positions.end(),
                       [](const PointI& p) { return p.x != -1 && p.y != -1; });
}

CTrackingEngine::CTrackingEngine(std::vector<tagTrackPoint>& samples, std::vector<RectI>& ranges,
                                 std::vector<CTrackObject>& records, bool chaseHorz)
    : m_samples(samples), m_ranges(ranges), m_records(records), m_bChaseHorz(chaseHorz) {
    m_model.Resize(samples.size());
    m_lastWindows.resize(samples.size());
}

namespace {

// The views borrow the samples' pixels, so they are built anew for each model calculation and not
// kept.
std::vector<SampleView> Views(const std::vector<tagTrackPoint>& samples) {
    std::vector<SampleView> views;
    views.reserve(samples.size());
    for (const tagTrackPoint& tp : samples)
        views.push_back(ViewOfTrackPoint(tp));
    return views;
}

} // namespace

void CTrackingEngine::CalcChannelFactors() {
    // The sample list may have changed length since construction; the model's per-slot arrays must
    // match the views passed in.
    if (m_model.SlotCount() != m_samples.size())
        m_model.Resize(m_samples.size());
    m_model.CalcChannelFactors(Views(m_samples));
}

bool CTrackingEngine::SetHLSArray() {
    if (m_model.SlotCount() != m_samples.size())
        m_model.Resize(m_samples.size());
    return m_model.SetHLSArray(Views(m_samples));
}

SlotSearch CTrackingEngine::MakeSlotSearch(int slot, const tagTrackPoint& sample, int32_t c) const {
    SlotSearch s;
    s.slot = slot;
    s.sample = ViewOfTrackPoint(sample);
    if (slot >= 0 && static_cast<size_t>(slot) < m_ranges.size())
        s.range = m_ranges[static_cast<size_t>(slot)];
    // The previous position comes from the record before frame c: c = 5 reads record 4. With c =
    // 0, or the -1 that TestTracking passes, there is no such record and `previous` keeps its
    // default.
    if (c >= 1 && static_cast<size_t>(c - 1) < m_records.size()) {
        if (const PointI* p = SlotPoint(m_records[static_cast<size_t>(c - 1)], slot, m_bChaseHorz))
            s.previous = *p;
    }
    if (slot >= 0 && static_cast<size_t>(slot) < m_model.SlotCount()) {
        const size_t i = static_cast<size_t>(slot);
        s.factorR = m_model.m_arrFactorR[i];
        s.factorG = m_model.m_arrFactorG[i];
        s.factorB = m_model.m_arrFactorB[i];
        s.meanHue = m_model.m_arrMeanHue[i];
        s.meanLightness = m_model.m_arrMeanLightness[i];
        s.meanSaturation = m_model.m_arrMeanSaturation[i];
    }
    return s;
}

PointI CTrackingEngine::Find(int slot, const FrameImage& frame, tagTrackPoint& sample, int32_t c,
                             bool hue) {
    const SlotSearch s = MakeSlotSearch(slot, sample, c);
    const size_t i = slot >= 0 ? static_cast<size_t>(slot) : 0;
    // Each slot gets its own search object, created on first use and kept for later frames. A
    // negative slot borrows entry 0.
    while (m_searches.size() <= i)
        m_searches.push_back(std::make_unique<CMarkerSearch>());
    CMarkerSearch& search = *m_searches[i];
    const SearchOutcome o =
        hue ? search.FindHLS(frame, m_settings, s) : search.FindRGB(frame, m_settings, s);
    if (slot >= 0 && static_cast<size_t>(slot) < m_lastWindows.size())
        m_lastWindows[static_cast<size_t>(slot)] = o.window;
    if (m_precise && slot >= 0) {
        if (m_lastPrecise.size() <= i) {
            m_lastPrecise.resize(i + 1);
            m_lastFound.resize(i + 1, PointI(-1, -1));
        }
        // The integer result is kept beside its refinement so that StoreFrame can tell whether a
        // position it is given is the one that was refined.
        m_lastFound[i] = o.pos;
        m_lastPrecise[i] = o.pos.isSet() ? RefineCentroid(frame, o.pos, s.sample) : PointD();
    }
    // A failed search overwrites the old position too. In a hue search followed by an RGB one, the
    // second call therefore decides the position, window and precise centre.
    sample.ptPos = o.pos;
    return o.pos;
}

// Null turns refinement off. Only the pointer is kept, so the store must live as long as it is
// set; the cached centres are dropped so that none from before the switch reaches the new store.
void CTrackingEngine::SetSubpixel(std::vector<std::vector<PointD>>* store) {
    m_precise = store;
    m_lastPrecise.clear();
    m_lastFound.clear();
}

PointD CTrackingEngine::LastPrecise(int slot) const {
    if (slot < 0 || static_cast<size_t>(slot) >= m_lastPrecise.size())
        return {};
    return m_lastPrecise[static_cast<size_t>(slot)];
}

PointI CTrackingEngine::FindMarkerRGB(int slot, const FrameImage& frame, tagTrackPoint& sample,
                                      int32_t c) {
    return Find(slot, frame, sample, c, false);
}

PointI CTrackingEngine::FindMarkerHLS(int slot, const FrameImage& frame, tagTrackPoint& sample,
                                      int32_t c) {
    return Find(slot, frame, sample, c, true);
}

RectI CTrackingEngine::LastWindow(int slot) const {
    if (slot < 0 || static_cast<size_t>(slot) >= m_lastWindows.size())
        return {};
    return m_lastWindows[static_cast<size_t>(slot)];
}

TrackingCheck CTrackingEngine::Prepare(std::optional<int32_t> tolerance, bool frameShown) {
    TrackingCheck check;
    // Without a number, nothing has been changed yet: settings and model stay as they were.
    if (!tolerance) {
        check.refusal = kStrEnterInteger;
        check.message = LoadResourceString(kStrEnterInteger);
        return check;
    }
    m_settings.nColorTolerance = *tolerance;
    CalcChannelFactors();
    // A failure here only sets the message; `refusal` stays clear, so the caller may go on.
    if (!SetHLSArray())
        check.message = CMarkerColourModel::kHistogramError;
    // Mode B needs a non-empty range for every slot, but this is checked only when a frame is
    // shown. The tolerance and model are already updated by then.
    if (frameShown && m_settings.nDetectMode == kDetectModeB) {
        for (size_t s = 0; s < m_samples.size(); ++s) {
            if (s >= m_ranges.size() || m_ranges[s].isEmpty()) {
                check.refusal = kStrModeBNeedsRanges;
                check.message = LoadResourceString(kStrModeBNeedsRanges);
                return check;
            }
        }
    }
    return check;
}

namespace {

FrameDetection EmptyDetection(size_t slots) {
    FrameDetection d;
    d.positions.assign(slots, PointI(-1, -1));
    d.foundByHue.assign(slots, false);
    d.windows.assign(slots, RectI());
    d.spots.assign(slots, kSpotRed);
    return d;
}

} // namespace

// With no frame shown this only prepares and checks; on that path, as on a refusal, `result` is
// left untouched.
TrackingCheck CTrackingEngine::TestTracking(std::optional<int32_t> tolerance,
                                            const FrameImage* shown, FrameDetection* result) {
    TrackingCheck check = Prepare(tolerance, shown != nullptr);
    if (check.refusal != 0 || shown == nullptr)
        return check;
    FrameDetection d = EmptyDetection(m_samples.size());
    if (m_precise)
        d.precise.assign(m_samples.size(), PointD());
    for (int s = 0; s < SlotCount(); ++s) {
        tagTrackPoint& tp = m_samples[static_cast<size_t>(s)];
        const size_t i = static_cast<size_t>(s);
        // Here the hue search is tried only for samples classed as coloured, whereas DetectFrame
        // in mode C tries it for every slot. Either way RGB is the fallback.
        if (m_settings.nDetectMode == kDetectModeC && m_model.m_arrClass[i] == kMarkerColoured) {
            d.positions[i] = FindMarkerHLS(s, *shown, tp, -1);
            d.foundByHue[i] = d.positions[i].x != -1;
            if (d.positions[i].x == -1)
                d.positions[i] = FindMarkerRGB(s, *shown, tp, -1);
        } else {
            d.positions[i] = FindMarkerRGB(s, *shown, tp, -1);
        }
        d.windows[i] = LastWindow(s);
        if (m_precise)
            d.precise[i] = LastPrecise(s);
    }
    if (result)
        *result = std::move(d);
    return check;
}

FrameDetection CTrackingEngine::NoDetection() {
    for (tagTrackPoint& tp : m_samples)
        tp.ptPos = PointI(-1, -1);
    // Clears the centres of the previous frame, so a slot that is not searched this time cannot
    // hand on an old one.
    std::fill(m_lastPrecise.begin(), m_lastPrecise.end(), PointD());
    std::fill(m_lastFound.begin(), m_lastFound.end(), PointI(-1, -1));
    FrameDetection d = EmptyDetection(m_samples.size());
    if (m_precise)
        d.precise.assign(m_samples.size(), PointD());
    return d;
}

FrameDetection CTrackingEngine::DetectFrame(const FrameImage& frame, int32_t c,
                                            const std::atomic<bool>* stop) {
    FrameDetection d = NoDetection();
    const bool modeC = m_settings.nDetectMode == kDetectModeC;
    for (int s = 0; s < SlotCount(); ++s) {
        const size_t i = static_cast<size_t>(s);
        tagTrackPoint& tp = m_samples[i];
        if (!modeC) {
            // Stopping leaves this slot and the later ones at -1, while earlier slots keep their
            // results.
            if (stop && stop->load()) {
                d.stopped = true;
                break;
            }
            d.positions[i] = FindMarkerRGB(s, frame, tp, c);
        } else {
            d.positions[i] = FindMarkerHLS(s, frame, tp, c);
            d.foundByHue[i] = d.positions[i].x != -1;
            if (!d.foundByHue[i])
                d.positions[i] = FindMarkerRGB(s, frame, tp, c);
            // Slot 0 has its own pair of colours. Green and cyan mean that the hue search failed
            // and RGB was used, even if RGB found nothing either.
            if (s == 0)
                d.spots[i] = d.foundByHue[i] ? kSpotBlack : kSpotGreen;
            else
                d.spots[i] = d.foundByHue[i] ? kSpotBlue : kSpotCyan;
        }
        d.windows[i] = LastWindow(s);
        if (m_precise)
            d.precise[i] = LastPrecise(s);
    }
    return d;
}

// Call this after detecting frame f and before detecting another, since the precise centres come
// from the latest searches.
void CTrackingEngine::StoreFrame(int32_t f, const std::vector<PointI>& positions) {
    if (f < 0 || static_cast<size_t>(f) >= m_records.size())
        return;
    CTrackObject& record = m_records[static_cast<size_t>(f)];
    for (size_t s = 0; s < positions.size(); ++s)
        if (PointI* p = SlotPoint(record, static_cast<int>(s), m_bChaseHorz))
            *p = positions[s];
    if (!m_precise)
        return;
    if (m_precise->size() != m_records.size())
        m_precise->resize(m_records.size());
    std::vector<PointD>& precise = (*m_precise)[static_cast<size_t>(f)];
    // Clears what an earlier run stored for this frame; slots without a matching refinement stay
    // unset.
    precise.assign(m_samples.size(), PointD());
    // A centre is stored only if the position is still the one found. If the search gave (120, 80)
    // and the caller passes (121, 80), the refined centre belongs to another point and is left
    // out.
    for (size_t s = 0; s < positions.size() && s < precise.size(); ++s)
        if (s < m_lastFound.size() && positions[s].isSet() && positions[s] == m_lastFound[s])
            precise[s] = m_lastPrecise[s];
}
