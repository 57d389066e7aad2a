#pragma once
// The comparison data file (".kvc"): the mean cycle of one analysis.
//   string magic, string date, string comment, u8 plane, double scale,
//   i32 nO, i32 nC, nO x (double x, double y), nC x (double x, double y)
// Nothing follows the closing points.

#include "outside/tool.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kKvcMagic = "KVC 0.0.0.1";   // points in image pixels
inline constexpr const char* kKvdcMagic = "KVDC 0.0.0.1"; // points in millimetres

struct ComparisonData {
    std::string magic = kKvcMagic;
    std::string date; // "%Y%m%d"
    std::string comment;
    uint8_t plane = 0;
    double scale = 0; // pixels per millimetre
    std::vector<CPointD> opening;
    std::vector<CPointD> closing;
    bool operator==(const ComparisonData&) const = default;
};

// True for the two magics of a comparison data file.
bool IsComparisonMagic(const std::string& magic);

// The file image of `data`.
std::vector<uint8_t> ComparisonFileBytes(const ComparisonData& data);

// Writes the file through a temporary file renamed over `path`; false (and `error` set)
// when it cannot be written.
bool WriteComparisonFile(const std::string& path, const ComparisonData& data, std::string* error);

// Reads a comparison data file. Throws ArchiveEndOfFile when it ends early and
// ArchiveError when it cannot be opened, its magic is not a comparison magic or a count is
// negative. Bytes after the closing points are ignored.
ComparisonData ReadComparisonFile(const std::string& path);
ComparisonData ReadComparisonBytes(std::vector<uint8_t> bytes);
