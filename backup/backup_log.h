#pragma once
// The backup log "Backup.log": 40-byte little-endian records without a header, one per
// run, shared by every set of the backup root.
//
//   0  char[4]  set name, three letters and a zero byte
//   4  int32    generation
//   8  int64    time written, seconds since 1970 UTC
//  16  int32    completed (1) or stopped early (0)
//  20  int32    database group value of the set
//  24  int32    others group value of the set
//  28  12 bytes zero

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr std::size_t kLogRecordSize = 40;
inline constexpr const char* kLogFileName = "Backup.log";

// How a run's record goes into the log.
enum LogMode : int { kLogReplace = 1, kLogAppend = 2 };

struct CBackupLogRecord {
    std::array<char, 4> setName{};
    int32_t generation = 0;
    int64_t savedAt = 0;
    int32_t completed = 0;
    int32_t databaseGroup = 0;
    int32_t othersGroup = 0;
    std::array<uint8_t, 12> reserved{};

    // The set name up to its zero byte (all four bytes when there is none).
    std::string SetName() const;
    // Stores `name` (at most three characters) followed by zero bytes.
    void SetSetName(const std::string& name);
};

std::array<uint8_t, kLogRecordSize> EncodeLogRecord(const CBackupLogRecord& record);
CBackupLogRecord DecodeLogRecord(const uint8_t* bytes);

// The whole records of the log in file order; a shorter remainder at the end is ignored.
// Empty when the file is missing or cannot be read.
std::vector<CBackupLogRecord> ReadBackupLog(const std::filesystem::path& log);

// Stores `record` in the log, creating the file when missing and never truncating it.
// kLogReplace overwrites the first record with the same set name and generation (nothing
// is written when there is none); kLogAppend writes after the last whole record, so a cut
// short record at the end is overwritten instead of shifting every later record. Returns
// true when the record was written.
bool WriteBackupLogRecord(const std::filesystem::path& log, const CBackupLogRecord& record,
                          int logMode);
