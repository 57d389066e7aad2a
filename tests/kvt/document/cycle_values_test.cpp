// The cycle value list: level rows, cycle rows, the SD values of the cycle view, the CSV.

#include "kvt/document/cycle_curves.h"
#include "kvt/document/cycle_values.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Cells = std::vector<std::string>;

// Drops cell 0, the row number, so a check compares just the four value cells. The row must have
// at least one cell, or begin() + 1 runs past the end.
Cells Values(const CycleValueRow& row) {
    return Cells(row.cells.begin() + 1, row.cells.end());
}

// Cycles whose halves are straight lines: opening (x0 + i/2, 200 + i), closing (x0 + 10, 320 - i).
CAnalysisResults PathResults(std::vector<double> x0, std::vector<uint16_t> flags) {
    // The open and close lists get one entry more than there are cycles. The loop fills entries 0
    // to n - 1 with 121 points each; the extra last entry is still empty when ComputeMeanPath is
    // called. Both halves span heights 200 to 320, so ten equal steps between eleven levels are 12
    // pixels each and land exactly on a point.
    CAnalysisResults r;
    const std::size_t n = x0.size();
    r.m_nCycleCount = static_cast<int32_t>(n);
    r.m_arrCycleEnabled = flags;
    r.m_nEnabledCycles = static_cast<int16_t>(std::count(flags.begin(), flags.end(), 1));
    r.m_pPathOpen.resize(n + 1);
    r.m_pPathClose.resize(n + 1);
    for (std::size_t c = 0; c < n; ++c)
        for (int i = 0; i <= 120; ++i) {
            r.m_pPathOpen[c].emplace_back(x0[c] + 0.5 * i, 200.0 + i);
            r.m_pPathClose[c].emplace_back(x0[c] + 10, 320.0 - i);
        }
    // Has to come after the points and the enabled flags are set, because the mean is taken from
    // them.
    ComputeMeanPath(r);
    return r;
}

// Traces one cycle through the whole path list. With a single enabled cycle the mean is that cycle
// itself, so every SD must be zero, and the excluded cycle starting at x = 500 would show up at
// once in the means or the deviations.
TEST(PathValues, OneValidCycleHasNoDeviation) {
    // The second cycle is excluded and far off: it must not count.
    const CAnalysisResults r = PathResults({100, 500}, {1, 0});
    CycleValueTables t = MakeCycleValueTables(CycleValueMode::Path);
    CycleSdValues sd;
    ASSERT_TRUE(RefreshPathValues({r, 10.0, 30.0}, t, sd));
    // Eleven opening and eleven closing levels share one row for the deepest point, which gives 21
    // rows rather than 22.
    ASSERT_EQ(t.levels.size(), 21u);
    for (int row = 0; row < 21; ++row) {
        EXPECT_EQ(t.levels[row].cells[0], std::to_string(row));
        EXPECT_EQ(t.levels[row].cells[2], "0.00") << row;
        EXPECT_EQ(t.levels[row].cells[4], "0.00") << row;
    }
    // Opening level k lies 12k doubled pixels deep and 6k to the right: in mm (20 per mm).
    EXPECT_EQ(Values(t.levels[0]), (Cells{"0.00", "0.00", "0.00", "0.00"}));
    // Level 5 is point i = 60 at (130, 260). Measured from the start (100, 200) that is (30, 60),
    // and divided by 20 it gives 1.50 and 3.00 mm.
    EXPECT_EQ(Values(t.levels[5]), (Cells{"1.50", "0.00", "3.00", "0.00"}));
    EXPECT_EQ(Values(t.levels[9]), (Cells{"2.70", "0.00", "5.40", "0.00"}));
    // Row 10 is the closing half's deepest level, rows 11..20 its levels 9..0.
    EXPECT_EQ(Values(t.levels[10]), (Cells{"0.50", "0.00", "6.00", "0.00"}));
    // Row 14 is closing level 20 - 14 = 6, which is 72 deep: 72 / 20 = 3.60 mm. The closing line
    // stands at x0 + 10 throughout, so the x cell is 10 / 20 = 0.50 in all the closing rows.
    EXPECT_EQ(Values(t.levels[14]), (Cells{"0.50", "0.00", "3.60", "0.00"}));
    EXPECT_EQ(Values(t.levels[20]), (Cells{"0.50", "0.00", "0.00", "0.00"}));

    // The view's values stay in undivided path units: the reference is an absolute position, the
    // means are offsets from it. The closing array is indexed by level, not by list row, so index
    // 10 is the deepest point and index 6 matches row 14 above.
    EXPECT_EQ(sd.m_ptRef, CPointD(100, 200));
    EXPECT_EQ(sd.m_ptMeanOpen[5], CPointD(30, 60));
    EXPECT_EQ(sd.m_ptMeanClose[10], CPointD(10, 120));
    EXPECT_EQ(sd.m_ptMeanClose[6], CPointD(10, 72));
    for (int k = 0; k < CycleSdValues::kLevels; ++k) {
        EXPECT_EQ(sd.m_ptSDOpen[k], CPointD(0, 0)) << k;
        EXPECT_EQ(sd.m_ptSDClose[k], CPointD(0, 0)) << k;
    }
}

