/*
 * Holds the working copy behind a visit to tracking: the constructor copies the document's data,
 * corrections and runs change the copy, and Commit hands it back. The engine refers to the
 * session's samples, ranges and records, so a run's positions land in them directly, while the
 * frame status and the result follow through TakeReport. Corrections are kept as steps holding the
 * touched frames before and after, which Undo and Redo put back. While m_bRunning is set,
 * corrections, new samples and Commit are refused; after StartRun it stays set until FinishRun is
 * called.
 */
#include "kvt/tracking/tracking_session.h"

#include "kvt/appcore/settings.h"
#include "kvt/document/kvt_doc.h"
#include "kvt/document/slots.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace {

// Versions whose files hold only the four named points reliably.
bool IsEarlyVersion(const std::string& version) {
    return version >= "KVT 0.0.0.2" && version <= "KVT 0.0.0.7" && version.size() == 11;
}

// The whole of `text` (blanks around it allowed) as a number; 0 when it is not one.
double ParseNumber(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return 0;
    const size_t last = text.find_last_not_of(" \t");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // Text after the number makes the whole value invalid: "80 %" gives 0, not 80.
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return 0;
    return value;
}

// One coordinate of -1 is enough to make a point unset; a null pointer, for a slot without a
// point, counts as unset too.
bool IsSet(const PointI* p) {
    return p && p->x != -1 && p->y != -1;
}

} // namespace

DetectionDefaults DefaultDetection(const CKVTDoc& doc) {
    const CProfile& profile = doc.App().m_profile;
    DetectionDefaults d;
    d.tolerance = doc.ColorTolerance();
    if (d.tolerance == 0)
        d.tolerance = profile.GetProfileInt(kvtkey::kSearch, kvtkey::kCAV, 60);
    if (d.tolerance == 0)
        d.tolerance = 60;
    d.rate = doc.JudgeRate();
    if (d.rate == 0)
        d.rate = ParseNumber(profile.GetProfileString(kvtkey::kSearch, kvtkey::kAV, "80"));
    if (d.rate == 0 || !std::isfinite(d.rate))
        d.rate = 80;
    d.mode = std::clamp<int32_t>(doc.DetectMode(), 0, 2);
    return d;
}

CTrackingSession::CTrackingSession(const CKVTDoc& doc) : m_bChaseHorz(doc.ChaseHorz()) {
    const size_t slots = static_cast<size_t>(std::max<int>(0, doc.SlotCount()));
    m_samples = doc.Samples();
    // Samples and ranges are cut or padded to exactly one entry per slot, since later code indexes
    // them by slot.
    m_samples.resize(slots);
    m_ranges = doc.SearchRects();
    m_ranges.resize(slots);

    const std::vector<CTrackObject>& track = doc.Track();
    IFrameSource* movie = doc.Movie();
    const int frames = movie && movie->IsOpen() ? std::max(0, movie->GetFrameCount())
                                                : static_cast<int>(track.size());
    const bool early = IsEarlyVersion(doc.Version());
    // Frames the track does not reach keep a default record, and track entries past the frame
    // count are dropped.
    m_records.assign(static_cast<size_t>(frames), CTrackObject());
    for (size_t f = 0; f < m_records.size() && f < track.size(); ++f) {
        const CTrackObject& src = track[f];
        CTrackObject& dst = m_records[f];
        if (!early) {
            dst = src;
            continue;
        }
        dst.m_ptUpper = src.m_ptUpper;
        dst.m_ptLower[0] = src.m_ptLower[0];
        dst.m_ptUpperRight = src.m_ptUpperRight;
        dst.m_ptUpperLeft = src.m_ptUpperLeft;
        for (int i = 1; i < doc.PointUsed() && i < CTrackObject::kLowerCount; ++i)
            dst.m_ptLower[static_cast<size_t>(i)] = PointI(-1, -1);
    }
    m_nStartNumber = doc.StartFrame();
    m_nEndNumber = doc.EndFrame();
    // Only the range the analysis was tracked over has results to judge; an analysis
    // never tracked (no range yet) has none.
    const bool tracked = m_nStartNumber != 0;
    if (!tracked) {
        m_nStartNumber = 1;
        m_nEndNumber = frames;
    }
    m_status.assign(m_records.size(), FrameStatus::Untracked);
    // Frame numbers count from 1 and the end is inclusive: start 5 and end 8 judge indexes 4 to 7.
    if (tracked)
        for (int f = std::max(0, m_nStartNumber - 1); f < FrameCount() && f < m_nEndNumber; ++f)
            m_status[static_cast<size_t>(f)] =
                AllSlotsSet(f) ? FrameStatus::Found : FrameStatus::NotFound;

    // The engine refers to these three vectors rather than copying them, which lets later
    // corrections and new samples reach it without a further call.
    m_engine = std::make_unique<CTrackingEngine>(m_samples, m_ranges, m_records, m_bChaseHorz);
    if (doc.Subpixel()) {
        // The stored centres go in first; SetSubpixel then sizes the store to one entry per record
        // and gives it to the engine.
        m_precise = doc.Precise();
        SetSubpixel(true);
    }
    m_defaults = DefaultDetection(doc);
    m_tolerance = m_defaults.tolerance;
    SearchSettings& s = m_engine->m_settings;
    s.nColorTolerance = m_defaults.tolerance;
    s.dJudgeRate = m_defaults.rate;
    s.nDetectMode = m_defaults.mode;
    s.dFrameRate = doc.FrameRate();
}

