#include "horz_values.h"

#include "kvt/appcore/strings.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// A value as the lists and their CSV show it; a value that is not a number is shown as
// missing, never as "inf" or "nan".
std::string Number(double v) {
    if (!std::isfinite(v))
        return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%0.02f", v);
    return buf;
}

void SetCell(std::vector<CycleValueRow>& rows, std::size_t row, std::size_t col, std::string text) {
    if (row >= rows.size())
        return;
    if (rows[row].cells.size() <= col)
        rows[row].cells.resize(col + 1);
    rows[row].cells[col] = std::move(text);
}

void SetValues(std::vector<CycleValueRow>& rows, std::size_t row, const std::string& c1,
               const std::string& c2, const std::string& c3, const std::string& c4) {
    SetCell(rows, row, 1, c1);
    SetCell(rows, row, 2, c2);
    SetCell(rows, row, 3, c3);
    SetCell(rows, row, 4, c4);
}

void ShowNone(std::vector<CycleValueRow>& rows) {
    const std::string none(cycle_value_text::kNone);
    for (std::size_t row = 0; row < rows.size(); ++row)
        SetValues(rows, row, none, none, none, none);
}

// Valid for the horizontal means: any flag but 0.
bool Joins(const HorzData& doc, std::size_t c) {
    return c < doc.cycleValid.size() && doc.cycleValid[c] != 0;
}

void FillLevels(const HorzData& doc, const std::vector<std::vector<CPointD>>& lists,
                std::size_t firstRow, std::size_t rowCount, std::vector<CycleValueRow>& rows) {
    const std::string none(cycle_value_text::kNone);
    const std::size_t n = static_cast<std::size_t>(doc.cycleCount);
    const std::vector<CPointD>& mean = lists[n];
    for (std::size_t i = 0; i < rowCount; ++i) {
        if (i >= mean.size()) {
            SetValues(rows, firstRow + i, none, none, none, none);
            continue;
        }
        const CPointD& h = mean[i];
        const std::optional<CPointD> sd = CycleDeviation(doc, lists, i, h);
        SetValues(rows, firstRow + i, Number(h.x), sd ? Number(sd->x) : none, Number(h.y),
                  sd ? Number(sd->y) : none);
    }
}

} // namespace

CycleValueTables MakeHorzValueTables(CycleValueMode mode) {
    CycleValueTables t;
    t.mode = mode;
    const int rows = mode == CycleValueMode::Path ? kPathLevelPoints : 22;
    for (int i = 0; i < rows; ++i)
        t.levels.push_back({{std::to_string(i), "", "", "", ""}, 0});
    return t;
}

bool RefreshHorzPathValues(const HorzData& doc, CycleValueTables& tables) {
    if (doc.cycleCount <= 0)
        return false;
    const std::size_t n = static_cast<std::size_t>(doc.cycleCount);
    if (doc.validCycleCount <= 0 || doc.pathLevels.size() <= n || doc.pathLevels[n].empty()) {
        ShowNone(tables.levels);
        return false;
    }
    FillLevels(doc, doc.pathLevels, 0, kPathLevelPoints, tables.levels);
    return true;
}

void RefreshHorzVelocityValues(const HorzData& doc, CycleValueTables& tables) {
    const std::size_t n = static_cast<std::size_t>(std::max(doc.cycleCount, 0));
    if (doc.cycleCount <= 0)
        return;
    if (doc.validCycleCount <= 0 || doc.openingVelocityLevels.size() <= n ||
        doc.closingVelocityLevels.size() <= n) {
        ShowNone(tables.levels);
    } else {
        FillLevels(doc, doc.openingVelocityLevels, 0, kVelocityLevelPoints, tables.levels);
        FillLevels(doc, doc.closingVelocityLevels, kVelocityLevelPoints, kVelocityLevelPoints,
                   tables.levels);
    }

    // A row per cycle and the mean: made anew whenever the cycle count differs.
    auto& rows = tables.cycles;
    if (rows.size() != n + 1) {
        rows.clear();
        for (std::size_t c = 0; c < n; ++c)
            rows.push_back({{std::to_string(c + 1), "", ""}, 0});
        rows.push_back({{LoadResourceString(cycle_value_text::kMean), "", ""}, 0});
    }
    const std::string none(cycle_value_text::kNone);
    const double frameTime = doc.sagittalFrameRate > 0 ? 1.0 / doc.sagittalFrameRate : 0;
    double timeSum = 0, speedSum = 0;
    int valid = 0, withSpeed = 0;
    for (std::size_t c = 0; c < n && c < rows.size(); ++c) {
        if (!Joins(doc, c)) {
            SetCell(rows, c, 1, none);
            SetCell(rows, c, 2, none);
            rows[c].itemData = -1;
            continue;
        }
        rows[c].itemData = 0;
        const double t =
            (c < doc.rawPoints.size() ? static_cast<double>(doc.rawPoints[c].size()) : 0) *
            frameTime;
        SetCell(rows, c, 1, Number(t));
        timeSum += t;
        ++valid;
        double sum = 0;
        std::size_t samples = 0;
        for (const auto* lists : {&doc.openingVelocity, &doc.closingVelocity}) {
            if (c >= lists->size())
                continue;
            for (const CPointD& p : (*lists)[c])
                sum += p.x;
            samples += (*lists)[c].size();
        }
        if (samples == 0) {
            SetCell(rows, c, 2, none);
            continue;
        }
        const double speed = sum / static_cast<double>(samples);
        SetCell(rows, c, 2, Number(speed));
        speedSum += speed;
        ++withSpeed;
    }
    SetCell(rows, n, 1, valid > 0 ? Number(timeSum / valid) : none);
    SetCell(rows, n, 2, withSpeed > 0 ? Number(speedSum / withSpeed) : none);
}