// The enabled cycles start at x = 100 and 104, so the mean starts at 102 and each lies 2 away. The
// deviation divides by the number of cycles: sqrt((4 + 4) / 2) = 2, and 2 / 20 = 0.10 mm. Dividing
// by one less would give 2.83 and print 0.14. The disabled cycle at 900 must not pull the
// reference away from 102.
TEST(PathValues, DeviationOverTheValidCycles) {
    // Two valid cycles 4 pixels apart: 2 doubled pixels from the mean = 0.10 mm.
    const CAnalysisResults r = PathResults({100, 104, 900}, {1, 1, 0});
    CycleValueTables t = MakeCycleValueTables(CycleValueMode::Path);
    CycleSdValues sd;
    // The frame rate is 0 here on purpose of the check: path values are pure positions, and the
    // refresh must succeed without a rate.
    ASSERT_TRUE(RefreshPathValues({r, 10.0, 0.0}, t, sd));
    EXPECT_EQ(sd.m_ptRef, CPointD(102, 200));
    for (int row = 0; row < 21; ++row)
        EXPECT_EQ(t.levels[row].cells[2], "0.10") << row;
    EXPECT_EQ(sd.m_ptSDOpen[3], CPointD(2, 0));
    EXPECT_EQ(sd.m_ptSDClose[3], CPointD(2, 0));
}

// Separates two kinds of failure. Without a calibration or a cycle the list keeps its texts; with
// cycles but nothing usable in them the value cells turn to dashes. The refresh returns false in
// both cases, so a caller can't tell them apart by the result alone.
TEST(PathValues, MissingDataLeavesTheListAsDescribed) {
    CycleSdValues sd;
    CycleValueTables t = MakeCycleValueTables(CycleValueMode::Path);
    // A copy taken before any refresh, so the texts can be compared after the calls that must not
    // write.
    const CycleValueTables initial = t;

    // No calibration, or no cycle: nothing changes.
    EXPECT_FALSE(RefreshPathValues({PathResults({100}, {1}), 0.0, 30.0}, t, sd));
    EXPECT_FALSE(RefreshPathValues({CAnalysisResults{}, 10.0, 30.0}, t, sd));
    EXPECT_EQ(t.levels[3].cells, initial.levels[3].cells);

    // No valid cycle: "-" in the value columns, the view's values untouched.
    EXPECT_FALSE(RefreshPathValues({PathResults({100, 110}, {0, 0}), 10.0, 30.0}, t, sd));
    for (const CycleValueRow& row : t.levels)
        EXPECT_EQ(Values(row), (Cells{"-", "-", "-", "-"}));
    // (-10000, -10000) is what a fresh CycleSdValues holds. It is still there after three failed
    // calls, which shows that a failed refresh writes nothing to the view's values.
    EXPECT_EQ(sd.m_ptRef, CPointD(-10000, -10000));
    EXPECT_EQ(sd.m_ptSDOpen[0], CPointD(-10000, -10000));

    // Valid cycles whose opening halves are all empty: nothing to measure from.
    CAnalysisResults r = PathResults({100}, {1});
    r.m_pPathOpen[0].clear();
    // The mean was computed while the opening half still had points, so it has to be computed
    // again after the clear.
    ComputeMeanPath(r);
    EXPECT_FALSE(RefreshPathValues({r, 10.0, 30.0}, t, sd));
    EXPECT_EQ(Values(t.levels[0]), (Cells{"-", "-", "-", "-"}));
}

