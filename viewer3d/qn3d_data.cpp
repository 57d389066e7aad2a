/*
 * Reads a 3-D data file with its two comparison files, derives what the scene draws, answers point
 * queries and writes the data set back with its record. Loading fills m_file and the mean paths,
 * takes centres and direction from those paths, then lets Prepare refine them from the split
 * cycles unless the set is mean only. The point queries rely on that state: they pass through
 * ToScene, which reads the centres, scales and direction, so they need a finished load. Saving
 * works on a copy and changes the object once file and record are both stored.
 */
#include "viewer3d/qn3d_data.h"

#include "common/cycle_split.h"
#include "common/identifiers.h"
#include "common/sagittal_direction.h"
#include "outside/record_save.h"
#include "outside/recordlink_ops.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// The analysis program closes a group of candidate minima after 10 non-candidates.
constexpr int kGroupGap = 10;
constexpr int kMeanMarkerSteps = 12;  // marker positions along each mean path
constexpr int kMeanMarkerStride = 10; // mean points between two positions

// The bounds start unset at (-1, -1, -1, -1).
void Widen(RectI& rc, const PointI& p) {
    // A box still equal to the unset value tells RectI::Widen that this is the first point, so
    // that -1 does not count as a corner.
    rc.Widen(p.x, p.y, rc == RectI(-1, -1, -1, -1));
}

// The 10 characters in front of the last four of `path` ("…0000000042.qnd"); "" when
// the path is too short.
std::string NumberOfPath(const std::string& path) {
    // 14 is ten figures plus a four-character extension: "P1/0000000042.qnd" gives "0000000042".
    // The characters are not checked to be figures.
    return path.size() >= 14 ? path.substr(path.size() - 14, 10) : std::string();
}

// The analysis number of `path` when it is a saved data set of the patient's data folder
// `folder` (folder/NNNNNNNNNN.qnd, ten figures); "" for any other path.
std::string NumberInFolder(const std::string& path, const std::filesystem::path& folder) {
    if (path.empty())
        return {};
    const std::filesystem::path p(path);
    const std::string stem = p.stem().string();
    // A name that is not exactly ten figures plus .qnd counts as a foreign file, which makes
    // SaveData draw a new number instead of overwriting it.
    if (p.extension() != ".qnd" || stem.size() != 10 ||
        !std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    std::error_code e1, e2;
    // Links and dots are resolved on both sides, so two spellings of one folder compare equal. If
    // either cannot be resolved, the path counts as foreign.
    const std::filesystem::path a = std::filesystem::weakly_canonical(p.parent_path(), e1);
    const std::filesystem::path b = std::filesystem::weakly_canonical(folder, e2);
    return !e1 && !e2 && a == b ? stem : std::string();
}

// FramePoint asks this of both analyses before it computes corrected points, since an unset point
// would give a meaningless position.
bool AllSet(const CTrackObject& t) {
    return t.m_ptUpper.isSet() && t.m_ptLower[0].isSet();
}

} // namespace

int32_t SagittalDirectionOfMeanPath(const std::vector<CPointD>& opening) {
    if (opening.empty())
        return 1;
    // Truncation is toward zero, so 12.9 becomes 12 and -0.5 becomes 0.
    auto truncated = [](const CPointD& p) {
        return PointI(static_cast<int32_t>(std::trunc(p.x)), static_cast<int32_t>(std::trunc(p.y)));
    };
    return SagittalDirection(truncated(opening.front()), truncated(opening.back()));
}

