// The backup log's records on disk, and the choice of generation from them.
#include "backup_fixture.h"

#include "backup/generation.h"

#include <fstream>

namespace {

// Checks the backup log at three levels: the bytes of one record, a file of records being read,
// replaced and appended to, and the generation picked from a list of records. Record builds the
// input for all three. Bytes encodes records into the file content the middle tests write and
// expect, so those tests rely on the layout that the first test pins down. The choice of
// generation is tested on lists in memory and needs no file.
CBackupLogRecord Record(const std::string& set, int generation, int64_t savedAt,
                        int completed = 1) {
    CBackupLogRecord r;
    r.SetSetName(set);
    r.generation = generation;
    r.savedAt = savedAt;
    r.completed = completed;
    return r;
}

// Records follow each other without header or separator; tail stands for what an interrupted write
// left behind them.
std::string Bytes(const std::vector<CBackupLogRecord>& records, const std::string& tail = {}) {
    std::string bytes;
    for (const CBackupLogRecord& r : records) {
        const auto b = EncodeLogRecord(r);
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return bytes + tail;
}

TEST(BackupLogRecord, FieldsLieAtTheirOffsetsLittleEndian) {
    // The values make a wrong width or byte order visible: -2 must become FE FF FF FF, and the
    // time needs its upper half, giving 02 01 00 00 01 00 00 00.
    CBackupLogRecord r = Record("MON", -2, (int64_t{1} << 32) + 0x0102, 1);
    r.databaseGroup = 3;
    r.othersGroup = 0x01020304;
    const auto b = EncodeLogRecord(r);
    const uint8_t expected[kLogRecordSize] = {
        'M', 'O', 'N', 0, 0xFE, 0xFF, 0xFF, 0xFF, // name, generation -2
        2,   1,   0,   0, 1,    0,    0,    0,    // savedAt, low 32 bits first
        1,   0,   0,   0, 3,    0,    0,    0,    // completed, database group
        4,   3,   2,   1, 0,    0,    0,    0,    // others group, reserved
        0,   0,   0,   0, 0,    0,    0,    0};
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
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the next read. Earlier content is discarded.
    void Write(const std::string& bytes) { std::ofstream(LogPath(), std::ios::binary) << bytes; }
};

// A record cut short at the end is not read; replacing keeps it byte for byte, appending
// starts at the last whole record so later records stay aligned.
TEST_F(BackupLogFile, CutShortTailIsIgnoredKeptOnReplaceAndOverwrittenOnAppend) {
    // The length is given because the text contains zero bytes and would otherwise end after CMN.
    // The tail begins like a record of CMN generation 2, so reading it by mistake would yield a
    // third record.
    const std::string tail("CMN\0\x02\0\0\0garbage", 15);
    ASSERT_EQ(tail.size(), 15u);
    Write(Bytes({Record("CMN", 1, 100), Record("CMN", 2, 200)}, tail));
    ASSERT_EQ(ReadBackupLog(LogPath()).size(), 2u);

    // The record is found by set and generation and rewritten in place; only its time changes from
    // 200 to 900.
    ASSERT_TRUE(WriteBackupLogRecord(LogPath(), Record("CMN", 2, 900), kLogReplace));
    EXPECT_EQ(ReadFile(LogPath()), Bytes({Record("CMN", 1, 100), Record("CMN", 2, 900)}, tail));

    // No record of that set and generation: nothing changes.
    EXPECT_FALSE(WriteBackupLogRecord(LogPath(), Record("MON", 2, 950), kLogReplace));
    EXPECT_EQ(ReadFile(LogPath()), Bytes({Record("CMN", 1, 100), Record("CMN", 2, 900)}, tail));

    ASSERT_TRUE(WriteBackupLogRecord(LogPath(), Record("CMN", 3, 1000), kLogAppend));
    const auto records = ReadBackupLog(LogPath());
    ASSERT_EQ(records.size(), 3u);
    // The new record starts where the 15 stray bytes began and covers them, so exactly three whole
    // records remain.
    EXPECT_EQ(fs::file_size(LogPath()), 3 * kLogRecordSize);
    EXPECT_EQ(records[2].generation, 3);
    EXPECT_EQ(records[2].savedAt, 1000);
}

TEST_F(BackupLogFile, MissingLogIsCreatedByAppendAndUnwritableLogWritesNothing) {
    EXPECT_TRUE(ReadBackupLog(LogPath()).empty());
    ASSERT_TRUE(WriteBackupLogRecord(LogPath(), Record("CMN", 1, 5), kLogAppend));
    EXPECT_EQ(ReadBackupLog(LogPath()).size(), 1u);
    // Append creates the file but not the folder above it; the failure is reported by the return
    // value.
    EXPECT_FALSE(
        WriteBackupLogRecord(m_dir / "missing" / kLogFileName, Record("CMN", 1, 5), kLogAppend));
}

// One row of the table: count is the number of generations to keep, sameDay the option to reuse
// today's, and generation and mode are the expected result.
struct ChoiceCase {
    const char* what;
    int count;
    int sameDay;
    int generation;
    int mode;
    std::vector<CBackupLogRecord> log; // of "CMN" unless named
};

CBackupLogRecord R(int generation, int64_t savedAt, const std::string& set = "CMN") {
    return Record(set, generation, savedAt);
}

TEST(ChooseGeneration, Cases) {
    const LocalDay today = OffsetZoneDay(kMonday + 12 * 3600, 0);
    // Turns a record's time into its day in the same fixed zone as today, so the result does not
    // depend on the machine's zone.
    const auto utc = [](int64_t t) { return OffsetZoneDay(t, 0); };
    // The low 32 bits of big + 10 are just 10. Cut to 32 bits, that time would look older than 20
    // and generation 1 would be chosen instead of 2.
    const int64_t big = int64_t{1} << 32;
    const int64_t noon = kMonday + 12 * 3600;
    const int64_t early = kMonday + 5;
    // The order of records matters in several rows. Among equal times the earlier record wins, and
    // with the same-day option the first record of today decides, even one of another set. If its
    // generation is above the count, as 4 is above 3, it is passed over and the first free number
    // is used.
    const ChoiceCase cases[] = {
        {"empty log", 3, 0, 1, kLogAppend, {}},
        {"first free", 3, 0, 2, kLogAppend, {R(1, 10), R(3, 5)}},
        {"other set does not use it", 3, 0, 1, kLogAppend, {R(1, 10, "MON")}},
        {"all used: oldest", 3, 0, 2, kLogReplace, {R(1, 30), R(2, 10), R(3, 20)}},
        {"equal times: earlier record", 3, 0, 3, kLogReplace, {R(1, 30), R(3, 10), R(2, 10)}},
        {"64-bit times", 2, 0, 2, kLogReplace, {R(1, big + 10), R(2, 20)}},
        {"negative time is oldest", 2, 0, 2, kLogReplace, {R(1, 5), R(2, -5)}},
        {"N = 0: oldest", 0, 0, 5, kLogReplace, {R(7, 50), R(5, 40)}},
        {"N < 0: oldest", -1, 0, 5, kLogReplace, {R(7, 50), R(5, 40)}},
        {"N = 0, no record of the set", 0, 0, 0, kLogReplace, {R(1, 50, "TUE")}},
        {"same day: reused", 3, 1, 2, kLogReplace, {R(1, 10), R(2, noon)}},
        {"same day: first of the day", 3, 1, 3, kLogReplace, {R(3, early, "SUN"), R(2, noon)}},
        {"same day: generation above N", 3, 1, 2, kLogAppend, {R(4, early), R(1, 10)}},
        {"same day off", 3, 0, 2, kLogAppend, {R(1, noon)}},
    };
    for (const ChoiceCase& c : cases) {
        const GenerationChoice g =
            ChooseGeneration(true, c.log, "CMN", c.count, c.sameDay, today, utc);
        EXPECT_EQ(g.generation, c.generation) << c.what;
        EXPECT_EQ(g.logMode, c.mode) << c.what;
    }
    // Without a log file: generation 1, appended, whatever the other values.
    const GenerationChoice first = ChooseGeneration(false, {R(3, noon)}, "CMN", 3, 1, today, utc);
    EXPECT_EQ(first.generation, 1);
    EXPECT_EQ(first.logMode, kLogAppend);
}

} // namespace
