/*
 * Holds one analysis in memory and moves it between the stored file, the movie and the cycle
 * analysis. A document begins either with a movie, through OnNewDocument, or with a stored file,
 * through OnOpenDocument, after which OpenMovie attaches the movie. The analysis functions receive
 * the document itself and put their results into it. Operations store their values first, then
 * recompute what depends on them, and call Announce last, so that listeners read finished results.
 * Before a save, PrepareStore has to set the version and date that the const writing methods take
 * over unchanged.
 */
#include "kvt_doc.h"

#include "common/identifiers.h"
#include "kvt/appcore/settings.h"
#include "kvt/appcore/strings.h"
#include "kvt/document/comparison_file.h"
#include "kvt/document/ensure_comparison.h"
#include "common/plausible_values.h"
#include "kvt/document/slots.h"
#include "kvt/video/rotation.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace {

// Uses the local time zone, so the same instant can give different days on differently set
// machines. The eight digits and the terminator fit the buffer.
std::string formatDate(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &tm);
    return text;
}

} // namespace

std::string TodayDate() {
    return formatDate(std::time(nullptr));
}

std::string MovieFileDate(const std::string& path) {
    if (path.empty())
        return {};
    // statx is used because the plain stat structure on Linux has no creation time.
    struct statx st {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &st) != 0)
        return {};
    std::time_t t = static_cast<std::time_t>(st.stx_mtime.tv_sec);
    // The earlier time wins: a movie last written on 3 May and copied on 10 May with its
    // modification time kept gives 3 May. The mask is tested because not every file system reports
    // a creation time, and min() must not pick a field that was not filled in.
    if ((st.stx_mask & STATX_BTIME) != 0)
        t = std::min(t, static_cast<std::time_t>(st.stx_btime.tv_sec));
    return formatDate(t);
}

// The document owns the movie source, which may be null, and keeps a reference to the application
// state, which must outlive it. The slot arrays get their size here from the profile.
CKVTDoc::CKVTDoc(CKvtAppState& app, std::unique_ptr<IFrameSource> movie)
    : m_app(app), m_movie(std::move(movie)) {
    const SlotSettings slots = ReadSlotSettings(app.m_profile);
    SetSlotConfiguration(slots.chaseHorz, slots.pointUsed,
                         SlotCountFor(slots.chaseHorz, slots.pointUsed));
    if (m_movie)
        m_movie->SetQuickTimeAvailable(app.m_bQuickTime);
}

CKVTDoc::~CKVTDoc() {
    if (m_movie)
        m_movie->Close();
}

// The application state must already hold the plane and the movie path. The result is true even
// when the movie does not open; the movie state then tells of it.
bool CKVTDoc::OnNewDocument() {
    m_nDirection = m_app.m_nDirection;
    m_bNewAnalysis = 1;
    m_nDetectMode = m_app.m_profile.GetProfileInt(kvtkey::kSearch, kvtkey::kDetectingMode, 0);
    m_bSubpixel = m_app.m_profile.GetProfileInt(kvtkey::kSearch, kvtkey::kSubpixel, 0) != 0;
    m_strMoviePath = m_app.m_strMoviePath;
    m_strMovieExt = m_app.m_strMovieExt;
    OpenDecidedMovie();
    return true;
}

// Drops everything measured on an earlier movie before the new one is opened. The rotation has to
// be 0 at that point, so that OpenMovieSource takes the native frame size, which
// TakeDisplayRotation may then turn. With the track emptied first, a successful open yields blank
// records and a failed one yields none.
bool CKVTDoc::OpenDecidedMovie() {
    for (tagTrackPoint& s : m_pSamples)
        s.Clear();
    m_dPixelsPerMM = 0;
    m_dFrameRate = 0;
    m_nStartFrame = 0;
    m_nEndFrame = 0;
    m_nSampleFrame = 0;
    m_nRotation = 0;
    m_bResetCycleFlags = 1;
    ClearCycleResults();
    m_arrCycleEnabled.clear();
    m_arrTrack.clear();
    m_arrPrecise.clear();
    // When the file date cannot be read, the date already held stays.
    if (std::string date = MovieFileDate(m_strMoviePath); !date.empty())
        m_strDate = date;
    const bool opened = OpenMovieSource();
    if (opened)
        TakeDisplayRotation();
    Announce(kChangeAll);
    return opened;
}