// Points are appended to `opening` and `closing`, so the caller passes empty lists. The counts are
// checked before the first point is stored.
bool ReadMeanPaths(const std::string& path, std::vector<CPointD>& opening,
                   std::vector<CPointD>& closing, Qn3dProblem::Reason* reason,
                   std::string* detail) {
    auto fail = [&](Qn3dProblem::Reason r, std::string text = {}) {
        if (reason)
            *reason = r;
        if (detail)
            *detail = std::move(text);
        return false;
    };
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return fail(Qn3dProblem::Reason::Missing);
    try {
        ArchiveReader ar = ArchiveReader::fromFile(path);
        const std::string magic = ar.readString();
        if (magic != "KVC 0.0.0.1")
            return fail(Qn3dProblem::Reason::WrongKind, magic);
        // The four values are not used here, but they must be read in this order to bring the
        // reader to the point counts.
        ar.readString(); // date
        ar.readString(); // comment
        ar.readU8();     // plane
        ar.readDouble(); // scale
        const int32_t nOpen = ar.readI32();
        const int32_t nClose = ar.readI32();
        if (nOpen < 0 || nClose < 0)
            return fail(Qn3dProblem::Reason::Other, "negative point count");
        // A point takes 16 bytes, two doubles. With 3 opening and 2 closing points and 79 bytes
        // left, 79 / 16 = 4 is less than 5, so the file is truncated. The sum is taken in 64 bits
        // because two large counts would overflow 32, and the test keeps a corrupt count from
        // driving the loop.
        if (static_cast<uint64_t>(nOpen) + static_cast<uint64_t>(nClose) > ar.remaining() / 16)
            return fail(Qn3dProblem::Reason::Truncated);
        for (auto [n, list] : {std::pair{nOpen, &opening}, {nClose, &closing}}) {
            for (int32_t i = 0; i < n; ++i) {
                // x is read in its own statement because the order in which function arguments are
                // evaluated is unspecified; two reads inside one call could swap x and y.
                const double x = ar.readDouble();
                list->emplace_back(x, ar.readDouble());
            }
        }
        return true;
    } catch (const ArchiveEndOfFile&) {
        return fail(Qn3dProblem::Reason::Truncated);
    } catch (const ArchiveError& e) {
        return fail(Qn3dProblem::Reason::Other, e.what());
    }
}

// On false the object may be partly filled, for example with m_file and the frontal paths when the
// sagittal comparison file fails, so it should not be drawn or saved.
bool CQn3DData::LoadData(const std::string& path, bool temporary, const std::string& dbDir,
                         int cycleType, Qn3dProblem* problem) {
    auto fail = [&](Qn3dProblem::Kind kind, Qn3dProblem::Reason reason, const std::string& file,
                    std::string detail = {}) {
        if (problem)
            *problem = {kind, reason, file, std::move(detail)};
        return false;
    };
    // A temporary file leaves m_strSavePath untouched; while that is empty, SaveData treats the
    // set as new and draws a number.
    m_bFromDatabase = !temporary;
    if (!temporary)
        m_strSavePath = path;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return fail(Qn3dProblem::Kind::DataFile, Qn3dProblem::Reason::Missing, path);
    try {
        m_file = ReadQn3dFile(path);
    } catch (const ArchiveEndOfFile&) {
        return fail(Qn3dProblem::Kind::DataFile, Qn3dProblem::Reason::Truncated, path);
    } catch (const ArchiveError& e) {
        return fail(Qn3dProblem::Kind::DataFile, Qn3dProblem::Reason::Other, path, e.what());
    }
    const std::string* kvc[2] = {&m_file.frontalComparisonPath, &m_file.sagittalComparisonPath};
    for (int a = 0; a < 2; ++a) {
        Qn3dProblem::Reason reason = Qn3dProblem::Reason::None;
        std::string detail;
        if (!ReadMeanPaths(*kvc[a], m_analysis[a].meanOpening, m_analysis[a].meanClosing, &reason,
                           &detail))
            return fail(Qn3dProblem::Kind::ComparisonFile, reason, *kvc[a], std::move(detail));
    }
    // The whole data set is in memory: a temporary file has served its purpose.
    if (temporary)
        std::filesystem::remove(path, ec);
    // This comes before Prepare, which replaces these values where it finds cycle points and
    // otherwise leaves them standing.
    CentresFromMeanPaths();
    if (!MeanOnly())
        Prepare(cycleType);
    // The look-up comes last because the record's date and comment override those of the file. Its
    // failures are silent: the data set stays usable with the file's own values.
    LookUpRecord(path, dbDir);
    return true;
}

// A NaN rate already fails the first test; isfinite also turns away infinity.
bool CQn3DData::HasFrameRate() const {
    const double rate = m_file.blocks[0].frameRate;
    return rate > 0 && std::isfinite(rate);
}