// Three cycles, the second one invalid.
CAnalysisResults VelocityResults() {
    // Point counts of 60, 30 and 90 become durations of 2, 1 and 3 s at 30 frames per second. The
    // first cycle's speeds 10, 20, 30 average 20 and the third's 40, 50, 60 average 50. Many
    // checks below rest on these numbers, so a change here means working them out again.
    CAnalysisResults r;
    r.m_nCycleCount = 3;
    r.m_arrCycleEnabled = {1, 0, 1};
    r.m_nEnabledCycles = 2;
    r.m_pCyclePoints = {std::vector<PointI>(60), std::vector<PointI>(30), std::vector<PointI>(90)};
    r.m_pVelOpen = {{{10, 1}, {20, 2}}, {{100, 1}}, {{40, 1}}};
    r.m_pVelClose = {{{30, 1}}, {}, {{50, 2}, {60, 1}}};
    // Three cycles plus one further list at the end, the same layout as the path lists.
    r.m_pVelOpenMean.resize(4);
    r.m_pVelCloseMean.resize(4);
    for (int i = 0; i <= 120; ++i) {
        r.m_pVelOpenMean[0].emplace_back(i, 0.1 * i);
        // The disabled cycle gets speeds and distances of 1000, so a mean that wrongly included it
        // would be far off.
        r.m_pVelOpenMean[1].emplace_back(1000, 1000);
        r.m_pVelOpenMean[2].emplace_back(i + 2, 0.1 * i);
    }
    // Closing curves of 50 points: the levels past the end take the last point.
    for (int j = 0; j < 50; ++j) {
        r.m_pVelCloseMean[0].emplace_back(50 - j, 5);
        r.m_pVelCloseMean[2].emplace_back(50 - j, 7);
    }
    ComputeMeanVelocity(r);
    return r;
}

