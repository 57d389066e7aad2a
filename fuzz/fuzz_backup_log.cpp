// The backup log: every whole 40-byte record reads back as stored and encodes to the same
// bytes; appending a record adds exactly one after the whole records, and replacing one
// rewrites that record alone.

#include "fuzz_check.h"

#include "backup/backup_log.h"

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path log = FuzzScratchFile(data, size, "_Backup.log");
    const std::vector<CBackupLogRecord> records = ReadBackupLog(log);
    const size_t whole = size / kLogRecordSize;
    FUZZ_CHECK(records.size() == whole);
    for (size_t i = 0; i < whole; ++i) {
        const auto encoded = EncodeLogRecord(records[i]);
        FUZZ_CHECK(std::memcmp(encoded.data(), data + i * kLogRecordSize, kLogRecordSize) == 0);
    }

    // Replacing a record rewrites the first record with the same set name and generation
    // and nothing else; without such a record nothing is written.
    if (whole > 0) {
        CBackupLogRecord changed = records.back();
        changed.SetSetName(changed.SetName()); // a stored name is at most three letters
        changed.completed ^= 1;
        changed.savedAt ^= 1;
        size_t first = 0;
        while (first < whole && !(records[first].SetName() == changed.SetName() &&
                                  records[first].generation == changed.generation))
            ++first;
        std::vector<uint8_t> want(data, data + size);
        const bool found = first < whole;
        FUZZ_CHECK(WriteBackupLogRecord(log, changed, kLogReplace) == found);
        if (found) {
            const auto encoded = EncodeLogRecord(changed);
            std::memcpy(want.data() + first * kLogRecordSize, encoded.data(), kLogRecordSize);
        }
        FUZZ_CHECK(FileBytes(log) == want);
    }

    CBackupLogRecord added;
    added.SetSetName("ZZZ");
    added.generation = static_cast<int32_t>(size);
    added.savedAt = 1700000000;
    added.completed = 1;
    FUZZ_CHECK(WriteBackupLogRecord(log, added, kLogAppend));
    const std::vector<CBackupLogRecord> after = ReadBackupLog(log);
    FUZZ_CHECK(after.size() == whole + 1);
    FUZZ_CHECK(EncodeLogRecord(after.back()) == EncodeLogRecord(added));
    return 0;
}