void CKVTDoc::TakeDisplayRotation() {
    m_nRotation = RotationCodeForDisplay(m_movie->GetDisplayRotation());
    if (m_nRotation == 0)
        return;
    m_movie->SetRotation(m_nRotation);
    // The code is a quarter turn. The movie reports the turned size only once it has
    // delivered a turned frame; the native size taken with rotation 0 turns with it.
    std::swap(m_nFrameWidth, m_nFrameHeight);
}

// Attaches the movie to an analysis that already has its data. Unlike OpenDecidedMovie it keeps
// track, calibration and the stored rotation, and it does not mark the document modified.
bool CKVTDoc::OpenMovie() {
    m_strMoviePath = m_app.m_strMoviePath;
    const bool opened = OpenMovieSource();
    Announce(kChangeAll, false);
    return opened;
}

// A missing source, a failed open and a movie without frames all end with `frames` at 0 or below
// and share the one failure path.
bool CKVTDoc::OpenMovieSource() {
    int frames = 0;
    if (m_movie) {
        m_movie->Close();
        if (m_movie->Open(m_strMoviePath) != 0) {
            frames = m_movie->GetFrameCount();
            if (frames <= 0)
                m_movie->Close();
        }
    }
    // A movie that cannot be opened (or has no frames) must not size the track array to
    // 0: the track records stay as they are and the user is told the movie is missing.
    if (frames <= 0) {
        m_dFrameRate = 0;
        m_movieState = MovieState::Missing;
        return false;
    }
    m_movie->SetRotation(m_nRotation);
    m_movie->GetFrameSize(m_nFrameWidth, m_nFrameHeight);
    m_dFrameRate = m_movie->GetFrameRate();
    // A rate no camera films at (a broken header) gives no velocities rather than wrong ones.
    if (!IsPlausibleFrameRate(m_dFrameRate))
        m_dFrameRate = 0;
    // Existing records are kept up to the movie's length: with 500 stored records, a movie of 480
    // frames drops the last 20 and one of 520 adds 20 blank ones. The subpixel records are not
    // resized here, so their count can differ from the track's.
    m_arrTrack.resize(static_cast<size_t>(frames));
    m_movieState = MovieState::Open;
    return true;
}

std::string CKVTDoc::MovieMessage() const {
    if (m_movieState != MovieState::Missing)
        return {};
    return FormatResourceString(kStrMovieMissing, {m_strMoviePath});
}

// Gives null for a slot beyond the configured count, so callers must test the result. The leading
// :: is needed because the member hides the free function of the same name.
PointI* CKVTDoc::SlotPoint(CTrackObject& record, int slot) const {
    if (slot >= m_nSlotCount)
        return nullptr;
    return ::SlotPoint(record, slot, m_bChaseHorz != 0);
}

const PointI* CKVTDoc::SlotPoint(const CTrackObject& record, int slot) const {
    if (slot >= m_nSlotCount)
        return nullptr;
    return ::SlotPoint(record, slot, m_bChaseHorz != 0);
}

std::string CKVTDoc::SlotLabel(int slot) const {
    return ::SlotLabel(slot, m_bChaseHorz != 0, m_nPointUsed);
}

// Returns true only if the application's slot settings differed and were taken over. The document
// is not marked modified by this.
bool CKVTDoc::AdoptSlotConfiguration() {
    const CKvtSettings& s = m_app.m_settings;
    if (s.m_nChaseHorz == m_bChaseHorz && s.m_nPointUsed == m_nPointUsed &&
        m_app.m_nSlotCount == m_nSlotCount)
        return false;
    SetSlotConfiguration(s.m_nChaseHorz, s.m_nPointUsed, m_app.m_nSlotCount);
    Announce(kChangeMarkers, false);
    return true;
}

// Keeps the samples and search rectangles whose index is still in range; further slots start with
// default values.
void CKVTDoc::SetSlotConfiguration(int chaseHorz, int pointUsed, int slotCount) {
    m_bChaseHorz = chaseHorz;
    m_nPointUsed = static_cast<int16_t>(pointUsed);
    m_nSlotCount = static_cast<int16_t>(slotCount);
    // A negative count is raised to 0, because converted to size_t it would ask for an enormous
    // array.
    const size_t n = static_cast<size_t>(std::max<int>(m_nSlotCount, 0));
    m_pSamples.resize(n);
    m_pSearchRects.resize(n);
}