void CQn3DData::CentresFromMeanPaths() {
    const auto& f = m_analysis[0].meanOpening;
    const auto& s = m_analysis[1].meanOpening;
    if (!f.empty())
        m_dFrontalCentreX = f.front().x;
    if (!s.empty()) {
        m_dSagittalCentreX = s.front().x;
        m_nSagittalDirection = SagittalDirectionOfMeanPath(s);
    }
}

// Works in two passes, because whether there is an actual path at all depends on the cycles of
// both analyses. The first pass copies the analysed records and splits them, the second derives
// flags, phases, bounds and centres.
void CQn3DData::Prepare(int cycleType) {
    std::array<std::vector<CycleSpan>, 2> cycles;
    std::array<std::vector<CorrectedPoint>, 2> points;
    for (int a = 0; a < 2; ++a) {
        Analysis& an = m_analysis[a];
        const Qn3dAnalysisBlock& block = m_file.blocks[a];
        const FrameRange range =
            AnalysedFrameRange(block.startFrame, block.endFrame, block.trackRecords.size());
        an.frameRecords.clear();
        if (!range.isEmpty())
            an.frameRecords.assign(block.trackRecords.begin() + range.begin,
                                   block.trackRecords.begin() + range.end);
        an.framePhases.assign(an.frameRecords.size(), 0);
        an.cyclePoints.clear();
        // The records were copied from the start frame on, so from here frame numbers count from 0
        // within the copy.
        const FrameRange all{0, static_cast<int32_t>(an.frameRecords.size())};
        an.upperRef = FindUpperReference(an.frameRecords, all);
        points[a] = CorrectedLowerPoints(an.frameRecords, all, an.upperRef);
        cycles[a] = SplitCyclesByExtremum(points[a], FindOrigin(points[a]), cycleType, kGroupGap);
    }
    // Without cycles in both analyses there is no actual path (and no marker on it); the
    // mean paths keep the centres taken from them.
    if (cycles[0].empty() || cycles[1].empty()) {
        // Empty records make PlayFrameCount 0, and FramePoint then answers nullopt for any frame.
        // The cycle points were already cleared in the loop above.
        for (Analysis& an : m_analysis) {
            an.frameRecords.clear();
            an.framePhases.clear();
        }
        return;
    }
    for (int a = 0; a < 2; ++a) {
        Analysis& an = m_analysis[a];
        const std::vector<uint16_t>& stored = m_file.blocks[a].cycleFlags;
        an.cycleFlags = stored;
        // Stored flags count only if there is one per cycle found now. With 5 stored and 6 cycles,
        // six flags of 1 replace them; m_file keeps the stored ones, and those are what SaveData
        // writes.
        if (stored.size() != cycles[a].size())
            an.cycleFlags.assign(cycles[a].size(), 1);
        for (const CycleSpan& span : cycles[a]) {
            std::vector<PointI>& cp = an.cyclePoints.emplace_back();
            int32_t turning = -1;
            int32_t deepest = 0;
            // Image y grows downwards, so the largest y is the turning point, and the first of
            // equal ones wins. For y = 10, 40, 40, 20 at frames 5 to 8 it is frame 6: frame 5
            // becomes opening, frames 6 to 8 closing.
            for (const CorrectedPoint& p : PointsInCycle(points[a], span)) {
                cp.push_back(p.pt);
                Widen(an.cycleBounds, p.pt);
                if (turning < 0 || p.pt.y > deepest) {
                    turning = p.frame;
                    deepest = p.pt.y;
                }
            }
            // A cycle without usable points keeps phase 0. Its empty entry stays in cyclePoints,
            // so that indices still match the cycles and their flags.
            if (turning < 0)
                continue;
            for (int32_t f = span.first; f <= span.last; ++f)
                an.framePhases[static_cast<size_t>(f)] = f < turning ? 1 : 2;
        }
        // The centre is the average of the cycles' midpoints between first and last x. Cycles
        // running 100 to 104 and 98 to 102 give 102 and 100, hence 101.
        double sum = 0;
        int n = 0;
        for (const std::vector<PointI>& cp : an.cyclePoints) {
            if (cp.empty())
                continue;
            sum += (cp.front().x + cp.back().x) / 2.0;
            ++n;
        }
        if (n > 0)
            (a == 0 ? m_dFrontalCentreX : m_dSagittalCentreX) = sum / n;
    }
    // The first sagittal cycle: its first point (closed) and its middle one (open).
    const std::vector<PointI>& first = m_analysis[1].cyclePoints.front();
    // With 9 points the middle is index 4. An empty first cycle keeps the direction found from the
    // mean path.
    if (!first.empty())
        m_nSagittalDirection = SagittalDirection(first.front(), first[first.size() / 2]);
}