// Both halves keep all their eleven levels here, so there are 22 rows: 0 to 10 for opening, 11 to
// 21 for closing. Level k is read at point 12k of a half's curve.
TEST(VelocityValues, LevelRowsAndCycleRowsWithAnInvalidCycle) {
    const CAnalysisResults r = VelocityResults();
    CycleValueTables t = MakeCycleValueTables(CycleValueMode::Velocity);
    ASSERT_EQ(t.levels.size(), 22u);
    RefreshVelocityValues({r, 10.0, 30.0}, t);

    EXPECT_EQ(Values(t.levels[0]), (Cells{"1.00", "1.00", "0.00", "0.00"}));
    // Row 10 reads point 120: speeds 120 and 122 give mean 121 and deviation 1, and both distances
    // are 12.0, so their deviation is 0.
    EXPECT_EQ(Values(t.levels[10]), (Cells{"121.00", "1.00", "12.00", "0.00"}));
    // Row 15 is closing level 4, point 48: both speeds are 50 - 48 = 2, and distances 5 and 7 give
    // mean 6 and deviation 1. Row 21 would need point 120, but the curve ends at point 49, whose
    // speed is 1.
    EXPECT_EQ(Values(t.levels[15]), (Cells{"2.00", "0.00", "6.00", "1.00"}));
    EXPECT_EQ(Values(t.levels[21]), (Cells{"1.00", "0.00", "6.00", "1.00"}));

    ASSERT_EQ(t.cycles.size(), 4u);
    EXPECT_EQ(t.cycles[0].cells, (Cells{"1", "2.00", "20.00"}));
    EXPECT_EQ(t.cycles[1].cells, (Cells{"2", "-", "-"}));
    EXPECT_EQ(t.cycles[2].cells, (Cells{"3", "3.00", "50.00"}));
    EXPECT_EQ(t.cycles[3].cells, (Cells{"平均", "2.50", "35.00"}));
    // The item data marks validity: 0 for an enabled cycle, -1 for an excluded one. The refresh
    // has to update it along with the texts, as the second half of this test checks.
    EXPECT_EQ(t.cycles[0].itemData, 0);
    EXPECT_EQ(t.cycles[1].itemData, -1);
    EXPECT_EQ(t.cycles[2].itemData, 0);

    // The rows stay; a later refresh rewrites their texts.
    CAnalysisResults changed = r;
    // Swaps which cycle is excluded and leaves two enabled, so m_nEnabledCycles still fits. The
    // second cycle now has speeds 100 and 20, average 60, and lasts 30 / 30 = 1 s.
    changed.m_arrCycleEnabled = {1, 1, 0};
    changed.m_pVelClose[1] = {{20, 1}};
    RefreshVelocityValues({changed, 10.0, 30.0}, t);
    ASSERT_EQ(t.cycles.size(), 4u);
    EXPECT_EQ(t.cycles[1].cells, (Cells{"2", "1.00", "60.00"}));
    EXPECT_EQ(t.cycles[1].itemData, 0);
    EXPECT_EQ(t.cycles[2].itemData, -1);
    // The mean row averages the cycles' averages, not their points: (20 + 60) / 2 = 40. Pooling
    // the five speeds would give 180 / 5 = 36.
    EXPECT_EQ(t.cycles[3].cells, (Cells{"平均", "1.50", "40.00"}));
}

TEST(VelocityValues, CycleRowsFollowANewCycleCount) {
    // A new tracking run with more, then fewer cycles refreshes the same list: one row per
    // cycle and the mean row last, its values over the valid cycles of the new analysis.
    const CAnalysisResults three = VelocityResults();
    CAnalysisResults five = three;
    five.m_nCycleCount = 5;
    five.m_arrCycleEnabled = {1, 0, 1, 1, 1};
    five.m_nEnabledCycles = 4;
    // Cycles 4 and 5 are copies of the first, so each contributes 2.00 s and a speed of 20.
    five.m_pCyclePoints.resize(5, five.m_pCyclePoints[0]);
    for (auto* lists : {&five.m_pVelOpen, &five.m_pVelClose})
        lists->resize(5, (*lists)[0]);
    CycleValueTables t = MakeCycleValueTables(CycleValueMode::Velocity);
    RefreshVelocityValues({three, 10.0, 30.0}, t);
    ASSERT_EQ(t.cycles.size(), 4u);
    RefreshVelocityValues({five, 10.0, 30.0}, t);
    ASSERT_EQ(t.cycles.size(), 6u);
    EXPECT_EQ(t.cycles[3].cells, (Cells{"4", "2.00", "20.00"}));
    EXPECT_EQ(t.cycles[4].cells, (Cells{"5", "2.00", "20.00"}));
    // Index 3 held the mean row before and now holds cycle 4, so the mean row has to move to the
    // end. Over the four enabled cycles it shows (2 + 3 + 2 + 2) / 4 = 2.25 and (20 + 50 + 20 +
    // 20) / 4 = 27.50.
    EXPECT_EQ(t.cycles[5].cells, (Cells{"平均", "2.25", "27.50"}));
    EXPECT_NE(FormatCycleValuesCsv(t).find("5,2.00,20.00"), std::string::npos);
    RefreshVelocityValues({three, 10.0, 30.0}, t);
    ASSERT_EQ(t.cycles.size(), 4u);
    EXPECT_EQ(t.cycles[3].cells, (Cells{"平均", "2.50", "35.00"}));
}

