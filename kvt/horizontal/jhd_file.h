#pragma once
// The JHD file of a horizontal document ("JHD 0.0.0.1", extension ".kvt"), little-endian in
// the archive conventions:
//   string magic, string date, string comment, u8 planeType, string frontalFileName,
//   string sagittalFileName, i32 N, double sagittalFrameRate, double frontalScale,
//   double sagittalScale, N x u16 cycleValid,
//   N blocks of rawPoints (i32 count, count x (i32 x, i32 y)),
//   N + 1 blocks each of openingPaths, closingPaths, openingVelocity, closingVelocity
//   (i32 count, count x (double x, double y)); index N is the mean cycle.
// Nothing follows the last block.

#include "kvt/horizontal/horz_doc.h"

#include <cstdint>
#include <string>
#include <vector>

enum class JhdLoadStatus {
    Loaded,
    CannotOpen, // the file cannot be read
    NotJhd,     // the first string is not "JHD 0.0.0.1" (message 223)
    EndOfFile,  // the file ends early
    Malformed,  // a negative count or a string that cannot be read
};

struct JhdLoadResult {
    JhdLoadStatus status = JhdLoadStatus::Loaded;
    std::string message; // for the user; empty when loaded
    bool ok() const { return status == JhdLoadStatus::Loaded; }
};

// Reads a JHD file into `doc` and computes the derived data. All or nothing: on any
// failure the document is unchanged. On success the path is set, the modified flag
// cleared and the document takes the file's data whole (sources cleared; with N <= 0 no
// array exists), announced as kChangeAll.
JhdLoadResult LoadJhdFile(CHorzDoc& doc, const std::string& path);
// The same from bytes (the path only names the file in messages).
JhdLoadResult LoadJhdBytes(CHorzDoc& doc, std::vector<uint8_t> bytes, const std::string& path);

// Reads a horizontal data file image into `out` with the checks a load makes (values no
// face movie can give are refused). Throws ArchiveEndOfFile when it ends early and
// ArchiveError when it is not horizontal data or is malformed; derived data is not computed.
void ReadJhdData(std::vector<uint8_t> bytes, HorzData& out);
// The file image (N lists of raw points, N + 1 blocks of each curve array; an array that
// does not exist is written as blocks of count 0).
std::vector<uint8_t> JhdFileBytes(const HorzData& doc);
// Writes the file through a temporary file renamed over `path`.
bool WriteJhdFile(const HorzData& doc, const std::string& path, std::string* error);

// The horizontal producer of EnsureComparisonFile: reads the JHD file and writes its mean
// cycle to `comparisonPath`. False when it does not read or has no cycle.
bool ProduceComparisonFromHorizontal(CKvtAppState& app, const std::string& horizontalPath,
                                     const std::string& comparisonPath);
