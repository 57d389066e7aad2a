/*
 * Turns the cycle curves of an analysis into the text rows of the value lists and into their CSV.
 * Path refreshes read the mean halves stored at index m_nCycleCount, pick points at eleven depth
 * levels, and add the spread of the valid cycles around them, in mm for the cells and in doubled
 * pixels for the drawn values. Velocity refreshes sample the mean speed curves by index and also
 * fill the per-cycle list. The tables must be made for their mode first, because setting a cell
 * never adds a row. The CSV only joins the cell texts, so it exports whatever the last refresh
 * left.
 */
#include "cycle_values.h"

#include "common/archive.h"
#include "kvt/appcore/strings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

namespace {

// Two halves of 11 levels that share the deepest row: 11 + 11 - 1.
constexpr int kPathRows = 21;
// Here the halves share no row, so the deepest level appears once in each: 2 * 11.
constexpr int kVelocityRows = 22;
constexpr int kSampleStride = 12; // every 12th of the 121 resampled points is one level

// Only the flag value 1 counts as valid; a cycle beyond the end of the flag list is invalid.
bool IsValid(const CAnalysisResults& r, std::size_t c) {
    return c < r.m_arrCycleEnabled.size() && r.m_arrCycleEnabled[c] == 1;
}

// The list must not be empty, or size() - 1 wraps around. Resampled lists can be shorter than 121
// points, so a high index falls back to the last one: index 120 in a list of 100 points reads
// point 99.
const CPointD& AtLevel(const std::vector<CPointD>& list, std::size_t i) {
    return list[std::min(i, list.size() - 1)];
}

// The first point whose y is not above `level`, scanning from the start (opening half) or from
// the end (closing half): a point on the level is taken; one below it unless its x or y is 0,
// in which case the point scanned before it; when all lie above, the last point scanned.
template <typename It> CPointD FindLevelPoint(It begin, It end, double level) {
    // Stays (0, 0) until a point has been passed, so that is the result for an empty range or when
    // the very first point is beyond the level with a zero coordinate.
    CPointD previous(0, 0);
    for (It it = begin; it != end; ++it) {
        if (it->y == level)
            return *it;
        // No interpolation takes place: with level 30 and y values 10, 28, 33 the point at 33 is
        // returned. The scan relies on y growing along the iterators, which is why the closing
        // half is passed reversed.
        if (it->y > level)
            return it->x == 0 || it->y == 0 ? previous : *it;
        previous = *it;
    }
    return previous;
}

// Standard deviation of the valid cycles' points at index i against `mean`, each point taken
// relative to `ref`; nullopt when no cycle contributes.
std::optional<CPointD> Deviation(const CAnalysisResults& r,
                                 const std::vector<std::vector<CPointD>>& lists, std::size_t i,
                                 const CPointD& ref, const CPointD& mean) {
    double sx = 0, sy = 0;
    int m = 0;
    const std::size_t n = static_cast<std::size_t>(r.m_nCycleCount);
    // Stopping before n keeps the mean cycle, stored at index n of the same lists, out of its own
    // deviation.
    for (std::size_t c = 0; c < n && c < lists.size(); ++c) {
        if (!IsValid(r, c) || lists[c].empty())
            continue;
        const CPointD& q = AtLevel(lists[c], i);
        // `mean` must already be relative to `ref`, just as the point is made here; callers with
        // absolute means pass (0, 0) as `ref`.
        const double dx = (q.x - ref.x) - mean.x;
        const double dy = (q.y - ref.y) - mean.y;
        sx += dx * dx;
        sy += dy * dy;
        ++m;
    }
    if (m == 0)
        return std::nullopt;
    // Divides by m, not m - 1: two cycles lying 3 and -3 from the mean give sqrt(18 / 2) = 3, and
    // a single cycle at the mean gives 0.
    return CPointD(std::sqrt(sx / m), std::sqrt(sy / m));
}

void FillVelocityLevels(const CAnalysisResults& r, const std::vector<std::vector<CPointD>>& lists,
                        std::size_t firstRow, std::vector<CycleValueRow>& rows) {
    const std::size_t n = static_cast<std::size_t>(r.m_nCycleCount);
    const std::string none(cycle_value_text::kNone);
    // The mean curve sits right after the n cycles; a list without that entry gives "-" in all
    // eleven rows.
    const std::vector<CPointD>* mean = n < lists.size() ? &lists[n] : nullptr;
    for (std::size_t level = 0; level < CycleSdValues::kLevels; ++level) {
        const std::size_t row = firstRow + level;
        if (!mean || mean->empty()) {
            SetCycleValueColumns(rows, row, none, none, none, none);
            continue;
        }
        // Level 10 reads index 120, the last resampled point. The curve is already in mm/s and mm,
        // so nothing is scaled here.
        const CPointD h = AtLevel(*mean, level * kSampleStride);
        const std::optional<CPointD> sd = Deviation(r, lists, level * kSampleStride, {0, 0}, h);
        SetCycleValueColumns(rows, row, CycleValueNumber(h.x), sd ? CycleValueNumber(sd->x) : none,
                             CycleValueNumber(h.y), sd ? CycleValueNumber(sd->y) : none);
    }
}

} // namespace

