#pragma once
// A tracking session: the working state of one visit to the tracking screen (or of one
// `kvtbatch track`), without widgets. It owns copies of the document's track records,
// marker samples and detection ranges, the status of every frame, the detection settings,
// the engine that works on those copies, the history of the user's corrections and the
// tracking runs. Nothing reaches the document before Commit; dropping the session leaves
// the document as it was.
//
// The session keeps no reference to the document: it is opened from one, and Commit hands
// the result to the one given.

#include "common/track_object.h"
#include "kvt/document/track_point.h"
#include "kvt/tracking/tracking_engine.h"
#include "kvt/tracking/tracking_run.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CKVTDoc;

// What is known of a frame's markers.
enum class FrameStatus : uint8_t {
    Untracked, // outside the tracked range of the analysis, or nothing tracked yet
    Found,     // every slot set: by the records the session opened with, or by a run
    NotFound,  // a slot unset: at opening, after a run, or after a correction
    Corrected, // every slot set after the user moved a marker
    Cleared,   // the user cleared the frame's markers
};

// Frames the list marks and the error walk visits: not found and cleared ones.
inline bool IsErrorStatus(FrameStatus s) {
    return s == FrameStatus::NotFound || s == FrameStatus::Cleared;
}

// The detection settings a session opens with: the document's tolerance and rate, else
// the settings CAV and AV, else 60 and 80; the document's mode (0 … 2).
struct DetectionDefaults {
    int32_t tolerance = 60;
    double rate = 80;
    int32_t mode = 0;
};
DetectionDefaults DefaultDetection(const CKVTDoc& doc);

// The rate and error count shown as the tracking result; `none` before any run and after
// the markers were cleared.
struct TrackingResultState {
    bool none = true;
    double rate = 0;
    int32_t errors = 0;
    bool operator==(const TrackingResultState&) const = default;
};

class CTrackingSession {
public:
    // Copies the records (one per frame of the document's open movie, else one per
    // record; of files of the versions "KVT 0.0.0.2" … "KVT 0.0.0.7" only the upper, the
    // first lower, the upper right and the upper left points, the other lower points in
    // use unset), the samples, the ranges, the frame range (start 0 becomes 1 … the frame
    // count), the detection defaults and the frame rate. In the range the analysis was
    // tracked over, a frame whose slots are all set is found and any other not found;
    // frames outside it, and every frame of an analysis not tracked yet, are untracked.
    explicit CTrackingSession(const CKVTDoc& doc);
    // Stops and waits for a run that is still active.
    ~CTrackingSession();
    CTrackingSession(const CTrackingSession&) = delete;
    CTrackingSession& operator=(const CTrackingSession&) = delete;

    // ---- working data ----
    int SlotCount() const { return static_cast<int>(m_samples.size()); }
    bool ChaseHorz() const { return m_bChaseHorz; }
    int FrameCount() const { return static_cast<int>(m_records.size()); }
    const std::vector<CTrackObject>& Records() const { return m_records; }
    const std::vector<tagTrackPoint>& Samples() const { return m_samples; }
    const std::vector<RectI>& Ranges() const { return m_ranges; }
    // Untracked for a frame outside the records.
    FrameStatus Status(int frame) const;
    bool IsError(int frame) const { return IsErrorStatus(Status(frame)); }
    // The point of every slot in the record of `frame`; (-1, -1) where there is none.
    std::vector<PointI> Positions(int frame) const;
    const TrackingResultState& Result() const { return m_result; }
    // A marker was moved or a run made since the session opened.
    bool IsChanged() const { return m_bChanged; }
    // The markers were cleared: every cycle of the next analysis starts valid.
    bool ResetCycleFlags() const { return m_bResetCycleFlags; }

    // Where each slot's marker stands on the frame shown (the samples' positions); the
    // screen places them, the tests and runs move them.
    PointI SlotPosition(int slot) const;
    void SetSlotPosition(int slot, PointI p);

    // After the marker dialog stored new samples or ranges in the document: the session
    // takes them (the samples keep their positions).
    void TakeSamples(const CKVTDoc& doc);
    void TakeRanges(const CKVTDoc& doc);

    // ---- settings ----
    const DetectionDefaults& Defaults() const { return m_defaults; }
    // Mode, rate, mode C switches and percentages, frame rate (t is set by Prepare).
    SearchSettings& Settings() { return m_engine->m_settings; }
    const SearchSettings& Settings() const { return m_engine->m_settings; }
    // Sub-pixel centres (the document's choice when the session opened): on, runs and tests
    // refine every found marker's centre; off drops the centres kept. Refused while a run
    // is active.
    bool Subpixel() const { return m_bSubpixel; }
    void SetSubpixel(bool on);
    // The sub-pixel centres per record, one point per slot (unset where the record's integer
    // point holds, as after a correction); empty while the option is off.
    const std::vector<std::vector<PointD>>& Precise() const { return m_precise; }
    // The colour tolerance; none when the user left it empty (tests and runs refuse).
    std::optional<int32_t> Tolerance() const { return m_tolerance; }
    void SetTolerance(std::optional<int32_t> t) { m_tolerance = t; }
    // Frame numbers from 1 of the range a run tracks and Commit stores.
    int32_t StartNumber() const { return m_nStartNumber; }
    int32_t EndNumber() const { return m_nEndNumber; }
    void SetFrameRange(int32_t startNumber, int32_t endNumber);