void CQn3DData::LookUpRecord(const std::string& path, const std::string& dbDir) {
    const std::string number = NumberOfPath(path);
    // The registration number comes out of the file, so it is checked before it serves as a
    // database key.
    if (number.empty() || dbDir.empty() || !IsSafeIdentifier(m_file.regNo))
        return;
    CMovaDB table(dbDir);
    if (table.Open() != kRlOk)
        return;
    if (table.GetMovaData(m_file.regNo, number) == kRlOk) {
        m_file.comment = table.Record().m_strComment;
        m_file.date = table.Record().m_strDate;
    }
    table.Close();
}

bool CQn3DData::SaveData(const std::string& dbDir, const std::string& comment,
                         const std::string& date, Qn3dProblem* problem) {
    auto fail = [&](Qn3dProblem::Kind kind, const std::string& path = {}, std::string detail = {}) {
        if (problem)
            *problem = {kind,
                        detail.empty() ? Qn3dProblem::Reason::None : Qn3dProblem::Reason::Other,
                        path, std::move(detail)};
        return false;
    };
    if (dbDir.empty())
        return fail(Qn3dProblem::Kind::NoDatabase);
    if (!IsSafeIdentifier(m_file.regNo))
        return fail(Qn3dProblem::Kind::NoPatient);
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(LastDelimAdd(dbDir)) / "Mova" / m_file.regNo;
    std::string number = NumberInFolder(m_strSavePath, folder);
    // `fresh` decides three things: whether prepare draws a number, whether the path changes, and
    // whether a failed record removes the file. A file written back to its old path is not
    // removed, as that would lose the data set.
    const bool fresh = number.empty();
    std::string path = m_strSavePath;
    Qn3dFile out = m_file;
    out.comment = comment;
    out.date = date;
    Qn3dProblem::Kind stop = Qn3dProblem::Kind::None;
    std::string stopPath, error;
    // The steps share number, path and error by reference: write and record use what prepare has
    // set.
    RecordSaveSteps steps;
    steps.prepare = [&](CMovaSaveSession& session) {
        if (!fresh)
            return true;
        // Drawn inside the transaction, so no other save takes the same number.
        number = session.NextId(m_file.regNo);
        if (number.empty()) {
            stop = Qn3dProblem::Kind::NoNumber;
            return false;
        }
        std::error_code ec;
        fs::create_directories(folder, ec);
        // The folder itself is tested, because create_directories also returns false when the
        // folder already exists.
        if (!fs::is_directory(folder)) {
            stop = Qn3dProblem::Kind::FileNotWritten;
            stopPath = folder.string();
            error = ec ? ec.message() : "not a folder";
            return false;
        }
        path = (folder / (number + ".qnd")).string();
        return true;
    };
    steps.write = [&] { return WriteQn3dFile(path, out, &error); };
    steps.record = [&] {
        return MovaRecord{out.regNo,    number,      "3",
                          "0000000000", out.date,    out.comment,
                          std::to_string(out.blocks[0].cycleFlags.size())};
    };
    switch (SaveFileWithRecord(dbDir, steps)) {
    case RecordSaveStep::Database:
        return fail(Qn3dProblem::Kind::NoDatabase, dbDir);
    case RecordSaveStep::Prepare:
        return fail(stop, stopPath, error);
    case RecordSaveStep::File:
        return fail(Qn3dProblem::Kind::FileNotWritten, path, error);
    case RecordSaveStep::Record:
        // A new file without its record would be reported by the analysis program.
        if (fresh) {
            std::error_code ec;
            fs::remove(path, ec);
        }
        return fail(Qn3dProblem::Kind::RecordNotSaved, path);
    case RecordSaveStep::Done:
        break;
    }
    // Reached only after Done, so a failed save leaves m_file and the save path as they were.
    m_file = std::move(out);
    m_strSavePath = path;
    return true;
}

