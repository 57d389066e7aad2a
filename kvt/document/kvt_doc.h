#pragma once
// The analysis document: track records, marker samples, calibration, frame range,
// detection settings, the movie source and (through CAnalysisResults) every result of the
// path and cycle analysis. No windows: the GUI wraps it, listens to its changes and supplies
// the patient bar's values when it saves.
//
// Loading is all-or-nothing: a file that fails to load leaves the document unchanged.

#include "common/track_object.h"
#include "kvt/appcore/app_state.h"
#include "kvt/document/analysis_results.h"
#include "kvt/document/cycle_analysis.h"
#include "kvt/document/document_base.h"
#include "kvt/document/kvt_file.h"
#include "kvt/document/track_point.h"
#include "kvt/video/frame_source.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What became of the last attempt to open the document's movie.
enum class MovieState {
    NotOpened, // no attempt yet
    Open,
    Missing, // the movie could not be opened; the track records were kept
};

enum class LoadStatus {
    Loaded,
    CannotOpen,     // the file cannot be read
    ForeignVersion, // not an analysis file version this program reads (message 223)
    EndOfFile,      // the file ends early
    Malformed,      // impossible counts or sizes
};

struct LoadResult {
    LoadStatus status = LoadStatus::Loaded;
    std::string message; // text for the user; empty when loaded
    bool ok() const { return status == LoadStatus::Loaded; }
};

// The detection settings a tracking run used, committed with its records.
struct DetectionSettings {
    std::vector<RectI> searchRects; // one per slot
    int32_t detectMode = 0;
    int32_t colorTolerance = 0;
    double judgeRate = 0;
};

// What the tracking screen or a batch run hands to the document.
struct TrackingResult {
    std::vector<CTrackObject> track; // one record per frame
    int32_t startFrame = 0;          // frame numbers of the range, from 1
    int32_t endFrame = 0;
    // The marker samples with their last positions; empty keeps the document's.
    std::vector<tagTrackPoint> samples;
    // The records were cleared since the last analysis: every cycle starts valid.
    bool resetCycleFlags = false;
    // With settings (the screen's OK, a batch run) the ranges, mode, tolerance and rate are
    // taken too and the cycles are cut at the extremes (cycle method 1).
    std::optional<DetectionSettings> settings;
    // Sub-pixel centres: whether the analysis keeps them, and per record one point per slot
    // (unset where the record's integer point holds). Off drops them.
    bool subpixel = false;
    std::vector<std::vector<PointD>> precise;
};

// The document keeps its state to itself: it is read through the accessors and changed
// only through the operations below, each of which recomputes what depends on it, marks the
// document modified and announces the change once (DocChange) to every listener.
class CKVTDoc : public CDocumentBase, private CAnalysisResults {
public:
    // Reads ChaseHorz and POINTUSED from the profile of `app`, sizes the samples and
    // detection ranges for that slot count, all cleared, and tells `movie` whether
    // QuickTime is available. `movie` may be null (then no movie can be opened).
    CKVTDoc(CKvtAppState& app, std::unique_ptr<IFrameSource> movie);
    ~CKVTDoc() override;
    CKVTDoc(const CKVTDoc&) = delete;
    CKVTDoc& operator=(const CKVTDoc&) = delete;

    CKvtAppState& App() const { return m_app; }

    // ---- creation and the movie ----
    // New analysis: plane, movie path and extension from the application, detection mode
    // from setting DetectingMode, m_bNewAnalysis = 1, then OpenDecidedMovie(). Always true
    // (a movie that cannot be opened shows as MovieState::Missing).
    bool OnNewDocument();
    // Starts the analysis of the movie afresh: clears samples, calibration, frame rate,
    // range, sample frame, rotation, cycle results and track records, sets
    // m_bResetCycleFlags, takes the shooting date from the movie file's times, opens the
    // movie and sizes m_arrTrack to its frame count, and marks the document modified.
    // The opened movie's display rotation (a phone movie's quarter turn) becomes
    // m_nRotation and is applied, with m_nFrameWidth and m_nFrameHeight the turned size, so
    // the analysis starts upright. Returns whether the movie opened; one without frames
    // counts as missing.
    bool OpenDecidedMovie();
    // Opens the movie of a loaded analysis (the movie view's first update): sets
    // m_strMoviePath to the application's movie path, applies m_nRotation, takes frame
    // rate and size and sizes m_arrTrack to the frame count. When the movie cannot be
    // opened, or has no frames, the track records are kept as loaded, MovieState() becomes
    // Missing and MovieMessage() tells the user; returns false.
    bool OpenMovie();
    bool IsMovieOpen() const { return m_movie && m_movie->IsOpen(); }
    MovieState GetMovieState() const { return m_movieState; }
    // Message 900 with the movie path while the movie is missing, else "".
    std::string MovieMessage() const;
    IFrameSource* Movie() const { return m_movie.get(); }