TEST(VelocityValues, WithoutAFrameRateDurationsAreDashesNotZero) {
    // A movie without a known rate: no cycle lasts 0 s, its duration is unknown.
    for (const double rate : {0.0, -30.0}) {
        CycleValueTables t = MakeCycleValueTables(CycleValueMode::Velocity);
        RefreshVelocityValues({VelocityResults(), 10.0, rate}, t);
        ASSERT_EQ(t.cycles.size(), 4u);
        EXPECT_EQ(t.cycles[0].cells, (Cells{"1", "-", "20.00"})) << rate;
        EXPECT_EQ(t.cycles[1].cells, (Cells{"2", "-", "-"})) << rate;
        EXPECT_EQ(t.cycles[3].cells, (Cells{"平均", "-", "35.00"})) << rate;
        EXPECT_NE(FormatCycleValuesCsv(t).find("平均,-,35.00"), std::string::npos) << rate;
    }
}

TEST(VelocityValues, WithoutValidCyclesOrSpeedsTheValuesAreDashes) {
    CAnalysisResults r = VelocityResults();
    // The mean curves in the fixture still hold points, so the dashes must come from the absence
    // of enabled cycles and not from empty data.
    r.m_arrCycleEnabled = {0, 0, 0};
    r.m_nEnabledCycles = 0;
    CycleValueTables t = MakeCycleValueTables(CycleValueMode::Velocity);
    RefreshVelocityValues({r, 10.0, 30.0}, t);
    for (const CycleValueRow& row : t.levels)
        EXPECT_EQ(Values(row), (Cells{"-", "-", "-", "-"}));
    EXPECT_EQ(t.cycles[3].cells, (Cells{"平均", "-", "-"}));

    // Valid cycles without speeds (no calibration): durations only.
    r = VelocityResults();
    // Empties the inner lists but keeps the outer ones, so there is still one entry per cycle to
    // look up. Durations survive because they come from the cycle points and the frame rate.
    for (auto* lists : {&r.m_pVelOpen, &r.m_pVelClose, &r.m_pVelOpenMean, &r.m_pVelCloseMean})
        for (auto& list : *lists)
            list.clear();
    t = MakeCycleValueTables(CycleValueMode::Velocity);
    RefreshVelocityValues({r, 0.0, 30.0}, t);
    EXPECT_EQ(Values(t.levels[0]), (Cells{"-", "-", "-", "-"}));
    EXPECT_EQ(t.cycles[0].cells, (Cells{"1", "2.00", "-"}));
    EXPECT_EQ(t.cycles[3].cells, (Cells{"平均", "2.50", "-"}));
}

// Splits at CR LF and drops the terminators. Blank lines are kept as empty strings, so "a\r\n\r\n"
// gives "a" and "", and the layout tests can count them. The last line must be terminated as well.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "unterminated line";
        // The function returns a value, so a fatal ASSERT can't be used in it; the loop has to end
        // by itself, or end + 2 would wrap round.
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        EXPECT_EQ(lines.back().find('\n'), std::string::npos) << "bare LF";
        start = end + 2;
    }
    return lines;
}

TEST(CycleValuesCsv, VelocityExportWithoutCyclesShowsDashesAndTheMeanRow) {
    CycleValueTables t = MakeCycleValueTables(CycleValueMode::Velocity);
    RefreshVelocityValues({CAnalysisResults(), 10.0, 30.0}, t);
    const std::vector<std::string> lines = SplitCrLf(FormatCycleValuesCsv(t));
    // Column header, 22 level rows, three blank lines, section title and its column header, then
    // the mean row alone: 29 lines, the last at index 28. List row k stands on line k + 1.
    ASSERT_EQ(lines.size(), 1u + 22 + 3 + 2 + 1);
    EXPECT_EQ(lines[1], "0,-,-,-,-");
    EXPECT_EQ(lines[22], "21,-,-,-,-");
    EXPECT_EQ(lines[28], "平均,-,-");
}

