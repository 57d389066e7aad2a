#pragma once
// The 3-D data file (".qnd"): a patient header, the construction method, the two comparison
// data paths and the complete track records and cycle flags of a frontal and a sagittal
// analysis. Little-endian, texts as archive strings, nothing after the second block:
//   string magic, string date, string comment, string registration number,
//   string patient name, string name reading, string patient ID, string birth date,
//   i32 sex, u8 method, string frontal .kvc path, string sagittal .kvc path,
//   frontal block, sagittal block
// Block: u8 plane, double scale, double frame rate, i32 cycle count C, i32 start frame,
//   i32 end frame, string comment, string date, i32 record count T, T track records,
//   C x u16 cycle flag.

#include "archive.h"
#include "track_object.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr const char* kQn3dMagic = "QN3D 0.0.0.1";

struct Qn3dAnalysisBlock {
    uint8_t planeType = 0; // 0 frontal, 1 sagittal
    double scale = 0;      // pixels per millimetre
    double frameRate = 0;  // frames per second
    int32_t startFrame = 0;
    int32_t endFrame = 0;
    std::string comment;
    std::string date;
    std::vector<CTrackObject> trackRecords;
    // The stored flags (1 = valid); their number is the block's cycle count C.
    std::vector<uint16_t> cycleFlags;
    bool operator==(const Qn3dAnalysisBlock&) const = default;
};

struct Qn3dFile {
    std::string date; // "%Y%m%d", the frontal analysis's
    std::string comment;
    std::string regNo;
    std::string patientName;
    std::string nameReading;
    std::string patientId;
    std::string birthDate;
    int32_t sex = 0;    // 0 male, 1 female
    uint8_t method = 0; // 1 mean cycle only, 0 valid cycles
    std::string frontalComparisonPath;
    std::string sagittalComparisonPath;
    std::array<Qn3dAnalysisBlock, 2> blocks; // 0 frontal, 1 sagittal
    bool operator==(const Qn3dFile&) const = default;
};

// The file image of `data`.
std::vector<uint8_t> Qn3dFileBytes(const Qn3dFile& data);

// Reads a 3-D data file image. Throws ArchiveError when the magic is not "QN3D 0.0.0.1", a
// count is negative or a marker position lies far outside any frame, ArchiveEndOfFile when
// it ends early. Bytes after the second block are ignored.
Qn3dFile ReadQn3dBytes(std::vector<uint8_t> bytes);
// The same from a file; ArchiveError also when it cannot be read.
Qn3dFile ReadQn3dFile(const std::filesystem::path& path);

// Writes the file through a temporary file renamed over `path`; false (and `error` set)
// when it cannot be written.
bool WriteQn3dFile(const std::filesystem::path& path, const Qn3dFile& data,
                   std::string* error = nullptr);
