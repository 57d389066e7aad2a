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

constexpr int kPathRows = 21;
constexpr int kVelocityRows = 22;
constexpr int kSampleStride = 12; // every 12th of the 121 resampled points is one level

// A value as the lists and their CSV show it; a value that is not a number is shown as
// missing, never as "inf" or "nan".
std::string Number(double v) {
    if (!std::isfinite(v))
        return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%0.02f", v);
    return buf;
}

std::string Index(int v) {
    return std::to_string(v);
}

void SetCell(std::vector<CycleValueRow>& rows, std::size_t row, std::size_t col, std::string text) {
    if (row >= rows.size())
        return; // the list has no such row
    if (rows[row].cells.size() <= col)
        rows[row].cells.resize(col + 1);
    rows[row].cells[col] = std::move(text);
}

void SetValueColumns(std::vector<CycleValueRow>& rows, std::size_t row, const std::string& c1,
                     const std::string& c2, const std::string& c3, const std::string& c4) {
    SetCell(rows, row, 1, c1);
    SetCell(rows, row, 2, c2);
    SetCell(rows, row, 3, c3);
    SetCell(rows, row, 4, c4);
}

void ShowNone(std::vector<CycleValueRow>& rows) {
    const std::string none(cycle_value_text::kNone);
    for (std::size_t row = 0; row < rows.size(); ++row)
        SetValueColumns(rows, row, none, none, none, none);
}

bool IsValid(const CAnalysisResults& r, std::size_t c) {
    return c < r.m_arrCycleEnabled.size() && r.m_arrCycleEnabled[c] == 1;
}

const CPointD& AtLevel(const std::vector<CPointD>& list, std::size_t i) {
    return list[std::min(i, list.size() - 1)];
}

// The first point whose y is not above `level`, scanning from the start (opening half) or from
// the end (closing half): a point on the level is taken; one below it unless its x or y is 0,
// in which case the point scanned before it; when all lie above, the last point scanned.
template <typename It> CPointD FindLevelPoint(It begin, It end, double level) {
    CPointD previous(0, 0);
    for (It it = begin; it != end; ++it) {
        if (it->y == level)
            return *it;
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
    for (std::size_t c = 0; c < n && c < lists.size(); ++c) {
        if (!IsValid(r, c) || lists[c].empty())
            continue;
        const CPointD& q = AtLevel(lists[c], i);
        const double dx = (q.x - ref.x) - mean.x;
        const double dy = (q.y - ref.y) - mean.y;
        sx += dx * dx;
        sy += dy * dy;
        ++m;
    }
    if (m == 0)
        return std::nullopt;
    return CPointD(std::sqrt(sx / m), std::sqrt(sy / m));
}

void FillVelocityLevels(const CAnalysisResults& r, const std::vector<std::vector<CPointD>>& lists,
                        std::size_t firstRow, std::vector<CycleValueRow>& rows) {
    const std::size_t n = static_cast<std::size_t>(r.m_nCycleCount);
    const std::string none(cycle_value_text::kNone);
    const std::vector<CPointD>* mean = n < lists.size() ? &lists[n] : nullptr;
    for (std::size_t level = 0; level < CycleSdValues::kLevels; ++level) {
        const std::size_t row = firstRow + level;
        if (!mean || mean->empty()) {
            SetValueColumns(rows, row, none, none, none, none);
            continue;
        }
        const CPointD h = AtLevel(*mean, level * kSampleStride);
        const std::optional<CPointD> sd = Deviation(r, lists, level * kSampleStride, {0, 0}, h);
        SetValueColumns(rows, row, Number(h.x), sd ? Number(sd->x) : none, Number(h.y),
                        sd ? Number(sd->y) : none);
    }
}

void FillCycleRows(const CycleValueInput& in, std::vector<CycleValueRow>& rows) {
    const CAnalysisResults& r = in.results;
    const std::size_t n = static_cast<std::size_t>(std::max(r.m_nCycleCount, 0));
    // One row per cycle and the mean row: rebuilt whenever the cycle count changed (a new
    // tracking run), kept otherwise.
    if (rows.size() != n + 1) {
        rows.clear();
        for (std::size_t c = 0; c < n; ++c)
            rows.push_back({{Index(static_cast<int>(c + 1)), "", ""}, 0});
        rows.push_back({{LoadResourceString(cycle_value_text::kMean), "", ""}, 0});
    }
    const std::string none(cycle_value_text::kNone);
    // Without a known frame rate a duration is unknown, not zero.
    const bool hasRate = in.frameRate > 0 && std::isfinite(in.frameRate);
    const double frameTime = hasRate ? 1.0 / in.frameRate : 0;
    double timeSum = 0, speedSum = 0;
    int valid = 0, withSpeed = 0;
    for (std::size_t c = 0; c < n && c < rows.size(); ++c) {
        if (!IsValid(r, c)) {
            SetCell(rows, c, 1, none);
            SetCell(rows, c, 2, none);
            rows[c].itemData = -1;
            continue;
        }
        const double points = c < r.m_pCyclePoints.size() ? r.m_pCyclePoints[c].size() : 0;
        const double t = points * frameTime;
        double sum = 0;
        std::size_t samples = 0;
        for (const auto* lists : {&r.m_pVelOpen, &r.m_pVelClose}) {
            if (c >= lists->size())
                continue;
            for (const CPointD& p : (*lists)[c])
                sum += p.x;
            samples += (*lists)[c].size();
        }
        SetCell(rows, c, 1, hasRate ? Number(t) : none);
        rows[c].itemData = 0;
        timeSum += t;
        ++valid;
        if (samples == 0) {
            SetCell(rows, c, 2, none); // no speeds without calibration
            continue;
        }
        const double speed = sum / static_cast<double>(samples);
        SetCell(rows, c, 2, Number(speed));
        speedSum += speed;
        ++withSpeed;
    }
    SetCell(rows, n, 1, hasRate && valid > 0 ? Number(timeSum / valid) : none);
    SetCell(rows, n, 2, withSpeed > 0 ? Number(speedSum / withSpeed) : none);
}

} // namespace