    // ---- slots ----
    // The point of `record` for `slot` in this document's configuration (nullptr beyond it).
    PointI* SlotPoint(CTrackObject& record, int slot) const;
    const PointI* SlotPoint(const CTrackObject& record, int slot) const;
    std::string SlotLabel(int slot) const;
    // When the application's ChaseHorz, POINTUSED or slot count differ from the
    // document's, takes them and rebuilds samples and detection ranges for the new count,
    // keeping the first min(old, new) slots. Track records are not touched. Returns
    // whether anything changed.
    bool AdoptSlotConfiguration();

    // ---- file ----
    // Loads an analysis file (any version 0.0.0.2 … 0.0.0.8). On success the document
    // holds the file's fields, m_bResetCycleFlags is 0 and a 0.0.0.7 file has been
    // converted to the current slot settings; on failure nothing changes.
    LoadResult OnOpenDocument(const std::string& path);
    // Takes the fields of a read file (the second half of OnOpenDocument).
    void TakeFileContents(KvtFileContents contents);
    // The persistent fields as they are saved.
    KvtFileContents FileContents() const;
    // Before writing: an empty date becomes today's. Sets the version to "KVT 0.0.0.8".
    void PrepareStore();
    // The file image of the document as "KVT 0.0.0.8".
    std::vector<uint8_t> StoreBytes() const;
    // Writes the file through a temporary file renamed over `path`; false and `error` set
    // when it cannot. The document's path and modified flag are not touched. The comparison
    // data file beside `path` (same name, ".kvc") is removed first, so that it never
    // describes another analysis; the caller writes the new one after this.
    bool WriteAnalysisFile(const std::string& path, std::string* error) const;
    // Writes the comparison data file of the mean cycle to `path`, or, when `path` is empty,
    // to the default one (patient's data folder + analysis name + ".kvc"). Returns whether
    // the file was written. Without a cycle there is nothing to write: false and `error`
    // untouched. With a cycle, false means a failure and `error`, when given, receives why
    // (no mean cycle, no data folder for the default path, or the write failed).
    bool ExportComparisonFile(const std::string& path = {}, std::string* error = nullptr) const;
    // The default comparison file path; "" when there is no patient data folder.
    std::string DefaultComparisonPath() const;

    // ---- sub-pixel centres ----
    // Whether the analysis keeps sub-pixel centres: from setting Subpixel for a new one, from
    // the file (its block of centres) for a loaded one, then from each tracking result.
    bool Subpixel() const { return m_bSubpixel != 0; }
    // Per record one point per slot; empty while the option is off.
    const std::vector<std::vector<PointD>>& Precise() const { return m_arrPrecise; }
    // The centre of `slot` in record `frame` as every computation uses it: the sub-pixel
    // centre when one is kept, else the record's integer point; unset when neither is.
    PointD PrecisePoint(int frame, int slot) const;

    // ---- analysis ----
    // The analysis's inputs: track records, frame range, cycle method, setting CycleType,
    // calibration and frame rate.
    CycleAnalysisInput AnalysisInput() const;
    // The whole analysis of the track records again; returns m_nCycleCount. `cycles`, when
    // given, receives the cycles found as (first frame, last frame). Derived data only: the
    // document is not marked modified, but the change is announced (kChangeTrack).
    int Analyse(std::vector<CycleSpan>* cycles = nullptr);
    // Everything the analysis derived from the records.
    const CAnalysisResults& Results() const { return *this; }

    // ---- operations ----
    // The scale in pixels per millimetre (0 = not calibrated); velocities and the mean
    // velocity anew.
    void SetCalibration(double pixelsPerMM);
    // The frame rate velocities are computed with, in place of the movie's (0 = none);
    // velocities anew.
    void SetFrameRate(double framesPerSecond);
    // One cycle's validity, or every cycle's; the mean path and mean velocity anew over the
    // valid cycles (empty while no cycle is valid). Out of range: nothing.
    void SetCycleValid(int cycle, bool valid);
    void SetAllCyclesValid(bool valid);
    // The records and range of a tracking run (with its samples and settings when given);
    // the whole analysis anew.
    void TakeTrackingResult(TrackingResult result);
    // The movie's quarter turns (rotation code): applied to the open movie, whose turned
    // frame size is taken.
    void SetRotation(int32_t code);
    // The frame size the samples and rectangles refer to (a movie without frames).
    void SetFrameSize(int32_t width, int32_t height);
    // The marker samples taken on frame `sampleFrame` (one per slot; other sizes ignored).
    void SetMarkerSamples(int32_t sampleFrame, std::vector<tagTrackPoint> samples);
    // The detection ranges (one per slot; other sizes ignored).
    void SetSearchRects(std::vector<RectI> rects);
    // The positions the samples last stood at (the tracking screen's current frame).
    void SetSamplePositions(const std::vector<PointI>& positions);
    void SetShootingDate(std::string date);
    void SetComment(std::string comment);
    void SetPlane(uint8_t direction);
    void SetMovieName(std::string name);
    // The tracking screen was confirmed once: the analysis is no longer new.
    void SetAnalysed();

