#pragma once
// The horizontal-plane document: per cycle the horizontal path (x left-right from a
// frontal analysis, y front-back from a sagittal one) in millimetres, the velocity curves
// of the sagittal analysis, a validity flag, and the derived data the horizontal views and
// value lists read. It is synthesised from two analyses (synthesis.h) or read from a JHD
// file (jhd_file.h). No windows: the GUI wraps it and listens to its changes.
//
// Arrays of cycleCount + 1 entries (index cycleCount is the mean cycle) exist whenever the
// document holds data; after loading a file with cycleCount <= 0 none of them exists.

#include "kvt/appcore/app_state.h"
#include "kvt/document/document_base.h"
#include "kvt/horizontal/source_prep.h"
#include "outside/tool.h"

#include <array>
#include <cstdint>
#include <optional>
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

// Everything the document holds; loading and the synthesis build a new one and the document
// takes it whole. The member functions compute the derived data of a data set.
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
    // Deviation over the cycles whose flag is not 0 of each of the mean's path levels (the
    // SD crosses and the path value list); not saved.
    std::array<CPointD, kPathLevelPoints> pathLevelSD{};
    bool isNewUnsaved = false;
    std::string frontalPath, sagittalPath; // full paths given to the synthesis
    int32_t sagittalDirection = 1;
    std::array<PreparedSource, 2> sources; // 0 frontal, 1 sagittal; synthesis only

    bool HasArrays() const { return !openingPaths.empty(); }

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
    // pathLevelSD from the mean's path levels and the cycles' (0 where no cycle has a
    // point or no cycle is valid).
    void ComputePathLevelSD();
};

// Deviation over the cycles 0 .. N-1 whose flag is not 0 and whose list is not empty of
// their point min(i, count - 1) of `lists` from `mean`: (sqrt(mean of dx²), sqrt(mean of
// dy²)); nullopt when no cycle contributes.
std::optional<CPointD> CycleDeviation(const HorzData& d,
                                      const std::vector<std::vector<CPointD>>& lists, std::size_t i,
                                      const CPointD& mean);

// The document keeps its data to itself: it is read through Data() and changed only through
// the operations below, each of which recomputes what depends on it, marks the document
// modified and announces the change once (DocChange) to every listener.
class CHorzDoc : public CDocumentBase, private HorzData {
public:
    explicit CHorzDoc(CKvtAppState& app) : m_app(app) {}
    CKvtAppState& App() const { return m_app; }

    const HorzData& Data() const { return *this; }

    // ---- operations ----
    // A whole data set in place of the document's (a file read, a synthesis): its derived
    // data as they come, the flags counted and the deviations of the mean's levels anew.
    // Announced as kChangeAll; marks the document modified only when `modified`.
    void TakeData(HorzData data, bool modified = true);
    // One cycle's validity, or every cycle's; the mean path and mean velocity anew over the
    // valid cycles, with their levels and deviations (none while no cycle is valid). Out of
    // range, or no cycle at all: nothing.
    void SetCycleValid(int cycle, bool valid);
    void SetAllCyclesValid(bool valid);
    void SetShootingDate(std::string date); // "%Y%m%d"
    void SetComment(std::string comment);
    // Made by a synthesis and not saved yet ("新規解析" in the caption); the modified flag
    // stays as it is.
    void SetNewUnsaved();
    // Saved: no longer new, not modified (the caption tells the age again).
    void SetSaved();
    // Before writing: an empty date becomes today's. Nothing is announced.
    void PrepareStore();

    // The default comparison file of this document: patient data folder + `name` + ".kvc";
    // `name` empty: the title of the application's export path. "" without a data folder.
    std::string ComparisonPathFor(const std::string& name) const;
    // Writes the mean cycle as a "KVDC 0.0.0.1" comparison file to `path`. False when
    // N = 0 (nothing to write, `error` untouched) or the file cannot be written.
    bool WriteMeanCycleFile(const std::string& path, std::string* error = nullptr) const;
    // ComparisonPathFor(name), then WriteMeanCycleFile.
    bool ExportMeanCycleFile(const std::string& name, std::string* error = nullptr) const;

private:
    // Means, their levels and the deviations after the flags changed.
    void RecomputeMeans();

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
