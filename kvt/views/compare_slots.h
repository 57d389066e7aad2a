#pragma once
// The data of the path comparison window: four slots, each holding the mean path of one
// analysis read from its comparison data file, and the list of the patient's analyses that
// can be put into a slot. No widgets: the window and `kvtbatch print --view compare` share
// them.

#include "kvt/document/comparison_file.h"
#include "outside/tool.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr int kCompareSlots = 4;

struct CompareSlot {
    std::vector<CPointD> m_arrSlotOpen;  // millimetres, relative to the first opening point
    std::vector<CPointD> m_arrSlotClose; // same reference
    // min x, min y, max x, max y; after loading min y is 0 and max y the vertical extent + 5.
    std::array<double, 4> m_dSlotBounds{-1, -1, -1, -1};
    double m_dSlotMinY = 0; // smallest and largest y of all points, as loaded
    double m_dSlotMaxY = 0;
    std::string m_strSlotDate;
    std::string m_strSlotComment;
    std::string m_strSlotName;
    double m_dSlotScale = 0;
    uint8_t m_nSlotPlane = 0;
    uint8_t m_bSlotLoaded = 0;
};

using CompareSlots = std::array<CompareSlot, kCompareSlots>;

// Frees the points and empties the texts; bounds, min y and max y stay as they are.
void ClearSlot(CompareSlot& slot);

// Fills a slot from a comparison data file's contents under the analysis name `name`:
// points in millimetres relative to the closed-mouth position (pixel files are divided by
// their scale; a pixel file without a usable scale gives no points), the bounds, and
// loaded when there is at least one opening point.
void FillSlot(CompareSlot& slot, const ComparisonData& data, const std::string& name);

// One analysis of the patient that a slot can show.
struct ComparableAnalysis {
    std::string name; // file name without its extension: the analysis number
    uint8_t plane = 0; // 255 when the file ends before its plane
    std::string date; // "%Y%m%d"
    std::string comment;
    // The whole file reads as the analysis (or horizontal data) it claims to be. A file cut
    // short or damaged keeps its row, so the user sees it is there and cannot be used.
    bool readable = true;
};

// The leading fields of an analysis or horizontal data file: date, comment and plane of
// versions "KVT 0.0.0.5" to "KVT 0.0.0.8" and "JHD 0.0.0.1"; date and plane of
// "KVT 0.0.0.4" (no comment). False for any other file or one that cannot be read that far.
// `readable` is left as it is.
bool ReadLeadingFields(const std::filesystem::path& path, ComparableAnalysis* out);

// Every "*.kvt" file of `folder` (regular files only) that starts with one of the versions
// above, in the order the folder lists them. `readable` tells whether the whole file reads:
// an analysis file as the analysis window opens it, a horizontal data file as the
// horizontal window does (every block present, no impossible count or value). A file that
// ends inside its leading fields is listed with what could be read (plane 255).
std::vector<ComparableAnalysis> ListComparableAnalyses(const std::filesystem::path& folder);