// The run's thread works on the engine and the vectors, so it has to end before any member is
// destroyed.
CTrackingSession::~CTrackingSession() {
    m_thread.RequestStop();
    m_thread.Join();
}

// ---- working data ----

bool CTrackingSession::AllSlotsSet(int frame) const {
    const CTrackObject& rec = m_records[static_cast<size_t>(frame)];
    for (int s = 0; s < SlotCount(); ++s)
        if (!IsSet(SlotPoint(rec, s, m_bChaseHorz)))
            return false;
    return true;
}

FrameStatus CTrackingSession::Status(int frame) const {
    if (frame < 0 || frame >= FrameCount())
        return FrameStatus::Untracked;
    return m_status[static_cast<size_t>(frame)];
}

std::vector<PointI> CTrackingSession::Positions(int frame) const {
    std::vector<PointI> points(m_samples.size(), PointI(-1, -1));
    if (frame < 0 || frame >= FrameCount())
        return points;
    const CTrackObject& rec = m_records[static_cast<size_t>(frame)];
    for (int s = 0; s < SlotCount(); ++s)
        if (const PointI* p = SlotPoint(rec, s, m_bChaseHorz))
            points[static_cast<size_t>(s)] = *p;
    return points;
}

PointI CTrackingSession::SlotPosition(int slot) const {
    if (slot < 0 || slot >= SlotCount())
        return PointI(-1, -1);
    return m_samples[static_cast<size_t>(slot)].ptPos;
}

void CTrackingSession::SetSlotPosition(int slot, PointI p) {
    if (slot >= 0 && slot < SlotCount() && !m_bRunning)
        m_samples[static_cast<size_t>(slot)].ptPos = p;
}

void CTrackingSession::TakeSamples(const CKVTDoc& doc) {
    if (m_bRunning)
        return;
    for (size_t s = 0; s < m_samples.size() && s < doc.Samples().size(); ++s) {
        // The document's sample brings its own ptPos, which would move the marker on the shown
        // frame, so the current one is put back.
        const PointI pos = m_samples[s].ptPos;
        m_samples[s] = doc.Samples()[s];
        m_samples[s].ptPos = pos;
    }
}

void CTrackingSession::TakeRanges(const CKVTDoc& doc) {
    if (m_bRunning)
        return;
    for (size_t s = 0; s < m_ranges.size(); ++s)
        m_ranges[s] = s < doc.SearchRects().size() ? doc.SearchRects()[s] : RectI();
}

void CTrackingSession::SetSubpixel(bool on) {
    if (m_bRunning)
        return;
    m_bSubpixel = on;
    // Resizing keeps centres already there and adds empty entries; clearing drops them all. The
    // engine gets the pointer after that, and nullptr turns its refinement off.
    if (on)
        m_precise.resize(m_records.size());
    else
        m_precise.clear();
    m_engine->SetSubpixel(on ? &m_precise : nullptr);
}