TEST(CycleValuesCsv, VelocityExportLayout) {
    CycleValueTables t = MakeCycleValueTables(CycleValueMode::Velocity);
    RefreshVelocityValues({VelocityResults(), 10.0, 30.0}, t);
    const std::vector<std::string> lines = SplitCrLf(FormatCycleValuesCsv(t));
    // As above but with three cycle rows before the mean row, so 32 lines, and the mean is at
    // index 31.
    ASSERT_EQ(lines.size(), 1u + 22 + 3 + 2 + 4);
    EXPECT_EQ(lines[0], "#,速度,SD,距離,SD");
    EXPECT_EQ(lines[1], "0,1.00,1.00,0.00,0.00");
    EXPECT_EQ(lines[22], "21,1.00,0.00,6.00,1.00");
    EXPECT_EQ(lines[23], "");
    EXPECT_EQ(lines[24], "");
    EXPECT_EQ(lines[25], "");
    EXPECT_EQ(lines[26], "---各サイクルの所要時間と平均速度---");
    EXPECT_EQ(lines[27], "サイクル,速度,平均速度");
    EXPECT_EQ(lines[28], "1,2.00,20.00");
    EXPECT_EQ(lines[29], "2,-,-");
    EXPECT_EQ(lines[31], "平均,2.50,35.00");
}

TEST(CycleValuesCsv, PathExportAndFileWriting) {
    CycleValueTables t = MakeCycleValueTables(CycleValueMode::Path);
    CycleSdValues sd;
    RefreshPathValues({PathResults({100}, {1}), 10.0, 30.0}, t, sd);
    const std::string text = FormatCycleValuesCsv(t);
    const std::vector<std::string> lines = SplitCrLf(text);
    // One header and 21 level rows: a path export has no blank lines and no cycle section after
    // them.
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0], "#,MX,SDX,MY,SDY");
    EXPECT_EQ(lines[1], "0,0.00,0.00,0.00,0.00");
    EXPECT_EQ(lines[21], "20,0.50,0.00,0.00,0.00");

    const auto dir = std::filesystem::path(::testing::TempDir()) / "cycle_values_csv";
    // Succeeds as well if the folder is already there, for instance after a run that stopped at an
    // ASSERT before remove_all.
    std::filesystem::create_directories(dir);
    const auto file = dir / "前頭面 経路解析データ.csv";
    {
        // The inner scope closes this stream, so its text is on disk before the writer opens the
        // same file.
        std::ofstream old(file, std::ios::binary);
        old << "an older, longer export that must be replaced completely";
    }
    std::string error;
    ASSERT_TRUE(WriteCycleValuesCsv(file, t, &error)) << error;
    // Binary mode keeps CR LF as it is, so the comparison covers the exact bytes.
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), text);

    // The parent folder doesn't exist. The writer has to fail with a message and must not create
    // the path itself.
    const auto missing = dir / "no such folder" / "x.csv";
    EXPECT_FALSE(WriteCycleValuesCsv(missing, t, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(missing));
    std::filesystem::remove_all(dir);
}

TEST(CycleValuesCsv, DefaultFileNames) {
    // The name is the plane, a space and the kind of data, without an extension.
    EXPECT_EQ(CycleValuesCsvDefaultName("前頭面", CycleValueMode::Path), "前頭面 経路解析データ");
    EXPECT_EQ(CycleValuesCsvDefaultName("矢状面", CycleValueMode::Velocity),
              "矢状面 速度解析データ");
}

} // namespace