LoadResult CKVTDoc::OnOpenDocument(const std::string& path) {
    std::optional<ArchiveReader> ar;
    try {
        ar.emplace(ArchiveReader::fromFile(path));
    } catch (const ArchiveError& e) {
        return {LoadStatus::CannotOpen, FormatResourceString(kStrFileNotOpened, {path, e.what()})};
    }
    // The file is read into a local object first, so a foreign, truncated or malformed file leaves
    // the document as it was.
    KvtFileContents contents;
    try {
        if (!ReadKvtContents(*ar, contents))
            return {LoadStatus::ForeignVersion, LoadResourceString(kStrNotVelvixFile)};
    } catch (const ArchiveEndOfFile&) {
        return {LoadStatus::EndOfFile, FormatResourceString(kStrFileTruncated, {path})};
    } catch (const ArchiveError& e) {
        return {LoadStatus::Malformed, FormatResourceString(kStrFileNotOpened, {path, e.what()})};
    }
    TakeFileContents(std::move(contents));
    SetPathName(path);
    SetModifiedFlag(false);
    return {};
}

// Takes the contents by value so that the large arrays can be moved out of them. The frame rate
// and the movie path are not among the stored fields taken here; they come with the movie.
void CKVTDoc::TakeFileContents(KvtFileContents c) {
    ClearCycleResults();
    m_strVersion = c.m_strVersion;
    m_strDate = c.m_strDate;
    m_strComment = c.m_strComment;
    m_nDirection = c.m_nDirection;
    m_nRotation = c.m_nRotation;
    m_strMovieName = c.m_strMovieName;
    m_nSampleFrame = c.m_nSampleFrame;
    m_nStartFrame = c.m_nStartFrame;
    m_nEndFrame = c.m_nEndFrame;
    m_pSamples = std::move(c.m_pSamples);
    m_pSearchRects = std::move(c.m_pSearchRects);
    // Has to follow the two moves above, since it resizes the arrays just taken to the file's slot
    // count.
    SetSlotConfiguration(c.m_bChaseHorz, c.m_nPointUsed, c.m_nSlotCount);
    m_arrTrack = std::move(c.m_arrTrack);
    // Must be read before the next line moves the array away: the presence of subpixel records is
    // what switches subpixel mode on.
    m_bSubpixel = !c.m_arrPrecise.empty();
    m_arrPrecise = std::move(c.m_arrPrecise);
    m_dPixelsPerMM = c.m_dPixelsPerMM;
    m_arrCycleEnabled = std::move(c.m_arrCycleEnabled);
    m_nDetectMode = c.m_nDetectMode;
    m_nColorTolerance = c.m_nColorTolerance;
    m_dJudgeRate = c.m_dJudgeRate;
    m_nCycleMethod = c.m_nCycleMethod;
    m_bNewAnalysis = 0;
    // The stored cycle flags survive the first analysis.
    m_bResetCycleFlags = 0;

    if (c.versionNumber == 7) {
        // 0.0.0.7 files carry four slots; take the configured ones, keeping the slots
        // whose index survives.
        const SlotSettings slots = ReadSlotSettings(m_app.m_profile);
        SetSlotConfiguration(slots.chaseHorz, slots.pointUsed,
                             SlotCountFor(slots.chaseHorz, slots.pointUsed));
    }
}

