/*
 * Turns a horizontal document's stored level points into the text cells of the value tables. In
 * each level array the lists before index cycleCount belong to the cycles and feed the deviations,
 * and the list at that index is the mean. Both refresh functions check that this mean slot exists
 * before FillLevels indexes it. The velocity refresh goes on to the cycle rows even when there is
 * no mean to show.
 */
#include "horz_values.h"

#include <algorithm>
#include <optional>

namespace {

// Valid for the horizontal means: any flag but 0.
bool Joins(const HorzData& doc, std::size_t c) {
    return c < doc.cycleValid.size() && doc.cycleValid[c] != 0;
}

// Needs lists.size() > cycleCount. Rows past the end of a short mean list get the dash in all four
// columns, so no old text stays behind.
void FillLevels(const HorzData& doc, const std::vector<std::vector<CPointD>>& lists,
                std::size_t firstRow, std::size_t rowCount, std::vector<CycleValueRow>& rows) {
    const std::string none(cycle_value_text::kNone);
    const std::size_t n = static_cast<std::size_t>(doc.cycleCount);
    const std::vector<CPointD>& mean = lists[n];
    for (std::size_t i = 0; i < rowCount; ++i) {
        if (i >= mean.size()) {
            SetCycleValueColumns(rows, firstRow + i, none, none, none, none);
            continue;
        }
        const CPointD& h = mean[i];
        // Without a deviation only its two columns show the dash; the mean values are still
        // written.
        const std::optional<CPointD> sd = CycleDeviation(doc, lists, i, h);
        SetCycleValueColumns(rows, firstRow + i, CycleValueNumber(h.x),
                             sd ? CycleValueNumber(sd->x) : none, CycleValueNumber(h.y),
                             sd ? CycleValueNumber(sd->y) : none);
    }
}

} // namespace

CycleValueTables MakeHorzValueTables(CycleValueMode mode) {
    return MakeValueTables(mode, mode == CycleValueMode::Path ? kPathLevelPoints : 22);
}

bool RefreshHorzPathValues(const HorzData& doc, CycleValueTables& tables) {
    if (doc.cycleCount <= 0)
        return false;
    const std::size_t n = static_cast<std::size_t>(doc.cycleCount);
    // The mean sits at index n, so 3 cycles need at least 4 lists.
    if (doc.validCycleCount <= 0 || doc.pathLevels.size() <= n || doc.pathLevels[n].empty()) {
        ShowNoCycleValues(tables.levels);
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
        ShowNoCycleValues(tables.levels);
    } else {
        FillLevels(doc, doc.openingVelocityLevels, 0, kVelocityLevelPoints, tables.levels);
        FillLevels(doc, doc.closingVelocityLevels, kVelocityLevelPoints, kVelocityLevelPoints,
                   tables.levels);
    }

    CycleTimeSource times;
    times.count = n;
    // These callbacks hold references to doc, so `times` must not be used after this call.
    times.valid = [&](std::size_t c) { return Joins(doc, c); };
    times.frames = [&](std::size_t c) {
        return c < doc.rawPoints.size() ? static_cast<double>(doc.rawPoints[c].size()) : 0;
    };
    // Seconds per frame: at rate 30, 45 raw points last 1.5 s. The test keeps a rate of 0 from
    // being divided by.
    times.frameTime = doc.sagittalFrameRate > 0 ? 1.0 / doc.sagittalFrameRate : 0;
    times.opening = &doc.openingVelocity;
    times.closing = &doc.closingVelocity;
    FillCycleTimeRows(times, tables.cycles);
}