std::string CycleValueNumber(double v) {
    if (!std::isfinite(v))
        return std::string(cycle_value_text::kNone);
    // Longer texts are cut to fit the buffer, since snprintf writes no more than its size.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%0.02f", v);
    return buf;
}

void SetCycleValueCell(std::vector<CycleValueRow>& rows, std::size_t row, std::size_t col,
                       std::string text) {
    if (row >= rows.size())
        return; // the list has no such row
    if (rows[row].cells.size() <= col)
        rows[row].cells.resize(col + 1);
    // Any columns skipped by the resize stay empty strings.
    rows[row].cells[col] = std::move(text);
}

// Column 0 is left alone because it holds the row's label.
void SetCycleValueColumns(std::vector<CycleValueRow>& rows, std::size_t row, const std::string& c1,
                          const std::string& c2, const std::string& c3, const std::string& c4) {
    SetCycleValueCell(rows, row, 1, c1);
    SetCycleValueCell(rows, row, 2, c2);
    SetCycleValueCell(rows, row, 3, c3);
    SetCycleValueCell(rows, row, 4, c4);
}

void ShowNoCycleValues(std::vector<CycleValueRow>& rows) {
    const std::string none(cycle_value_text::kNone);
    for (std::size_t row = 0; row < rows.size(); ++row)
        SetCycleValueColumns(rows, row, none, none, none, none);
}

CycleValueTables MakeValueTables(CycleValueMode mode, int levelRows) {
    CycleValueTables t;
    t.mode = mode;
    for (int i = 0; i < levelRows; ++i)
        t.levels.push_back({{std::to_string(i), "", "", "", ""}, 0});
    return t;
}

void FillCycleTimeRows(const CycleTimeSource& in, std::vector<CycleValueRow>& rows) {
    const std::size_t n = in.count;
    // One row per cycle and the mean row: rebuilt whenever the cycle count changed (a new
    // tracking run), kept otherwise.
    if (rows.size() != n + 1) {
        // Clearing also drops the item data, so no red mark survives from a cycle of the previous
        // run.
        rows.clear();
        for (std::size_t c = 0; c < n; ++c)
            rows.push_back({{std::to_string(c + 1), "", ""}, 0});
        rows.push_back({{LoadResourceString(cycle_value_text::kMean), "", ""}, 0});
    }
    const std::string none(cycle_value_text::kNone);
    double timeSum = 0, speedSum = 0;
    int valid = 0, withSpeed = 0;
    for (std::size_t c = 0; c < n && c < rows.size(); ++c) {
        if (!in.valid(c)) {
            SetCycleValueCell(rows, c, 1, none);
            SetCycleValueCell(rows, c, 2, none);
            // Rows are reused between refreshes, so both branches must set the item data: a cycle
            // that becomes valid again goes back to 0 below.
            rows[c].itemData = -1;
            continue;
        }
        // For example, 45 frames of 1/30 s each give 1.50.
        const double t = in.frames(c) * in.frameTime;
        double sum = 0;
        std::size_t samples = 0;
        // Both halves go into one sum, so each sample weighs the same: opening speeds 10 and 20
        // with a closing speed of 30 give 60 / 3 = 20.
        for (const auto* lists : {in.opening, in.closing}) {
            if (!lists || c >= lists->size())
                continue;
            for (const CPointD& p : (*lists)[c])
                sum += p.x;
            samples += (*lists)[c].size();
        }
        SetCycleValueCell(rows, c, 1, in.durationKnown ? CycleValueNumber(t) : none);
        rows[c].itemData = 0;
        // Added before the speed check: a cycle without speeds still counts towards the mean
        // duration but not the mean speed, hence the two counters.
        timeSum += t;
        ++valid;
        if (samples == 0) {
            SetCycleValueCell(rows, c, 2, none); // no speeds without calibration
            continue;
        }
        const double speed = sum / static_cast<double>(samples);
        SetCycleValueCell(rows, c, 2, CycleValueNumber(speed));
        speedSum += speed;
        ++withSpeed;
    }
    // Row n is the mean row. It averages the per-cycle values, so a long cycle weighs no more than
    // a short one.
    SetCycleValueCell(rows, n, 1,
                      in.durationKnown && valid > 0 ? CycleValueNumber(timeSum / valid) : none);
    SetCycleValueCell(rows, n, 2, withSpeed > 0 ? CycleValueNumber(speedSum / withSpeed) : none);
}