// The counterpart of TakeFileContents. The version is copied as it stands, so PrepareStore has to
// run before a save.
KvtFileContents CKVTDoc::FileContents() const {
    KvtFileContents c;
    c.m_strVersion = m_strVersion;
    c.versionNumber = KvtVersionNumber(m_strVersion);
    c.m_strDate = m_strDate;
    c.m_strComment = m_strComment;
    c.m_nDirection = m_nDirection;
    c.m_nRotation = m_nRotation;
    c.m_strMovieName = m_strMovieName;
    c.trackCount = static_cast<int32_t>(m_arrTrack.size());
    c.m_nSampleFrame = m_nSampleFrame;
    c.m_nStartFrame = m_nStartFrame;
    c.m_nEndFrame = m_nEndFrame;
    c.m_bChaseHorz = m_bChaseHorz;
    c.m_nPointUsed = m_nPointUsed;
    c.m_nSlotCount = m_nSlotCount;
    c.m_pSamples = m_pSamples;
    c.m_arrTrack = m_arrTrack;
    // The track may have been resized to the movie's length since the subpixel records were made;
    // they are brought to one entry for each track record.
    if (m_bSubpixel) {
        c.m_arrPrecise = m_arrPrecise;
        c.m_arrPrecise.resize(m_arrTrack.size());
    }
    c.m_dPixelsPerMM = m_dPixelsPerMM;
    c.m_arrCycleEnabled = m_arrCycleEnabled;
    c.m_pSearchRects = m_pSearchRects;
    c.m_nDetectMode = m_nDetectMode;
    c.m_nColorTolerance = m_nColorTolerance;
    c.m_dJudgeRate = m_dJudgeRate;
    c.m_nCycleMethod = m_nCycleMethod;
    c.hasCycleMethod = true;
    return c;
}

// Only an empty date is filled in; one that was read or entered stays.
void CKVTDoc::PrepareStore() {
    m_strVersion = kKvtVersionCurrent;
    if (m_strDate.empty())
        m_strDate = TodayDate();
}

std::vector<uint8_t> CKVTDoc::StoreBytes() const {
    return WriteKvtContents(FileContents());
}

// The old comparison data goes before the analysis is written, so that a save broken off in
// between leaves it missing rather than outdated, and EnsureComparisonFile can produce it again.
// When the write itself fails, the comparison data is already gone.
bool CKVTDoc::WriteAnalysisFile(const std::string& path, std::string* error) const {
    // A file the reader would refuse is not written: the analysis stays open to be mended.
    if (!IsPlausibleSpan(SlotSpanPixels(m_arrTrack, m_nSlotCount, m_bChaseHorz != 0),
                         m_dPixelsPerMM)) {
        if (error)
            *error = "calibration " + PlausibleValueText(m_dPixelsPerMM) + ": " + SpanRangeText();
        return false;
    }
    // "run.kvt" gives "run.kvc". If the target itself has that extension, the test below keeps it
    // from being removed before it is written.
    const std::filesystem::path kvc = std::filesystem::path(path).replace_extension(".kvc");
    std::error_code statError;
    // A folder of that name is no comparison data; the comparison write reports it.
    if (kvc != std::filesystem::path(path) &&
        !std::filesystem::is_directory(std::filesystem::symlink_status(kvc, statError))) {
        std::error_code ec;
        std::filesystem::remove(kvc, ec);
        // Removing a file that does not exist is no error, so `ec` is set only when an existing
        // one could not be deleted.
        if (ec) {
            if (error)
                *error =
                    "cannot remove the old comparison data " + kvc.string() + ": " + ec.message();
            return false;
        }
    }
    return writeFileAtomically(path, StoreBytes(), error);
}

// An empty result means that no place is known. File names are appended without a separator, so
// the folder must end with one. An analysis with a path lends its own name: "run1.kvt" becomes
// "run1.kvc" in the patient's folder.
std::string CKVTDoc::DefaultComparisonPath() const {
    const std::string folder = m_app.PatientDataFolder();
    if (folder.empty())
        return {};
    // The title of a path is one file name; an identifier must be checked before it
    // becomes one.
    if (!GetPathName().empty())
        return folder + std::filesystem::path(GetPathName()).stem().string() + ".kvc";
    if (!IsSafeIdentifier(m_app.m_strAnalysisId))
        return {};
    return folder + m_app.m_strAnalysisId + ".kvc";
}

