// The backup log's records on disk, and the choice of generation from them.
#include "backup_fixture.h"

#include "backup/generation.h"

#include <fstream>

namespace {

CBackupLogRecord Record(const std::string& set, int generation, int64_t savedAt,
                        int completed = 1) {
    CBackupLogRecord r;
    r.SetSetName(set);
    r.generation = generation;
    r.savedAt = savedAt;
    r.completed = completed;
    return r;
}

std::string Bytes(const std::vector<CBackupLogRecord>& records, const std::string& tail = {}) {
    std::string bytes;
    for (const CBackupLogRecord& r : records) {
        const auto b = EncodeLogRecord(r);
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return bytes + tail;
}

TEST(BackupLogRecord, FieldsLieAtTheirOffsetsLittleEndian) {
    CBackupLogRecord r = Record("MON", -2, (int64_t{1} << 32) + 0x0102, 1);
    r.databaseGroup = 3;
    r.othersGroup = 0x01020304;
    const auto b = EncodeLogRecord(r);
    const uint8_t expected[kLogRecordSize] = {
        'M', 'O', 'N', 0, 0xFE, 0xFF, 0xFF, 0xFF,              // name, generation -2
        0x02, 0x01, 0, 0, 1, 0, 0, 0,                          // savedAt, low 32 bits first
        1, 0, 0, 0, 3, 0, 0, 0, 0x04, 0x03, 0x02, 0x01,        // completed, groups
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};                   // reserved
    EXPECT_TRUE(std::equal(b.begin(), b.end(), expected));
    const CBackupLogRecord back = DecodeLogRecord(b.data());
    EXPECT_EQ(back.SetName(), "MON");
    EXPECT_EQ(back.generation, -2);
    EXPECT_EQ(back.savedAt, (int64_t{1} << 32) + 0x0102);
    EXPECT_EQ(back.othersGroup, 0x01020304);
}

class BackupLogFile : public BackupTest {
protected:
    fs::path LogPath() const { return m_dir / kLogFileName; }
    void Write(const std::string& bytes) {
        std::ofstream(LogPath(), std::ios::binary) << bytes;
    }
};

// A record cut short at the end is not read; replacing keeps it byte for byte, appending
// starts at the last whole record so later records stay aligned.
TEST_F(BackupLogFile, CutShortTailIsIgnoredKeptOnReplaceAndOverwrittenOnAppend) {
    const std::string tail("CMN\0\x02\0\0\0garbage", 15);
    ASSERT_EQ(tail.size(), 15u);
    Write(Bytes({Record("CMN", 1, 100), Record("CMN", 2, 200)}, tail));
    ASSERT_EQ(ReadBackupLog(LogPath()).size(), 2u);

    ASSERT_TRUE(WriteBackupLogRecord(LogPath(), Record("CMN", 2, 900), kLogReplace));
    EXPECT_EQ(ReadFile(LogPath()), Bytes({Record("CMN", 1, 100), Record("CMN", 2, 900)}, tail));

    // No record of that set and generation: nothing changes.
    EXPECT_FALSE(WriteBackupLogRecord(LogPath(), Record("MON", 2, 950), kLogReplace));
    EXPECT_EQ(ReadFile(LogPath()), Bytes({Record("CMN", 1, 100), Record("CMN", 2, 900)}, tail));

    ASSERT_TRUE(WriteBackupLogRecord(LogPath(), Record("CMN", 3, 1000), kLogAppend));
    const auto records = ReadBackupLog(LogPath());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(fs::file_size(LogPath()), 3 * kLogRecordSize);
    EXPECT_EQ(records[2].generation, 3);
    EXPECT_EQ(records[2].savedAt, 1000);
}

TEST_F(BackupLogFile, MissingLogIsCreatedByAppendAndUnwritableLogWritesNothing) {
    EXPECT_TRUE(ReadBackupLog(LogPath()).empty());
    ASSERT_TRUE(WriteBackupLogRecord(LogPath(), Record("CMN", 1, 5), kLogAppend));
    EXPECT_EQ(ReadBackupLog(LogPath()).size(), 1u);
    EXPECT_FALSE(
        WriteBackupLogRecord(m_dir / "missing" / kLogFileName, Record("CMN", 1, 5), kLogAppend));
}

struct ChoiceCase {
    const char* what;
    bool logExists;
    std::vector<CBackupLogRecord> log;
    int count;
    int sameDay;
    int generation;
    int mode;
};

TEST(ChooseGeneration, Cases) {
    const LocalDay today = OffsetZoneDay(kMonday + 12 * 3600, 0);
    const auto utc = [](int64_t t) { return OffsetZoneDay(t, 0); };
    const int64_t big = int64_t{1} << 32;
    const ChoiceCase cases[] = {
        {"no log", false, {Record("CMN", 3, 1)}, 3, 1, 1, kLogAppend},
        {"empty log", true, {}, 3, 0, 1, kLogAppend},
        {"first free", true, {Record("CMN", 1, 10), Record("CMN", 3, 5)}, 3, 0, 2, kLogAppend},
        {"other set does not use it", true, {Record("MON", 1, 10)}, 3, 0, 1, kLogAppend},
        {"all used: oldest", true,
         {Record("CMN", 1, 30), Record("CMN", 2, 10), Record("CMN", 3, 20)}, 3, 0, 2, kLogReplace},
        {"equal times: earlier record", true,
         {Record("CMN", 1, 30), Record("CMN", 3, 10), Record("CMN", 2, 10)}, 3, 0, 3, kLogReplace},
        {"64-bit times", true, {Record("CMN", 1, big + 10), Record("CMN", 2, 20)}, 2, 0, 2,
         kLogReplace},
        {"negative time is oldest", true, {Record("CMN", 1, 5), Record("CMN", 2, -5)}, 2, 0, 2,
         kLogReplace},
        {"N = 0: oldest", true, {Record("CMN", 7, 50), Record("CMN", 5, 40)}, 0, 0, 5, kLogReplace},
        {"N < 0: oldest", true, {Record("CMN", 7, 50), Record("CMN", 5, 40)}, -1, 0, 5,
         kLogReplace},
        {"N = 0, no record of the set", true, {Record("TUE", 1, 50)}, 0, 0, 0, kLogReplace},
        {"same day: reused", true, {Record("CMN", 1, 10), Record("CMN", 2, kMonday + 60)}, 3, 1, 2,
         kLogReplace},
        {"same day: first of the day, any set", true,
         {Record("SUN", 3, kMonday + 5), Record("CMN", 2, kMonday + 60)}, 3, 1, 3, kLogReplace},
        {"same day: generation above N", true,
         {Record("CMN", 4, kMonday + 5), Record("CMN", 1, 10)}, 3, 1, 2, kLogAppend},
        {"same day off", true, {Record("CMN", 1, kMonday + 60)}, 3, 0, 2, kLogAppend},
    };
    for (const ChoiceCase& c : cases) {
        const GenerationChoice g =
            ChooseGeneration(c.logExists, c.log, "CMN", c.count, c.sameDay, today, utc);
        EXPECT_EQ(g.generation, c.generation) << c.what;
        EXPECT_EQ(g.logMode, c.mode) << c.what;
    }
}

} // namespace