void CTrackingSession::SetFrameRange(int32_t startNumber, int32_t endNumber) {
    m_nStartNumber = startNumber;
    m_nEndNumber = endNumber;
}

// ---- corrections ----

bool CTrackingSession::Editable(int frame) const {
    return !m_bRunning && frame >= 0 && frame < FrameCount();
}

// Copies the frame's whole state by value, so later edits leave it alone. The centres are empty
// when the store has no entry for the frame.
CTrackingSession::FrameState CTrackingSession::Capture(int frame) const {
    const size_t f = static_cast<size_t>(frame);
    return {frame, m_records[f], m_status[f],
            f < m_precise.size() ? m_precise[f] : std::vector<PointD>()};
}

void CTrackingSession::Restore(const std::vector<FrameState>& states) {
    for (const FrameState& st : states) {
        const size_t f = static_cast<size_t>(st.frame);
        m_records[f] = st.record;
        m_status[f] = st.status;
        // The sub-pixel option may have been switched off since the capture, and then there is no
        // entry to write to.
        if (f < m_precise.size())
            m_precise[f] = st.precise;
    }
}

void CTrackingSession::DropPrecise(int frame, int slot) {
    const size_t f = static_cast<size_t>(frame);
    if (f >= m_precise.size())
        return;
    if (slot < 0)
        m_precise[f].clear();
    else if (static_cast<size_t>(slot) < m_precise[f].size())
        m_precise[f][static_cast<size_t>(slot)] = PointD();
}

void CTrackingSession::Push(Step step) {
    // Cuts off the undone steps first: with five steps and two undone, m_nDone is 3 and the new
    // step becomes the fourth and last.
    m_steps.resize(m_nDone);
    m_steps.push_back(std::move(step));
    m_nDone = m_steps.size();
}

bool CTrackingSession::MoveMarker(int frame, int slot, PointI p) {
    if (!Editable(frame) || slot < 0 || slot >= SlotCount())
        return false;
    PointI* point = SlotPoint(m_records[static_cast<size_t>(frame)], slot, m_bChaseHorz);
    if (!point)
        return false;
    // A later move of the same drag joins the step its first move made.
    Step* joined = nullptr;
    // Joining is allowed only while the drag's step is the newest one and nothing waits to be
    // redone; a move of another slot or frame starts its own step.
    if (m_bDragging && m_dragStep && *m_dragStep + 1 == m_nDone && m_nDone == m_steps.size()) {
        Step& top = m_steps[*m_dragStep];
        if (top.dragFrame == frame && top.dragSlot == slot)
            joined = &top;
    }
    Step step;
    if (!joined) {
        step.before = {Capture(frame)};
        step.resultBefore = step.resultAfter = m_result;
        step.resetBefore = step.resetAfter = m_bResetCycleFlags;
        step.dragFrame = frame;
        step.dragSlot = slot;
    }
    *point = p;
    DropPrecise(frame, slot); // the user's point is the centre now
    FrameStatus& status = m_status[static_cast<size_t>(frame)];
    // A cleared frame stays Cleared until its last slot is set: with three slots, the first two
    // placed leave it Cleared and the third makes it Corrected.
    if (AllSlotsSet(frame))
        status = FrameStatus::Corrected;
    else if (status != FrameStatus::Cleared)
        status = FrameStatus::NotFound;
    m_bChanged = true;
    if (joined) {
        // Only the end state is replaced, so undoing a drag of many moves returns to the state
        // before the first.
        joined->after = {Capture(frame)};
    } else {
        step.after = {Capture(frame)};
        Push(std::move(step));
        if (m_bDragging)
            m_dragStep = m_nDone - 1;
    }
    return true;
}

void CTrackingSession::BeginDrag() {
    m_bDragging = true;
    m_dragStep.reset();
}

void CTrackingSession::EndDrag() {
    m_bDragging = false;
    m_dragStep.reset();
}