    // ---- corrections (each one step of the history; refused while a run is active) ----
    // Moves `slot`'s point in `frame` to `p`; the frame becomes corrected when every slot
    // is set, else it stays an error frame. Between BeginDrag and EndDrag the moves of one
    // slot on one frame are a single step.
    bool MoveMarker(int frame, int slot, PointI p);
    void BeginDrag();
    void EndDrag();
    // Unsets every slot's point of `frame`.
    bool ClearFrame(int frame);
    // Every record anew, every frame cleared, the result none, the cycle flags to reset.
    bool ClearAll();
    bool CanUndo() const;
    bool CanRedo() const;
    // Put back the state before (after) the last (next) step; the frames it touched.
    std::vector<int> Undo();
    std::vector<int> Redo();
    // Steps in the history, done and undone.
    int UndoCount() const { return static_cast<int>(m_steps.size()); }
    void ClearHistory();

    // The first error frame after frame `from` (-1: none selected) up to the last frame;
    // from at or past the range's end starts over at its start, and so does a search that
    // finds nothing. -1 when there is no error frame from the range's start on.
    int NextError(int from, int32_t startNumber, int32_t endNumber) const;

    // ---- tests and runs ----
    // The engine's checks and colour model with the session's tolerance (refusals 271 and,
    // with a frame shown, 261).
    TrackingCheck Prepare(bool frameShown);
    // Every slot on the frame shown (none: only Prepare); the positions land in the slots.
    TrackingCheck TestFrame(const FrameImage* shown, FrameDetection* result = nullptr);
    // Tracks the frame range on this thread after Prepare. A run cannot be undone: the
    // history is cleared first. `progress` sees every frame after the session took it.
    TrackingSummary Run(IFrameSource& movie, std::atomic<bool>& stop,
                        const TrackingProgress& progress = {});
    // The same run on its own thread. `progress` and `finished` are called there; the
    // owner hands each report back with TakeReport and the summary with FinishRun, on its
    // own thread. Until FinishRun the records, samples and engine belong to the run.
    bool StartRun(IFrameSource& movie, TrackingProgress progress,
                  std::function<void(const TrackingSummary&)> finished);
    void TakeReport(const TrackingFrameReport& report);
    void FinishRun(const TrackingSummary& summary);
    void RequestStop() { m_thread.RequestStop(); }
    void WaitForRun() { m_thread.Join(); }
    bool IsRunning() const { return m_bRunning; }

    // ---- the document ----
    // Hands the records, the frame range, the samples and, with `everything` (the screen's
    // OK; without it, the "save?" question's Yes), the ranges and the detection settings to
    // `doc` in one operation, with the sub-pixel choice and centres; with `everything` and
    // `rememberMode` (the screen) the detection mode and the sub-pixel choice then become
    // settings DetectingMode and Subpixel, the defaults of new analyses.
    // False, with the document untouched, while a run is active.
    bool Commit(CKVTDoc& doc, bool everything, bool rememberMode = true) const;

private:
    struct FrameState {
        int frame = 0;
        CTrackObject record;
        FrameStatus status = FrameStatus::Found;
        std::vector<PointD> precise; // the frame's sub-pixel centres, when kept
    };
    struct Step {
        std::vector<FrameState> before, after;
        TrackingResultState resultBefore, resultAfter;
        bool resetBefore = false, resetAfter = false;
        int dragFrame = -1, dragSlot = -1; // a move that later moves of its drag join
    };

    bool Editable(int frame) const;
    FrameState Capture(int frame) const;
    void Restore(const std::vector<FrameState>& states);
    void Push(Step step);
    bool AllSlotsSet(int frame) const;
    // Forgets the sub-pixel centre of `slot` (all slots for -1) in `frame`.
    void DropPrecise(int frame, int slot);

    bool m_bChaseHorz = false;
    std::vector<CTrackObject> m_records;
    bool m_bSubpixel = false;
    std::vector<std::vector<PointD>> m_precise; // beside m_records while m_bSubpixel
    std::vector<tagTrackPoint> m_samples;
    std::vector<RectI> m_ranges;
    std::vector<FrameStatus> m_status;
    TrackingResultState m_result;
    bool m_bChanged = false;
    bool m_bResetCycleFlags = false;
    DetectionDefaults m_defaults;
    std::optional<int32_t> m_tolerance;
    int32_t m_nStartNumber = 1;
    int32_t m_nEndNumber = 0;

    std::vector<Step> m_steps;
    size_t m_nDone = 0; // steps applied; the rest were undone
    bool m_bDragging = false;
    std::optional<size_t> m_dragStep;

    std::unique_ptr<CTrackingEngine> m_engine;
    CTrackingThread m_thread;
    bool m_bRunning = false;
};