// The shorter array sets the count, so that one frame index is valid in both analyses.
int CQn3DData::PlayFrameCount() const {
    if (MeanOnly())
        return 2 * kMeanMarkerSteps;
    return static_cast<int>(
        std::min(m_analysis[0].frameRecords.size(), m_analysis[1].frameRecords.size()));
}

int CQn3DData::PathFrameCount() const {
    if (MeanOnly())
        return static_cast<int>(
            std::min(m_analysis[0].meanOpening.size(), m_analysis[1].meanOpening.size()));
    return PlayFrameCount();
}

// For a first y of 100 and a last of 180 the centre is 140 and the half height 40. ToScene then
// puts the closed position at +40 and the open one at -40. The outputs are untouched on false.
bool CQn3DData::VerticalFrame(double* centre, double* halfHeight) const {
    const auto& f = m_analysis[0].meanOpening;
    if (f.empty())
        return false;
    *centre = (f.front().y + f.back().y) / 2;
    *halfHeight = (f.back().y - f.front().y) / 2;
    return true;
}

namespace {

ScenePoint ToScene(double fx, double fy, double sx, const CQn3DData& d, double c) {
    // Sagittal offsets are converted to frontal pixels. With scales 10 and 5 the factor is 2, so
    // an offset of 15 becomes 30, or -30 when the direction is -1.
    const double fs = d.m_file.blocks[0].scale;
    const double ss = d.m_file.blocks[1].scale;
    // A sagittal analysis without a scale is drawn unscaled rather than at infinity.
    const double factor = ss > 0 && fs > 0 ? fs / ss : 1.0;
    return {fx - d.m_dFrontalCentreX, -(fy - c),
            (sx - d.m_dSagittalCentreX) * factor * d.m_nSagittalDirection};
}

} // namespace

std::optional<ScenePoint> CQn3DData::FramePoint(int i) const {
    double c = 0, h = 0;
    // The vertical centre comes from the mean path here too, so actual and mean paths line up.
    // Height is taken from the frontal analysis alone.
    if (i < 0 || i >= PlayFrameCount() || MeanOnly() || !VerticalFrame(&c, &h))
        return std::nullopt;
    const CTrackObject& f = m_analysis[0].frameRecords[static_cast<size_t>(i)];
    const CTrackObject& s = m_analysis[1].frameRecords[static_cast<size_t>(i)];
    if (!AllSet(f) || !AllSet(s))
        return std::nullopt;
    const PointI fp = CorrectedLowerPoint(f, m_analysis[0].upperRef);
    const PointI sp = CorrectedLowerPoint(s, m_analysis[1].upperRef);
    return ToScene(fp.x, fp.y, sp.x, *this, c);
}

// `i` must lie inside both lists of the chosen phase; it is not checked here. With an empty
// frontal opening path the vertical centre stays 0.
ScenePoint CQn3DData::MeanPoint(int i, bool closing) const {
    double c = 0, h = 0;
    VerticalFrame(&c, &h);
    const auto& f = closing ? m_analysis[0].meanClosing : m_analysis[0].meanOpening;
    const auto& s = closing ? m_analysis[1].meanClosing : m_analysis[1].meanOpening;
    const CPointD& fp = f[static_cast<size_t>(i)];
    return ToScene(fp.x, fp.y, s[static_cast<size_t>(i)].x, *this, c);
}

std::optional<ScenePoint> CQn3DData::MarkerPoint(int frame) const {
    if (frame < 0 || frame >= PathFrameCount())
        return std::nullopt;
    if (!MeanOnly())
        return FramePoint(frame);
    // Frames 0 to 11 run along the opening path and 12 to 23 along the closing one. Frame 14 gives
    // 14 % 12 = 2, hence closing point 20; frame 11 needs point 110.
    const bool closing = frame >= kMeanMarkerSteps;
    const size_t index = static_cast<size_t>((frame % kMeanMarkerSteps) * kMeanMarkerStride);
    const auto& f = closing ? m_analysis[0].meanClosing : m_analysis[0].meanOpening;
    const auto& s = closing ? m_analysis[1].meanClosing : m_analysis[1].meanOpening;
    // Mean paths shorter than the marker's positions show no marker there.
    if (index >= f.size() || index >= s.size())
        return std::nullopt;
    return MeanPoint(static_cast<int>(index), closing);
}
