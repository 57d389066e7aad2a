#pragma once
// The horizontal-plane document: per cycle the horizontal path (x left-right from a
// frontal analysis, y front-back from a sagittal one) in millimetres, the velocity curves
// of the sagittal analysis, a validity flag, and the derived data the horizontal views and
// value lists read. It is synthesised from two analyses (synthesis.h) or read from a JHD
// file (jhd_file.h). No windows: the GUI wraps it.
//
// Arrays of cycleCount + 1 entries (index cycleCount is the mean cycle) exist whenever the
// document holds data; after loading a file with cycleCount <= 0 none of them exists.

#include "kvt/appcore/app_state.h"
#include "kvt/document/document_base.h"
#include "kvt/horizontal/source_prep.h"
#include "outside/tool.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Min x, min y, max x, max y in millimetres.
struct HorzBounds {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    friend bool operator==(const HorzBounds&, const HorzBounds&) = default;
};

inline constexpr const char* kJhdMagic = "JHD 0.0.0.1";
inline constexpr int kPathLevelPoints = 20;
inline constexpr int kVelocityLevelPoints = 11;

// Everything the document holds; loading builds a new one and takes it only when the whole
// file was read.
struct HorzData {
    std::string date; // "%Y%m%d"
    std::string comment;
    uint8_t planeType = 2;
    std::string frontalFileName, sagittalFileName; // file names without folder
    int32_t cycleCount = 0;
    double sagittalFrameRate = 0;
    double frontalScale = 0, sagittalScale = 0; // pixels per millimetre
    std::vector<uint16_t> cycleValid;           // 1 valid; any non-zero flag joins the mean
    int16_t validCycleCount = 0;                // flags equal to 1
    std::vector<std::vector<PointI>> rawPoints; // N lists, pixels
    // N + 1 lists each; millimetres relative to the closed-mouth position.
    std::vector<std::vector<CPointD>> openingPaths, closingPaths;
    // N + 1 lists each; x = speed in mm/s, y = displacement in mm.
    std::vector<std::vector<CPointD>> openingVelocity, closingVelocity;
    std::vector<HorzBounds> cycleBounds; // N + 1
    HorzBounds viewBounds;
    std::vector<std::vector<CPointD>> pathLevels;            // N + 1 lists of 20 points
    std::vector<std::vector<CPointD>> openingVelocityLevels; // N + 1 lists of 11 points
    std::vector<std::vector<CPointD>> closingVelocityLevels;
    std::array<CPointD, kPathLevelPoints> pathLevelSD{}; // written by the value list; not saved
    bool isNewUnsaved = false;
    std::string frontalPath, sagittalPath; // full paths given to the synthesis
    int32_t sagittalDirection = 1;
    std::array<PreparedSource, 2> sources; // 0 frontal, 1 sagittal; synthesis only

    bool HasArrays() const { return !openingPaths.empty(); }
};

class CHorzDoc : public CDocumentBase, public HorzData {
public:
    explicit CHorzDoc(CKvtAppState& app) : m_app(app) {}
    CKvtAppState& App() const { return m_app; }

    // Empties every horizontal array and the sources' prepared data; the sources' cycle
    // counts become 0.
    void ClearHorizontalData();

    // validCycleCount = number of flags equal to 1.
    void CountValidCycles();
    // Bounds of every entry and viewBounds, path levels of every cycle and of the mean, and
    // velocity levels of every cycle and the mean, as after reading a file.
    void ComputeDerivedData();
    // Mean path (entry N) over the cycles whose flag is not 0, its bounds, and its path
    // levels when N > 0 and validCycleCount > 0. viewBounds stays.
    void RecomputeMeanPath();
    // Mean velocity curves (entry N) and, when validCycleCount > 0, their levels.
    void RecomputeMeanVelocity();
    // pathLevels entry i from its opening and closing path and bounds.
    void ComputePathLevels(std::size_t i);
    // Velocity levels of entry i; neither list is filled when its opening curve is empty.
    void ComputeVelocityLevels(std::size_t i);

    // The default comparison file of this document: patient data folder + `name` + ".kvc";
    // `name` empty: the title of the application's export path. "" without a data folder.
    std::string ComparisonPathFor(const std::string& name) const;
    // Writes the mean cycle as a "KVDC 0.0.0.1" comparison file to `path`. False when
    // N = 0 (nothing to write, `error` untouched) or the file cannot be written.
    bool WriteMeanCycleFile(const std::string& path, std::string* error = nullptr) const;
    // ComparisonPathFor(name), then WriteMeanCycleFile.
    bool ExportMeanCycleFile(const std::string& name, std::string* error = nullptr) const;

private:
    CKvtAppState& m_app;
};

// Bounds of one entry: (0, 0, 0, 0) reset by the first opening point, widened by every
// further opening point and every closing point, min and max swapped where inverted.
HorzBounds PathBounds(const std::vector<CPointD>& opening, const std::vector<CPointD>& closing);
// viewBounds from entries 0 .. count-1 (entry 0 alone when count is 0): x made symmetric
// about 0 with the larger magnitude, y from 0 to the tallest extent + 5.
HorzBounds ViewBounds(const std::vector<HorzBounds>& entries, int32_t count);

// Samples a polyline at levels of y, keeping the scan position from one level to the next
// (it starts at 1). A segment whose line crosses the horizontal line through the level
// inside the segment's box answers with the crossing; a horizontal (or zero-length)
// segment answers only when it lies on the level, with its midpoint, and is passed over
// otherwise. No answer: the point at the scan position where the search began.
class TenLevelResample {
public:
    // The crossing line runs from x = a to x = b (a degenerate line is widened by 1).
    TenLevelResample(const std::vector<CPointD>& points, double a, double b);
    CPointD At(double level);

private:
    const std::vector<CPointD>& m_p;
    std::size_t m_l = 1;
    double m_a, m_b;
};