CycleSdValues::CycleSdValues() {
    for (auto* a : {&m_ptMeanOpen, &m_ptMeanClose, &m_ptSDOpen, &m_ptSDClose})
        a->fill(CPointD(-10000, -10000));
}

CycleValueTables MakeCycleValueTables(CycleValueMode mode) {
    return MakeValueTables(mode, mode == CycleValueMode::Path ? kPathRows : kVelocityRows);
}

bool RefreshPathValues(const CycleValueInput& in, CycleValueTables& tables, CycleSdValues& sd) {
    const CAnalysisResults& r = in.results;
    const double f = 2 * in.pixelsPerMM; // doubled pixels per millimetre
    // Returns before touching anything, so the cells keep the texts they had.
    if (r.m_nCycleCount <= 0 || f == 0)
        return false;
    const std::size_t n = static_cast<std::size_t>(r.m_nCycleCount);
    auto& rows = tables.levels;
    // Index n must exist in both lists, as the mean halves are read from there; `sd` keeps its
    // earlier values on this way out.
    if (r.m_nEnabledCycles < 1 || n >= r.m_pPathOpen.size() || r.m_pPathOpen[n].empty() ||
        n >= r.m_pPathClose.size()) {
        ShowNoCycleValues(rows);
        return false;
    }
    const std::vector<CPointD>& meanOpen = r.m_pPathOpen[n];
    const std::vector<CPointD>& meanClose = r.m_pPathClose[n];
    const CPointD ref = meanOpen.front();
    // Ten equal steps from the closed position to the deepest point: y from 200 to 500 gives a
    // step of 30, so level 3 looks for y = 290.
    const double step = (meanOpen.back().y - ref.y) / 10;
    sd.m_ptRef = ref;

    for (int k = 0; k < CycleSdValues::kLevels; ++k) {
        const CPointD p = FindLevelPoint(meanOpen.begin(), meanOpen.end(), ref.y + k * step);
        sd.m_ptMeanOpen[k] = CPointD(p.x - ref.x, p.y - ref.y);
        // The cells are in mm while `sd` keeps doubled pixels: at 20 pixels per mm f is 40, and an
        // offset of 100 shows as 2.50.
        SetCycleValueCell(rows, k, 1, CycleValueNumber(sd.m_ptMeanOpen[k].x / f));
        SetCycleValueCell(rows, k, 3, CycleValueNumber(sd.m_ptMeanOpen[k].y / f));
    }
    for (int k = CycleSdValues::kLevels - 1; k >= 0; --k) {
        const CPointD p = FindLevelPoint(meanClose.rbegin(), meanClose.rend(), ref.y + k * step);
        sd.m_ptMeanClose[k] = CPointD(p.x - ref.x, p.y - ref.y);
        // Level 10 goes to row 10 and level 0 to row 20. Row 10 was also written by the opening
        // half, so the closing values are the ones that remain there.
        SetCycleValueCell(rows, 20 - k, 1, CycleValueNumber(sd.m_ptMeanClose[k].x / f));
        SetCycleValueCell(rows, 20 - k, 3, CycleValueNumber(sd.m_ptMeanClose[k].y / f));
    }
    const std::string none(cycle_value_text::kNone);
    for (int k = 0; k < CycleSdValues::kLevels; ++k) {
        const auto dev = Deviation(r, r.m_pPathOpen, k * kSampleStride, ref, sd.m_ptMeanOpen[k]);
        // The drawn value becomes 0 when no cycle contributes, while the cell shows "-".
        sd.m_ptSDOpen[k] = dev.value_or(CPointD(0, 0));
        SetCycleValueCell(rows, k, 2, dev ? CycleValueNumber(dev->x / f) : none);
        SetCycleValueCell(rows, k, 4, dev ? CycleValueNumber(dev->y / f) : none);
    }
    for (int i = 0; i <= 120; i += kSampleStride) {
        // Closing lists run from the deepest point back to the closed one, so the index counts
        // against the level: i = 0 is level 10 in row 10, i = 24 is level 8 in row 12, i = 120 is
        // level 0 in row 20.
        const int k = 10 - i / kSampleStride;
        const auto dev = Deviation(r, r.m_pPathClose, i, ref, sd.m_ptMeanClose[k]);
        sd.m_ptSDClose[k] = dev.value_or(CPointD(0, 0));
        SetCycleValueCell(rows, 20 - k, 2, dev ? CycleValueNumber(dev->x / f) : none);
        SetCycleValueCell(rows, 20 - k, 4, dev ? CycleValueNumber(dev->y / f) : none);
    }
    return true;
}