CycleSdValues::CycleSdValues() {
    for (auto* a : {&m_ptMeanOpen, &m_ptMeanClose, &m_ptSDOpen, &m_ptSDClose})
        a->fill(CPointD(-10000, -10000));
}

CycleValueTables MakeCycleValueTables(CycleValueMode mode) {
    CycleValueTables t;
    t.mode = mode;
    const int rows = mode == CycleValueMode::Path ? kPathRows : kVelocityRows;
    for (int i = 0; i < rows; ++i)
        t.levels.push_back({{Index(i), "", "", "", ""}, 0});
    return t;
}

bool RefreshPathValues(const CycleValueInput& in, CycleValueTables& tables, CycleSdValues& sd) {
    const CAnalysisResults& r = in.results;
    const double f = 2 * in.pixelsPerMM; // doubled pixels per millimetre
    if (r.m_nCycleCount <= 0 || f == 0)
        return false;
    const std::size_t n = static_cast<std::size_t>(r.m_nCycleCount);
    auto& rows = tables.levels;
    if (r.m_nEnabledCycles < 1 || n >= r.m_pPathOpen.size() || r.m_pPathOpen[n].empty() ||
        n >= r.m_pPathClose.size()) {
        ShowNone(rows);
        return false;
    }
    const std::vector<CPointD>& meanOpen = r.m_pPathOpen[n];
    const std::vector<CPointD>& meanClose = r.m_pPathClose[n];
    const CPointD ref = meanOpen.front();
    const double step = (meanOpen.back().y - ref.y) / 10;
    sd.m_ptRef = ref;

    for (int k = 0; k < CycleSdValues::kLevels; ++k) {
        const CPointD p = FindLevelPoint(meanOpen.begin(), meanOpen.end(), ref.y + k * step);
        sd.m_ptMeanOpen[k] = CPointD(p.x - ref.x, p.y - ref.y);
        SetCell(rows, k, 1, Number(sd.m_ptMeanOpen[k].x / f));
        SetCell(rows, k, 3, Number(sd.m_ptMeanOpen[k].y / f));
    }
    for (int k = CycleSdValues::kLevels - 1; k >= 0; --k) {
        const CPointD p = FindLevelPoint(meanClose.rbegin(), meanClose.rend(), ref.y + k * step);
        sd.m_ptMeanClose[k] = CPointD(p.x - ref.x, p.y - ref.y);
        SetCell(rows, 20 - k, 1, Number(sd.m_ptMeanClose[k].x / f));
        SetCell(rows, 20 - k, 3, Number(sd.m_ptMeanClose[k].y / f));
    }
    const std::string none(cycle_value_text::kNone);
    for (int k = 0; k < CycleSdValues::kLevels; ++k) {
        const auto dev = Deviation(r, r.m_pPathOpen, k * kSampleStride, ref, sd.m_ptMeanOpen[k]);
        sd.m_ptSDOpen[k] = dev.value_or(CPointD(0, 0));
        SetCell(rows, k, 2, dev ? Number(dev->x / f) : none);
        SetCell(rows, k, 4, dev ? Number(dev->y / f) : none);
    }
    for (int i = 0; i <= 120; i += kSampleStride) {
        const int k = 10 - i / kSampleStride;
        const auto dev = Deviation(r, r.m_pPathClose, i, ref, sd.m_ptMeanClose[k]);
        sd.m_ptSDClose[k] = dev.value_or(CPointD(0, 0));
        SetCell(rows, 20 - k, 2, dev ? Number(dev->x / f) : none);
        SetCell(rows, 20 - k, 4, dev ? Number(dev->y / f) : none);
    }
    return true;
}

void RefreshVelocityValues(const CycleValueInput& in, CycleValueTables& tables) {
    const CAnalysisResults& r = in.results;
    // Without a valid cycle (also without any cycle) every value reads "-", the mean row too.
    if (r.m_nEnabledCycles < 1) {
        ShowNone(tables.levels);
    } else {
        FillVelocityLevels(r, r.m_pVelOpenMean, 0, tables.levels);
        FillVelocityLevels(r, r.m_pVelCloseMean, CycleSdValues::kLevels, tables.levels);
    }
    FillCycleRows(in, tables.cycles);
}

std::string FormatCycleValuesCsv(const CycleValueTables& tables) {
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
    const std::string text = FormatCycleValuesCsv(tables);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
    return writeFileAtomically(path, bytes, error);
}

std::string CycleValuesCsvDefaultName(std::string_view planeName, CycleValueMode mode) {
    return std::string(planeName) + " " +
           LoadResourceString(mode == CycleValueMode::Path ? cycle_value_text::kPathData
                                                           : cycle_value_text::kVelocityData);
}