bool CKVTDoc::ExportComparisonFile(const std::string& path, std::string* error) const {
    auto fail = [error](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    // The error text stays untouched here, which lets a caller tell "no cycles" from a real
    // failure.
    if (m_nCycleCount <= 0)
        return false; // nothing to write
    const std::optional<ComparisonData> data = MeanComparisonData(*this);
    if (!data)
        return fail("the analysis has no mean cycle");
    // Only the default path needs the patient's data folder.
    const std::string target = path.empty() ? DefaultComparisonPath() : path;
    if (target.empty())
        return fail("the patient has no data folder");
    return WriteComparisonFile(target, *data, error);
}

// The cycle type comes from the application settings and is not stored with the analysis, so the
// same file can be analysed differently after that setting changes.
CycleAnalysisInput CKVTDoc::AnalysisInput() const {
    return {.track = m_arrTrack,
            .startFrame = m_nStartFrame,
            .endFrame = m_nEndFrame,
            .cycleMethod = m_nCycleMethod,
            .cycleType = m_app.m_settings.m_nCycleType,
            .pixelsPerMM = m_dPixelsPerMM,
            .frameRate = m_dFrameRate};
}

// Announces without marking the document modified, because the results are derived from data it
// already holds.
int CKVTDoc::Analyse(std::vector<CycleSpan>* cycles) {
    const int count = ::Analyse(AnalysisInput(), *this, cycles);
    Announce(kChangeTrack, false);
    return count;
}

// Leaves the cycles as they are and announces nothing; the calling operation does that.
void CKVTDoc::RecomputeVelocity() {
    RecomputeVelocityPart(*this, m_dPixelsPerMM, m_dFrameRate);
}

// Counts only flags that are exactly 1, the value the setters write for a valid cycle. Callers
// change the flags first and announce afterwards.
void CKVTDoc::RecomputeMean() {
    m_nEnabledCycles =
        static_cast<int16_t>(std::count(m_arrCycleEnabled.begin(), m_arrCycleEnabled.end(), 1));
    // Without a valid cycle the means are empty.
    RecomputeMeanPart(*this);
}

// ---- operations ----

void CKVTDoc::SetCalibration(double pixelsPerMM) {
    m_dPixelsPerMM = pixelsPerMM;
    if (m_nCycleCount > 0)
        RecomputeVelocity();
    Announce(kChangeCalibration);
}

// The rate is not saved with the analysis: the next attempt to open the movie replaces it with the
// movie's own rate, or with 0.
void CKVTDoc::SetFrameRate(double framesPerSecond) {
    m_dFrameRate = framesPerSecond;
    if (m_nCycleCount > 0)
        RecomputeVelocity();
    Announce(kChangeCalibration);
}

// An index outside the flag array is ignored without an announcement.
void CKVTDoc::SetCycleValid(int cycle, bool valid) {
    if (cycle < 0 || static_cast<size_t>(cycle) >= m_arrCycleEnabled.size())
        return;
    m_arrCycleEnabled[static_cast<size_t>(cycle)] = valid ? 1 : 0;
    RecomputeMean();
    Announce(kChangeCycleFlags);
}

void CKVTDoc::SetAllCyclesValid(bool valid) {
    for (uint16_t& flag : m_arrCycleEnabled)
        flag = valid ? 1 : 0;
    RecomputeMean();
    Announce(kChangeCycleFlags);
}

// Prefers the subpixel position, falls back to the whole-pixel one and otherwise returns an unset
// point, as it does for a frame outside the track.
PointD CKVTDoc::PrecisePoint(int frame, int slot) const {
    if (frame < 0 || static_cast<size_t>(frame) >= m_arrTrack.size())
        return {};
    const size_t f = static_cast<size_t>(frame);
    // Both sizes are tested because the subpixel records can be fewer than the track records and
    // their rows shorter than the slot count.
    if (f < m_arrPrecise.size() && slot >= 0 &&
        static_cast<size_t>(slot) < m_arrPrecise[f].size() &&
        m_arrPrecise[f][static_cast<size_t>(slot)].isSet())
        return m_arrPrecise[f][static_cast<size_t>(slot)];
    const PointI* p = SlotPoint(m_arrTrack[f], slot);
    return p && p->isSet() ? PointD(*p) : PointD();
}

// Track, frame range, settings and the reset flag must all be in place before the analysis at the
// end, which reads them from the document.
void CKVTDoc::TakeTrackingResult(TrackingResult result) {
    m_arrTrack = std::move(result.track);
    m_bSubpixel = result.subpixel;
    m_arrPrecise = result.subpixel ? std::move(result.precise) : std::vector<std::vector<PointD>>();
    m_nStartFrame = result.startFrame;
    m_nEndFrame = result.endFrame;
    unsigned what = kChangeTrack;
    // Samples are taken only when their number fits the configured slots; four samples for a
    // document with two slots are left out and the old ones stay.
    if (result.samples.size() == m_pSamples.size() && !result.samples.empty()) {
        m_pSamples = std::move(result.samples);
        what |= kChangeMarkers;
    }
    // Settings that come with the result also switch the cycle method to 1, in time for the
    // analysis below.
    if (result.settings) {
        DetectionSettings& s = *result.settings;
        if (s.searchRects.size() == m_pSearchRects.size())
            m_pSearchRects = std::move(s.searchRects);
        m_nDetectMode = s.detectMode;
        m_nColorTolerance = s.colorTolerance;
        m_dJudgeRate = s.judgeRate;
        m_nCycleMethod = 1;
        what |= kChangeMarkers;
    }
    // Cleared records, or none analysed before: every cycle found starts valid.
    if (result.resetCycleFlags || m_nCycleCount == 0)
        m_bResetCycleFlags = 1;
    ::Analyse(AnalysisInput(), *this, nullptr);
    // The free Analyse was called rather than the member, which would announce by itself;
    // listeners thus get one call with all the bits.
    Announce(what);
}

void CKVTDoc::SetRotation(int32_t code) {
    // The movie reports its turned size only once it has delivered a turned frame: a change
    // between upright and a quarter turn swaps the size the document holds.
    const auto quarter = [](int32_t c) { return c == 1 || c == -1; };
    // Compared before the new code is stored. Going from 0 to 1 turns 640 x 480 into 480 x 640,
    // while going from 1 to -1 leaves the size alone.
    if (quarter(code) != quarter(m_nRotation))
        std::swap(m_nFrameWidth, m_nFrameHeight);
    m_nRotation = code;
    if (m_movie && m_movie->IsOpen())
        m_movie->SetRotation(code);
    Announce(kChangeRotation);
}

void CKVTDoc::SetFrameSize(int32_t width, int32_t height) {
    m_nFrameWidth = width;
    m_nFrameHeight = height;
    Announce(kChangeRotation);
}

// The sample frame is taken in any case, but the samples only when there is one for each slot.
void CKVTDoc::SetMarkerSamples(int32_t sampleFrame, std::vector<tagTrackPoint> samples) {
    m_nSampleFrame = sampleFrame;
    if (samples.size() == m_pSamples.size())
        m_pSamples = std::move(samples);
    Announce(kChangeMarkers);
}

// A list of the wrong length leaves the old rectangles in place, though the announcement is still
// made.
void CKVTDoc::SetSearchRects(std::vector<RectI> rects) {
    if (rects.size() == m_pSearchRects.size())
        m_pSearchRects = std::move(rects);
    Announce(kChangeMarkers);
}

void CKVTDoc::SetSamplePositions(const std::vector<PointI>& positions) {
    // Stops at the shorter of the two lists and replaces only the positions; the rest of each
    // sample stays.
    for (size_t s = 0; s < positions.size() && s < m_pSamples.size(); ++s)
        m_pSamples[s].ptPos = positions[s];
    Announce(kChangeMarkers);
}

void CKVTDoc::SetShootingDate(std::string date) {
    // An unchanged value must not mark the document modified; the comment and the plane are
    // handled the same way.
    if (date == m_strDate)
        return;
    m_strDate = std::move(date);
    Announce(kChangeIdentity);
}

void CKVTDoc::SetComment(std::string comment) {
    if (comment == m_strComment)
        return;
    m_strComment = std::move(comment);
    Announce(kChangeIdentity);
}

void CKVTDoc::SetPlane(uint8_t direction) {
    if (direction == m_nDirection)
        return;
    m_nDirection = direction;
    Announce(kChangeIdentity);
}

// Has no test for an equal name, so each call marks the document modified.
void CKVTDoc::SetMovieName(std::string name) {
    m_strMovieName = std::move(name);
    Announce(kChangeIdentity);
}

// Ends the new-analysis state and lets listeners refresh without marking the document modified.
void CKVTDoc::SetAnalysed() {
    m_bNewAnalysis = 0;
    Announce(kChangeIdentity, false);
}