void RefreshVelocityValues(const CycleValueInput& in, CycleValueTables& tables) {
    const CAnalysisResults& r = in.results;
    // Without a valid cycle (also without any cycle) every value reads "-", the mean row too.
    if (r.m_nEnabledCycles < 1) {
        ShowNoCycleValues(tables.levels);
    } else {
        FillVelocityLevels(r, r.m_pVelOpenMean, 0, tables.levels);
        // The closing curve starts at row 11, directly below the eleven opening rows.
        FillVelocityLevels(r, r.m_pVelCloseMean, CycleSdValues::kLevels, tables.levels);
    }
    // Without a known frame rate a duration is unknown, not zero.
    const bool hasRate = in.frameRate > 0 && std::isfinite(in.frameRate);
    CycleTimeSource times;
    // A negative count is raised to 0 first, because the cast would turn it into a huge number of
    // rows.
    times.count = static_cast<std::size_t>(std::max(r.m_nCycleCount, 0));
    times.valid = [&](std::size_t c) { return IsValid(r, c); };
    // Each tracked point counts as one frame; a cycle without a point list has a duration of 0.
    times.frames = [&](std::size_t c) {
        return c < r.m_pCyclePoints.size() ? static_cast<double>(r.m_pCyclePoints[c].size()) : 0;
    };
    times.frameTime = hasRate ? 1.0 / in.frameRate : 0;
    times.durationKnown = hasRate;
    // The source only borrows these lists and the lambdas refer to `r`, so `times` must not
    // outlive this call.
    times.opening = &r.m_pVelOpen;
    times.closing = &r.m_pVelClose;
    FillCycleTimeRows(times, tables.cycles);
}

std::string FormatCycleValuesCsv(const CycleValueTables& tables) {
    // A row short of cells yields empty fields, which keeps the number of commas the same on each
    // line.
    auto cell = [](const CycleValueRow& row, std::size_t col) -> std::string {
        return col < row.cells.size() ? row.cells[col] : std::string();
    };
    auto line = [&](const CycleValueRow& row, std::size_t cols) {
        std::string s;
        for (std::size_t c = 0; c < cols; ++c) {
            if (c)
                s += ',';
            s += cell(row, c);
        }
        s += "\r\n";
        return s;
    };
    std::string out;
    // Path mode has no per-cycle list, so its text ends after the level rows.
    if (tables.mode == CycleValueMode::Path) {
        out += "#,MX,SDX,MY,SDY\r\n";
        for (const CycleValueRow& row : tables.levels)
            out += line(row, 5);
        return out;
    }
    out += "#,";
    out += LoadResourceString(cycle_value_text::kSpeed);
    out += ",SD,";
    out += LoadResourceString(cycle_value_text::kDistance);
    out += ",SD\r\n";
    for (const CycleValueRow& row : tables.levels)
        out += line(row, 5);
    // The last level row already ended its line, so these give three blank lines before the cycle
    // section.
    out += "\r\n\r\n\r\n";
    out += LoadResourceString(cycle_value_text::kCycleTimesHeading);
    out += "\r\n";
    out += LoadResourceString(cycle_value_text::kCycleTimesColumns);
    out += "\r\n";
    for (const CycleValueRow& row : tables.cycles)
        out += line(row, 3);
    return out;
}

bool WriteCycleValuesCsv(const std::filesystem::path& path, const CycleValueTables& tables,
                         std::string* error) {
    // Kept in a local because the byte view below points into it until the write returns.
    const std::string text = FormatCycleValuesCsv(tables);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
    return writeFileAtomically(path, bytes, error);
}

std::string CycleValuesCsvDefaultName(std::string_view planeName, CycleValueMode mode) {
    // No file extension is appended here.
    return std::string(planeName) + " " +
           LoadResourceString(mode == CycleValueMode::Path ? cycle_value_text::kPathData
                                                           : cycle_value_text::kVelocityData);
}