bool CTrackingSession::ClearFrame(int frame) {
    if (!Editable(frame))
        return false;
    Step step;
    step.before = {Capture(frame)};
    step.resultBefore = step.resultAfter = m_result;
    step.resetBefore = step.resetAfter = m_bResetCycleFlags;
    CTrackObject& rec = m_records[static_cast<size_t>(frame)];
    for (int s = 0; s < SlotCount(); ++s)
        if (PointI* p = SlotPoint(rec, s, m_bChaseHorz))
            *p = PointI(-1, -1);
    DropPrecise(frame, -1);
    m_status[static_cast<size_t>(frame)] = FrameStatus::Cleared;
    step.after = {Capture(frame)};
    Push(std::move(step));
    return true;
}

bool CTrackingSession::ClearAll() {
    if (m_bRunning)
        return false;
    Step step;
    step.resultBefore = m_result;
    step.resetBefore = m_bResetCycleFlags;
    // Every frame is captured twice, before and after, so one such step costs two copies of all
    // records.
    for (int f = 0; f < FrameCount(); ++f)
        step.before.push_back(Capture(f));
    std::fill(m_records.begin(), m_records.end(), CTrackObject());
    for (int f = 0; f < FrameCount(); ++f)
        DropPrecise(f, -1);
    std::fill(m_status.begin(), m_status.end(), FrameStatus::Cleared);
    // The result and the cycle flag belong to the step as well, since undoing the clearing must
    // bring back the earlier rate and error count.
    m_result = TrackingResultState{};
    m_bResetCycleFlags = true;
    for (int f = 0; f < FrameCount(); ++f)
        step.after.push_back(Capture(f));
    step.resultAfter = m_result;
    step.resetAfter = true;
    Push(std::move(step));
    return true;
}

bool CTrackingSession::CanUndo() const {
    return !m_bRunning && m_nDone > 0;
}

bool CTrackingSession::CanRedo() const {
    return !m_bRunning && m_nDone < m_steps.size();
}

namespace {

// A template because FrameState is private to the session and a free function cannot name it;
// deduction avoids the name.
template <class States> std::vector<int> FramesOf(const States& states) {
    std::vector<int> frames;
    frames.reserve(states.size());
    for (const auto& st : states)
        frames.push_back(st.frame);
    return frames;
}

} // namespace

std::vector<int> CTrackingSession::Undo() {
    if (!CanUndo())
        return {};
    // Ends an open drag so that its further moves do not join a step that has just been undone.
    EndDrag();
    // The step stays in the list for Redo; only the count of applied steps goes down.
    const Step& step = m_steps[--m_nDone];
    Restore(step.before);
    m_result = step.resultBefore;
    m_bResetCycleFlags = step.resetBefore;
    return FramesOf(step.before);
}

std::vector<int> CTrackingSession::Redo() {
    if (!CanRedo())
        return {};
    EndDrag();
    const Step& step = m_steps[m_nDone++];
    Restore(step.after);
    m_result = step.resultAfter;
    m_bResetCycleFlags = step.resetAfter;
    return FramesOf(step.after);
}

void CTrackingSession::ClearHistory() {
    m_steps.clear();
    m_nDone = 0;
    // The index would otherwise point into the emptied list.
    m_dragStep.reset();
}

int CTrackingSession::NextError(int from, int32_t startNumber, int32_t endNumber) const {
    const int frames = FrameCount();
    const int first = std::max(0, startNumber - 1);
    int a = from;
    if (a >= endNumber - 1)
        a = first;
    const auto search = [&](int begin) {
        for (int f = std::max(0, begin); f < frames; ++f)
            if (IsErrorStatus(m_status[static_cast<size_t>(f)]))
                return f;
        return -1;
    };
    // With start 5 and end 20, a `from` of -1 searches from index 4 on, and a `from` of 6 from
    // index 7.
    const int found = search(a < first ? first : a + 1);
    // The second pass begins at the range's start and can return `from` itself when it is the only
    // error left.
    return found >= 0 ? found : search(first);
}

// ---- tests and runs ----