    // ---- state ----
    const std::string& MoviePath() const { return m_strMoviePath; }
    const std::string& MovieName() const { return m_strMovieName; }
    const std::string& MovieExt() const { return m_strMovieExt; }
    const std::string& Version() const { return m_strVersion; }
    uint8_t Direction() const { return m_nDirection; }
    const std::string& Date() const { return m_strDate; }
    const std::string& Comment() const { return m_strComment; }
    bool IsNewAnalysis() const { return m_bNewAnalysis != 0; }
    const std::vector<CTrackObject>& Track() const { return m_arrTrack; }
    int32_t FrameWidth() const { return m_nFrameWidth; }
    int32_t FrameHeight() const { return m_nFrameHeight; }
    double FrameRate() const { return m_dFrameRate; }
    double PixelsPerMM() const { return m_dPixelsPerMM; }
    int32_t Rotation() const { return m_nRotation; }
    int32_t SampleFrame() const { return m_nSampleFrame; }
    int32_t StartFrame() const { return m_nStartFrame; }
    int32_t EndFrame() const { return m_nEndFrame; }
    bool ChaseHorz() const { return m_bChaseHorz != 0; }
    int16_t PointUsed() const { return m_nPointUsed; }
    int16_t SlotCount() const { return m_nSlotCount; }
    const std::vector<tagTrackPoint>& Samples() const { return m_pSamples; }
    const std::vector<RectI>& SearchRects() const { return m_pSearchRects; }
    int32_t DetectMode() const { return m_nDetectMode; }
    int32_t ColorTolerance() const { return m_nColorTolerance; }
    double JudgeRate() const { return m_dJudgeRate; }
    int16_t CycleMethod() const { return m_nCycleMethod; }
    int32_t CycleCount() const { return m_nCycleCount; }
    const std::vector<uint16_t>& CycleEnabled() const { return m_arrCycleEnabled; }

private:
    // Tests set up states no operation makes (a cycle count without cycles, a damaged
    // sample) through tests/support/kvt_doc_access.h.
    friend struct CKVTDocTestAccess;

    // Velocity and mean velocity again (after the calibration or frame rate changed).
    void RecomputeVelocity();
    // Mean path and mean velocity again (after cycle flags changed).
    void RecomputeMean();
    // Takes a marker configuration and resizes samples and detection ranges to
    // `slotCount`, keeping the first min(old, new) slots and clearing new ones.
    void SetSlotConfiguration(int chaseHorz, int pointUsed, int slotCount);
    // Opens m_strMoviePath in m_movie with m_nRotation. On success takes frame size and
    // rate, sizes m_arrTrack to the frame count and the state becomes Open. A movie that
    // does not open or has no frames is closed: m_dFrameRate 0, state Missing, track
    // records untouched, false.
    bool OpenMovieSource();
    // After OpenMovieSource with rotation 0: takes the rotation code of the open movie's
    // display rotation into m_nRotation and the movie, and turns the frame size with it.
    void TakeDisplayRotation();

    // Source and identity
    std::string m_strMoviePath;
    std::string m_strMovieName;
    std::string m_strMovieExt;
    std::string m_strVersion;
    uint8_t m_nDirection = 0;
    std::string m_strDate;
    std::string m_strComment;
    int m_bNewAnalysis = 0;

    // Frames and calibration
    std::vector<CTrackObject> m_arrTrack;
    std::vector<std::vector<PointD>> m_arrPrecise; // beside m_arrTrack, while m_bSubpixel
    int m_bSubpixel = 0;
    int32_t m_nFrameWidth = 0;
    int32_t m_nFrameHeight = 0;
    double m_dFrameRate = 0;
    double m_dPixelsPerMM = 0;
    int32_t m_nRotation = 0;
    int32_t m_nSampleFrame = 0;
    int32_t m_nStartFrame = 0;
    int32_t m_nEndFrame = 0;

    // Markers and detection settings
    int32_t m_bChaseHorz = 0;
    int16_t m_nPointUsed = 1;
    int16_t m_nSlotCount = 2;
    std::vector<tagTrackPoint> m_pSamples; // m_nSlotCount entries
    std::vector<RectI> m_pSearchRects;     // m_nSlotCount entries
    int32_t m_nDetectMode = 0;
    int32_t m_nColorTolerance = 0;
    double m_dJudgeRate = 0;
    int16_t m_nCycleMethod = 0;

    CKvtAppState& m_app;
    std::unique_ptr<IFrameSource> m_movie;
    MovieState m_movieState = MovieState::NotOpened;
};

// The shooting date of a movie file, "%Y%m%d" in local time: the earlier of its creation
// and modification times (the modification time where the file system keeps no creation
// time). "" when the file cannot be examined.
std::string MovieFileDate(const std::string& path);
// Today's date, "%Y%m%d" in local time.
std::string TodayDate();
