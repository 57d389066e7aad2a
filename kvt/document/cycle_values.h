#pragma once
// The numbers of the cycle value list: the rows of the level list (mean position or speed and
// distance with their standard deviations at fixed depth levels), the per-cycle list of the
// velocity mode, the standard-deviation values the cycle view draws, and the CSV export.
// No widgets: the dialog shows these rows as they are.

#include "analysis_results.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class CycleValueMode {
    Path,     // cycle frames: mode string empty
    Velocity, // velocity frames: mode string "TIMEDATA"
};

// Texts of the list: numbers of the resource string table (LoadResourceString).
namespace cycle_value_text {
inline constexpr int kSpeed = 203;             // "速度"
inline constexpr int kDistance = 204;          // "距離"
inline constexpr int kCycle = 205;             // "ｻｲｸﾙ"
inline constexpr int kTime = 206;              // "時間"
inline constexpr int kMeanSpeed = 207;         // "平均速度"
inline constexpr int kMean = 208;              // "平均"
inline constexpr int kVelocityData = 209;      // "速度解析データ"
inline constexpr int kPathData = 210;          // "経路解析データ"
inline constexpr int kCycleTimesHeading = 211; // "---各サイクルの所要時間と平均速度---"
inline constexpr int kCycleTimesColumns = 212; // "サイクル,速度,平均速度"
inline constexpr int kCsvFilter = 214;         // "CSVファイル |*.csv||"
inline constexpr std::string_view kNone = "-"; // a value that cannot be computed
} // namespace cycle_value_text

// One row of a list control: the cell texts (column 0 first) and the item data
// (-1 marks an invalid cycle, painted red).
struct CycleValueRow {
    std::vector<std::string> cells;
    int itemData = 0;
};

// The two list controls of one value list: `levels` (list 1073) and `cycles` (list 1074,
// velocity mode only). A refresh rewrites cell texts; the cycle rows follow the cycle count.
struct CycleValueTables {
    CycleValueMode mode = CycleValueMode::Path;
    std::vector<CycleValueRow> levels;
    std::vector<CycleValueRow> cycles;
};

// Pieces of both value lists (this one and the horizontal one).
// A value as the lists and their CSV show it: "%0.02f", and "-" for a value that is not a
// number (never "inf" or "nan").
std::string CycleValueNumber(double v);
// Sets cell `col` of row `row`, adding missing cells; a row the list lacks is left alone.
void SetCycleValueCell(std::vector<CycleValueRow>& rows, std::size_t row, std::size_t col,
                       std::string text);
// Cells 1..4 of level row `row`.
void SetCycleValueColumns(std::vector<CycleValueRow>& rows, std::size_t row, const std::string& c1,
                          const std::string& c2, const std::string& c3, const std::string& c4);
// "-" in cells 1..4 of every row.
void ShowNoCycleValues(std::vector<CycleValueRow>& rows);
// Tables in `mode` with `levelRows` level rows labelled "0", "1", ..., the other four cells
// empty, and no cycle rows.
CycleValueTables MakeValueTables(CycleValueMode mode, int levelRows);

// What the cycle list (velocity mode) shows of each cycle.
struct CycleTimeSource {
    std::size_t count = 0;                     // the cycles
    std::function<bool(std::size_t)> valid;    // whether cycle c joins the mean row
    std::function<double(std::size_t)> frames; // frames of cycle c
    double frameTime = 0;                      // seconds a frame
    bool durationKnown = true;                 // false: durations show "-"
    const std::vector<std::vector<CPointD>>* opening = nullptr; // speeds (x) of each cycle
    const std::vector<std::vector<CPointD>>* closing = nullptr;
};

// The cycle list: rows "1" .. "n" and "平均", made anew when the list has not n + 1 rows. A
// valid cycle shows its duration and the mean of its opening and closing speeds ("-" without
// any), an invalid one "-" in both and item data -1; the last row averages the valid cycles.
void FillCycleTimeRows(const CycleTimeSource& in, std::vector<CycleValueRow>& rows);

// The lists as the dialog creates them: 21 level rows (path mode) or 22 (velocity mode),
// labelled "0", "1", ... with the other four cells empty; no cycle rows yet.
CycleValueTables MakeCycleValueTables(CycleValueMode mode);

// What the cycle view's SD mode draws, in doubled pixels; every point starts at
// (-10000, -10000). Index k is depth level k (0 = closed, 10 = deepest).
struct CycleSdValues {
    static constexpr int kLevels = 11;
    CPointD m_ptRef{-10000, -10000};
    std::array<CPointD, kLevels> m_ptMeanOpen;
    std::array<CPointD, kLevels> m_ptMeanClose;
    std::array<CPointD, kLevels> m_ptSDOpen;
    std::array<CPointD, kLevels> m_ptSDClose;
    CycleSdValues();
};

// The document's data a refresh reads.
struct CycleValueInput {
    const CAnalysisResults& results;
    double pixelsPerMM = 0; // m_dPixelsPerMM
    double frameRate = 0;   // the movie's frame rate; 0 = durations 0
};

// Path mode. Nothing happens without a cycle or without calibration. Without a valid cycle,
// or when the mean opening half is empty, columns 1..4 show "-". Otherwise rows 0..10 show the
// mean opening half at depth levels 0..10 and rows 10..20 the mean closing half at levels
// 10..0 (x and y in mm relative to the top of the mean opening half, with the standard
// deviation of the valid cycles' points at the matching resampled index), and `sd` receives
// the same values in doubled pixels. Returns whether `sd` was written.
bool RefreshPathValues(const CycleValueInput& in, CycleValueTables& tables, CycleSdValues& sd);

// Velocity mode. Level rows 0..10 hold the mean opening velocity curve at every 12th point and
// rows 11..21 the mean closing curve (speed, SD, distance, SD); "-" without a valid cycle or
// without a mean curve. The cycle list holds one row per cycle ("1" .. "n") and "平均", made
// anew by a refresh that finds another count of rows; each valid cycle shows its duration (points /
// frame rate) and the mean of its raw speeds, an invalid one "-" and item data -1, and the last row
// the averages over the valid cycles. Without any cycle the level rows show "-" and the cycle list
// holds only the "平均" row, with "-".
void RefreshVelocityValues(const CycleValueInput& in, CycleValueTables& tables);

// The CSV text of the lists exactly as exported (UTF-8, every line ending in CR LF).
std::string FormatCycleValuesCsv(const CycleValueTables& tables);

// Writes the CSV through a temporary file renamed over `path`. On failure returns false with a
// message naming the file and the reason in `error`, and leaves an existing file untouched.
bool WriteCycleValuesCsv(const std::filesystem::path& path, const CycleValueTables& tables,
                         std::string* error);

// The export's default file name: the plane name, a space, and "経路解析データ" or
// "速度解析データ".
std::string CycleValuesCsvDefaultName(std::string_view planeName, CycleValueMode mode);