TrackingCheck CTrackingSession::Prepare(bool frameShown) {
    if (m_bRunning)
        return {};
    return m_engine->Prepare(m_tolerance, frameShown);
}

TrackingCheck CTrackingSession::TestFrame(const FrameImage* shown, FrameDetection* result) {
    if (m_bRunning)
        return {};
    return m_engine->TestTracking(m_tolerance, shown, result);
}

TrackingSummary CTrackingSession::Run(IFrameSource& movie, std::atomic<bool>& stop,
                                      const TrackingProgress& progress) {
    if (m_bRunning)
        return {};
    // A run replaces what the corrections worked on: they can no longer be undone.
    ClearHistory();
    m_bChanged = true;
    m_result = TrackingResultState{};
    // Set for the whole loop, so a progress callback that tries to correct a marker or commit is
    // refused.
    m_bRunning = true;
    const TrackingSummary summary =
        RunTracking(*m_engine, movie, m_nStartNumber, m_nEndNumber, stop,
                    [this, &progress](const TrackingFrameReport& r) {
                        // The session takes the report first, so the callback already finds the
                        // frame's new status and result.
                        TakeReport(r);
                        return progress ? progress(r) : true;
                    });
    m_bRunning = false;
    // With no frame processed the result stays `none` rather than showing a rate of 0.
    if (summary.processed > 0)
        m_result = {false, summary.rate, summary.errors};
    return summary;
}

bool CTrackingSession::StartRun(IFrameSource& movie, TrackingProgress progress,
                                std::function<void(const TrackingSummary&)> finished) {
    if (m_bRunning)
        return false;
    // A run replaces what the corrections worked on: they can no longer be undone.
    ClearHistory();
    m_bChanged = true;
    m_result = TrackingResultState{};
    // The callbacks go to the thread unwrapped: m_status, m_result and m_bRunning are plain
    // members, so the owner updates them on its own thread through TakeReport and FinishRun.
    // m_bRunning thus stays true after the thread has finished.
    m_bRunning = m_thread.Start(*m_engine, movie, m_nStartNumber, m_nEndNumber, std::move(progress),
                                std::move(finished));
    return m_bRunning;
}

void CTrackingSession::TakeReport(const TrackingFrameReport& report) {
    if (report.frameIndex >= 0 && report.frameIndex < FrameCount())
        m_status[static_cast<size_t>(report.frameIndex)] =
            report.good ? FrameStatus::Found : FrameStatus::NotFound;
    m_result = {false, report.rate, report.errors};
}

void CTrackingSession::FinishRun(const TrackingSummary& summary) {
    // Joining comes first, so the thread has let go of the records before m_bRunning opens them
    // for editing again.
    m_thread.Join();
    m_bRunning = false;
    if (summary.processed > 0)
        m_result = {false, summary.rate, summary.errors};
}

// ---- the document ----

bool CTrackingSession::Commit(CKVTDoc& doc, bool everything, bool rememberMode) const {
    if (m_bRunning)
        return false;
    TrackingResult r;
    r.track = m_records;
    r.startFrame = m_nStartNumber;
    r.endFrame = m_nEndNumber;
    r.samples = m_samples;
    r.resetCycleFlags = m_bResetCycleFlags;
    r.subpixel = m_bSubpixel;
    r.precise = m_precise;
    if (everything) {
        const SearchSettings& s = m_engine->m_settings;
        // An empty tolerance is handed over as 0, which DefaultDetection reads as not set.
        r.settings =
            DetectionSettings{m_ranges, s.nDetectMode, m_tolerance.value_or(0), s.dJudgeRate};
    }
    doc.TakeTrackingResult(std::move(r));
    if (everything && rememberMode) {
        CKvtAppState& app = doc.App();
        app.m_profile.WriteProfileInt(kvtkey::kSearch, kvtkey::kDetectingMode, doc.DetectMode());
        app.m_settings.m_nDetectingMode = doc.DetectMode();
        app.m_profile.WriteProfileInt(kvtkey::kSearch, kvtkey::kSubpixel, m_bSubpixel ? 1 : 0);
        app.m_settings.m_nSubpixel = m_bSubpixel ? 1 : 0;
    }
    return true;
}
