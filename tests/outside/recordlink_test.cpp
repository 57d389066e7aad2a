/*
 * Exercises the analysis, patient and photo tables on real database files in a fresh temporary
 * folder. A test fills a table object's Record(), stores it with Insert, Update or a helper such
 * as SaveMovaRecord, and reads it back by exact key, by cursor or as a list. Cursor reads start
 * from the key buffer set beforehand and leave the row they found in Record(). Further tests cover
 * transactions, the drawing of identifiers in a CMovaSaveSession, several connections to one file,
 * field widths and failing opens.
 */
#include "outside/recordlink.h"
#include "outside/recordlink_ops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class RecordlinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        m_dir = fs::temp_directory_path() / ("recordlink-" + std::to_string(rd()));
        fs::create_directories(m_dir);
        m_strDbDir = m_dir.string() + "/";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Only key, identifier and comment vary. The other fields are constant, so a test that
    // compares whole records changes just the fields it is about.
    static MovaRecord mova(const std::string& key, const std::string& id,
                           const std::string& comment = "") {
        return {key, id, "0", "0000000001", "20240301", comment, "3"};
    }
    // A failing ASSERT leaves only this helper, not the test that called it. Closing the table at
    // the end means the test's own connection meets committed rows and no open transaction.
    void insert(const std::vector<MovaRecord>& records) {
        CMovaDB table(m_strDbDir);
        ASSERT_EQ(table.Open(0), 0);
        for (const MovaRecord& r : records) {
            table.Record() = r;
            ASSERT_EQ(table.Insert(), 0) << r.m_strPatientKey << " " << r.m_strAnalysisId;
        }
        table.Close();
    }

    fs::path m_dir;
    std::string m_strDbDir;
};

// Reduces records to key/identifier texts, so that a wrong order shows up readably in a failure
// message.
std::vector<std::string> keysOf(const std::vector<MovaRecord>& records) {
    std::vector<std::string> keys;
    for (const MovaRecord& r : records)
        keys.push_back(r.m_strPatientKey + "/" + r.m_strAnalysisId);
    return keys;
}

TEST_F(RecordlinkTest, CursorWalksInKeyOrderAcrossPatients) {
    // Inserted out of order on purpose.
    insert({mova("0000000002", "0000000010"), mova("0000000001", "0000000002"),
            mova("0000000003", "0000000001"), mova("0000000002", "0000000001"),
            mova("0000000001", "0000000001"), mova("0000000002", "0000000009")});
    CMovaDB t(m_strDbDir);
    ASSERT_EQ(t.Open(0), 0);
    EXPECT_NE(t.IsEOF(), 0); // no current record yet

    // Identifier 0000000000 lies below those stored, so GetGREQ lands on the patient's first
    // record. The digits are zero-padded, which makes text order and number order agree:
    // 0000000009 comes before 0000000010.
    ASSERT_EQ(t.SetKeyBuffer({"0000000002", "0000000000"}, kRecordKeyLength), 0);
    ASSERT_EQ(t.SetKey(0), 0);
    ASSERT_EQ(t.GetGREQ(), 0);
    std::vector<MovaRecord> walked{t.Record()};
    while (t.GetNEXT() == 0)
        walked.push_back(t.Record());
    EXPECT_NE(t.IsEOF(), 0);
    // The walk does not stop at the end of patient 2 but runs on into patient 3. Code that wants
    // one patient has to compare the key after each step.
    EXPECT_EQ(keysOf(walked),
              (std::vector<std::string>{"0000000002/0000000001", "0000000002/0000000009",
                                        "0000000002/0000000010", "0000000003/0000000001"}));
    // Past the end the record stays the last one found, and GetNEXT keeps failing.
    EXPECT_EQ(t.Record().m_strPatientKey, "0000000003");
    EXPECT_NE(t.GetNEXT(), 0);

    // The largest ten-digit identifier serves as an upper bound, so GetLEEQ finds the patient's
    // last record. That success also clears the end-of-file state, and GetNEXT goes on from the
    // row found.
    t.SetKeyBuffer({"0000000002", "9999999999"}, kRecordKeyLength);
    ASSERT_EQ(t.GetLEEQ(), 0);
    EXPECT_EQ(t.Record().m_strAnalysisId, "0000000010");
    EXPECT_EQ(t.IsEOF(), 0);
    ASSERT_EQ(t.GetNEXT(), 0);
    EXPECT_EQ(t.Record().m_strPatientKey, "0000000003");

    // Identifier 5 is not stored and lies between 1 and 9: GetLEEQ goes down to 1, GetGREQ goes up
    // to 9, and GetEQ finds nothing.
    t.SetKeyBuffer({"0000000002", "0000000005"}, kRecordKeyLength);
    ASSERT_EQ(t.GetLEEQ(), 0);
    EXPECT_EQ(keysOf({t.Record()}), std::vector<std::string>{"0000000002/0000000001"});
    ASSERT_EQ(t.GetGREQ(), 0);
    EXPECT_EQ(keysOf({t.Record()}), std::vector<std::string>{"0000000002/0000000009"});
    EXPECT_NE(t.GetEQ(), 0);
    EXPECT_EQ(t.Record().m_strAnalysisId, "0000000009"); // unchanged by the failed call

    // This key lies below every stored row. The failed search also drops the cursor position, so
    // GetNEXT reports kRlNoPosition and does not start from the first row.
    t.SetKeyBuffer({"0000000000", "9999999999"}, kRecordKeyLength);
    EXPECT_EQ(t.GetLEEQ(), kRlNotFound);
    EXPECT_NE(t.IsEOF(), 0);
    EXPECT_EQ(t.GetNEXT(), kRlNoPosition);

    // Misuse of the key calls.
    EXPECT_NE(t.SetKey(1), 0);
    // A length of 20 covers the patient key alone. The key buffer is accepted with the full
    // kRecordKeyLength and refused with this part of it.
    EXPECT_NE(t.SetKeyBuffer({"0000000002", ""}, 20), 0);

    std::vector<MovaRecord> listed;
    ASSERT_EQ(ListPatientAnalyses(t, "0000000002", listed), 0);
    EXPECT_EQ(keysOf(listed),
              (std::vector<std::string>{"0000000002/0000000001", "0000000002/0000000009",
                                        "0000000002/0000000010"}));
    // This overload takes the folder and needs no open table from the caller.
    ASSERT_EQ(ListPatientAnalyses(m_strDbDir, "0000000003", listed), 0);
    EXPECT_EQ(keysOf(listed), std::vector<std::string>{"0000000003/0000000001"});
    // A patient without records is a success with an empty list. The vector still holds the row of
    // patient 3 here, so the call must clear it.
    ASSERT_EQ(ListPatientAnalyses(m_strDbDir, "0000000009", listed), 0);
    EXPECT_TRUE(listed.empty());
}

TEST_F(RecordlinkTest, PatientTableWalksByRegistrationNumber) {
    for (const char* regNo : {"0000000030", "0000000010", "0000000020"})
        ASSERT_EQ(SavePatientRecord(m_strDbDir, {regNo, "名前", "ナマエ", "1", "", "", ""}), 0);
    CPatientDB t(m_strDbDir);
    ASSERT_EQ(t.Open(0), 0);
    // Registration number 15 is not stored, so the search moves up to 20; the walk then gives 30
    // and ends. The insertion order 30, 10, 20 plays no part.
    ASSERT_EQ(t.SetKeyBuffer({"0000000015", ""}, kPatientKeyLength), 0);
    ASSERT_EQ(t.GetGREQ(), 0);
    EXPECT_EQ(t.Record().m_strRegNo, "0000000020");
    ASSERT_EQ(t.GetNEXT(), 0);
    EXPECT_EQ(t.Record().m_strRegNo, "0000000030");
    EXPECT_EQ(t.GetNEXT(), kRlEndOfFile);
    EXPECT_NE(t.IsEOF(), 0);
}

TEST_F(RecordlinkTest, InsertThenUpdate) {
    CMovaDB t(m_strDbDir);
    ASSERT_EQ(t.Open(0), 0);
    t.Record() = mova("0000000001", "0000000001", "first");
    ASSERT_EQ(t.Insert(), 0);
    t.Record().m_strComment = "second";
    // Insert does not overwrite an existing key. The refused call leaves Record() as it was, so
    // the Update that follows can store the same buffer.
    EXPECT_EQ(t.Insert(), kRlDuplicate);
    ASSERT_EQ(t.Update(), 0);
    t.Record() = mova("0000000001", "0000000002", "nobody");
    // Update does not create a missing row either, so a caller that cannot know whether the key
    // exists has to try both calls.
    EXPECT_EQ(t.Update(), kRlNotFound);

    ASSERT_EQ(t.GetMovaData("0000000001", "0000000001"), 0);
    EXPECT_EQ(t.Record().m_strComment, "second");
    EXPECT_NE(t.GetMovaData("0000000001", "0000000002"), 0);
    EXPECT_EQ(t.Record().m_strComment, "second"); // unchanged by the failed read

    // The whole save sequence inserts first, then updates the same key.
    MovaRecord r = mova("0000000005", "0000000001", "new");
    ASSERT_EQ(SaveMovaRecord(m_strDbDir, r), 0);
    r.m_strComment = "changed";
    r.m_strCycleCount = "12";
    ASSERT_EQ(SaveMovaRecord(m_strDbDir, r), 0);
    ASSERT_EQ(t.GetMovaData("0000000005", "0000000001"), 0);
    // Comparing the whole record shows that the second save replaced the cycle count along with
    // the comment.
    EXPECT_EQ(t.Record(), r);
}

TEST_F(RecordlinkTest, AbortedOrUnfinishedTransactionsLeaveNothing) {
    {
        CMovaDB t(m_strDbDir);
        ASSERT_EQ(t.Open(0), 0);
        ASSERT_EQ(t.BeginTran(), 0);
        // Transactions do not nest. The refused second call leaves the first transaction open,
        // which the insert and the abort below rely on.
        EXPECT_EQ(t.BeginTran(), kRlTransaction);
        t.Record() = mova("0000000001", "0000000001");
        ASSERT_EQ(t.Insert(), 0);
        ASSERT_EQ(t.GetMovaData("0000000001", "0000000001"), 0); // visible inside
        ASSERT_EQ(t.AbortTran(), 0);
        EXPECT_EQ(t.GetMovaData("0000000001", "0000000001"), kRlNotFound);
        // AbortTran has already ended the transaction, so there is none left to commit.
        EXPECT_EQ(t.EndTran(), kRlTransaction);

        ASSERT_EQ(t.BeginTran(), 0);
        t.Record() = mova("0000000001", "0000000002");
        ASSERT_EQ(t.Insert(), 0);
        ASSERT_EQ(t.Close(), 0); // closing rolls back
    }
    {
        CMovaSaveSession session(m_strDbDir);
        ASSERT_EQ(session.Status(), 0);
        EXPECT_EQ(session.NextId("0000000001"), "0000000001");
        // destroyed without Commit
    }
    // The list starts with a dummy entry, so an empty result proves both that it was cleared and
    // that neither the closed table nor the dropped session left a row.
    std::vector<MovaRecord> listed{mova("x", "y")};
    ASSERT_EQ(ListPatientAnalyses(m_strDbDir, "0000000001", listed), 0);
    EXPECT_TRUE(listed.empty());
}

TEST_F(RecordlinkTest, NextIdentifier) {
    struct Case {
        const char* name;
        std::vector<MovaRecord> stored;
        const char* expected;
    };
    // The next identifier is the patient's highest plus one, padded to ten digits: 41 gives
    // 0000000042, and 99 with 100 gives 0000000101. Rows of patients 6 and 8 do not count for
    // patient 7. After 9999999999 no ten-digit number is left, and the result is an empty string.
    const std::vector<Case> cases = {
        {"empty table", {}, "0000000001"},
        {"after 41",
         {mova("0000000007", "0000000003"), mova("0000000007", "0000000041")},
         "0000000042"},
        {"only neighbours",
         {mova("0000000006", "0000000041"), mova("0000000008", "0000000005")},
         "0000000001"},
        {"highest of several",
         {mova("0000000007", "0000000099"), mova("0000000007", "0000000100"),
          mova("0000000008", "0000000500")},
         "0000000101"},
        {"ten digits used up", {mova("0000000007", "9999999999")}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the database file gives each case an empty table; otherwise the rows of earlier
        // cases would raise the expected number.
        fs::remove(m_dir / kRecordlinkFileName);
        insert(c.stored);
        CMovaDB t(m_strDbDir);
        ASSERT_EQ(t.Open(0), 0);
        EXPECT_EQ(NextAnalysisId(t, "0000000007"), c.expected);
    }
}

TEST_F(RecordlinkTest, SaveSessionNumbersAndCommits) {
    insert({mova("0000000007", "0000000041")});
    std::string id;
    {
        CMovaSaveSession session(m_strDbDir);
        ASSERT_EQ(session.Status(), 0);
        id = session.NextId("0000000007");
        ASSERT_EQ(id, "0000000042");
        ASSERT_EQ(session.Commit(mova("0000000007", id, "saved")), 0);
        // A session stores one record. After its commit a further one is refused, even before the
        // key could clash, and the stored comment stays "saved".
        EXPECT_NE(session.Commit(mova("0000000007", id, "again")), 0);
    }
    CMovaDB t(m_strDbDir);
    ASSERT_EQ(t.Open(0), 0);
    ASSERT_EQ(t.GetMovaData("0000000007", id), 0);
    EXPECT_EQ(t.Record().m_strComment, "saved");

    // A session on a missing folder can still be used: it reports the failure in Status(), draws
    // an empty identifier and refuses to commit. Callers must check for the empty identifier
    // before they name a file after it.
    CMovaSaveSession nowhere((m_dir / "missing").string());
    EXPECT_NE(nowhere.Status(), 0);
    EXPECT_EQ(nowhere.NextId("0000000007"), "");
    EXPECT_NE(nowhere.Commit(mova("0000000007", "0000000043")), 0);
}

// Analysis saves of one patient running at the same moment on their own connections (as
// two analysis programs do) each draw an identifier no other save draws; every record is
// kept. The session holds the write transaction from the draw to the commit.
TEST_F(RecordlinkTest, ConcurrentSaveSessionsNeverDrawOneIdentifierTwice) {
    constexpr int kThreads = 6, kSaves = 8;
    // The outer vector gets its full size before the threads start and is not resized later. Each
    // thread appends only to its own inner list, so no lock is needed.
    std::vector<std::vector<std::string>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t, &drawn] {
            for (int i = 0; i < kSaves; ++i) {
                CMovaSaveSession session(m_strDbDir);
                // A session that could not start is skipped without a retry; the missing save then
                // shows in the total of 6 * 8 = 48 below.
                if (session.Status() != 0)
                    continue;
                const std::string id = session.NextId("0000000007");
                // A save writes its analysis file while the transaction is open.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (!id.empty() && session.Commit(mova("0000000007", id)) == 0)
                    drawn[static_cast<size_t>(t)].push_back(id);
            }
        });
    for (std::thread& th : threads)
        th.join();
    std::set<std::string> ids;
    size_t saved = 0;
    for (const auto& list : drawn) {
        saved += list.size();
        // The set drops duplicates, so it is as large as the number of saves only if no identifier
        // was drawn twice.
        ids.insert(list.begin(), list.end());
    }
    EXPECT_EQ(saved, static_cast<size_t>(kThreads * kSaves)); // the busy wait lets all finish
    EXPECT_EQ(ids.size(), saved);
    CMovaDB table(m_strDbDir);
    ASSERT_EQ(table.Open(0), 0);
    int rows = 0;
    // An empty identifier sorts before the others, so the walk starts at the first row. The table
    // holds only this patient, so counting to the end of the table counts the saved records.
    ASSERT_EQ(table.SetKeyBuffer({"0000000007", ""}, kRecordKeyLength), 0);
    ASSERT_EQ(table.SetKey(0), 0);
    for (int rc = table.GetGREQ(); rc == 0; rc = table.GetNEXT())
        ++rows;
    EXPECT_EQ(rows, static_cast<int>(saved));
}

TEST_F(RecordlinkTest, SqlTextInValuesIsStoredAsPlainText) {
    const std::string evil = "x'); DROP TABLE mova; --";
    const std::string key = "1' OR '1'='1"; // fits the 20-byte key field
    const std::string quoted = "it's \"quoted\" ; DELETE FROM patient";
    MovaRecord r{key, "0000000001", "0", "0000000000", "20240301", evil, "3"};
    ASSERT_EQ(SaveMovaRecord(m_strDbDir, r), 0);
    ASSERT_EQ(SavePatientRecord(m_strDbDir, {key, evil, quoted, "1", "", evil, quoted}), 0);

    CMovaDB t(m_strDbDir);
    ASSERT_EQ(t.Open(0), 0);
    ASSERT_EQ(t.GetMovaData(key, "0000000001"), 0);
    EXPECT_EQ(t.Record(), r);
    // If the key text were taken as part of a condition, its OR would match other keys. Patient 1
    // has no record, so the lookup must find nothing.
    EXPECT_EQ(t.GetMovaData("1", "0000000001"), kRlNotFound);
    std::vector<MovaRecord> listed;
    ASSERT_EQ(ListPatientAnalyses(t, key, listed), 0);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(NextAnalysisId(t, key), "0000000002");

    CPatientDB p(m_strDbDir);
    ASSERT_EQ(p.Open(0), 0);
    ASSERT_EQ(p.GetPatientData(key), 0);
    EXPECT_EQ(p.Record().m_strName, evil);
    EXPECT_EQ(p.Record().m_strComment, quoted);
    // The tables are still there and writable.
    t.Record() = mova("0000000001", "0000000001");
    EXPECT_EQ(t.Insert(), 0);
    // Patient 0000000001 now has a row as well, yet the list for the quoted key still holds one
    // record. The key is compared as text and does not widen the selection.
    ASSERT_EQ(ListPatientAnalyses(t, key, listed), 0);
    EXPECT_EQ(listed.size(), 1u);
}

// The width counts one byte for the terminator, so width 4 keeps three bytes. The input is UTF-8,
// but the length is measured in code page 932, and a character that does not fit whole is dropped.
TEST(CutToFieldTest, CutsOnCharacterBoundaryInCodePage932Bytes) {
    const std::string a = "あ"; // 2 bytes in code page 932, 3 in UTF-8
    const std::string ka = "ｱ"; // half-width: 1 byte in code page 932, 3 in UTF-8
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    struct Case {
        std::string in;
        std::size_t width;
        std::string expected;
    };
    // With width 101 there is room for 100 bytes: 50 full-width characters, or 100 half-width
    // ones. After a leading x only 49 full-width characters fit, since the 50th would end at byte
    // 101. Width 6 leaves 5 bytes, enough for two characters, and width 7 fits three. An embedded
    // NUL ends the text.
    const std::vector<Case> cases = {
        {"abc", 4, "abc"},
        {"abcd", 4, "abc"},
        {"", 4, ""},
        {"abc", 0, ""},
        {std::string("ab\0cd", 5), 10, "ab"},
        {repeat(a, 60), 101, repeat(a, 50)},
        {"x" + repeat(a, 60), 101, "x" + repeat(a, 49)}, // 99 bytes: the 50th would split
        {repeat(ka, 120), 101, repeat(ka, 100)},
        {repeat(a, 3), 6, repeat(a, 2)},
        {repeat(a, 3), 7, repeat(a, 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutToField(c.in, c.width), c.expected) << c.in << " / " << c.width;
}

TEST_F(RecordlinkTest, TooLongValuesAreStoredCutToTheirFields) {
    std::string comment;
    for (int i = 0; i < 30; ++i)
        comment += "顎運動";
    MovaRecord r = mova("0000000001", "0000000001", "a" + comment);
    r.m_strType = "12";
    ASSERT_EQ(SaveMovaRecord(m_strDbDir, r), 0);
    CMovaDB t(m_strDbDir);
    ASSERT_EQ(t.Open(0), 0);
    ASSERT_EQ(t.GetMovaData("0000000001", "0000000001"), 0);
    // The comment has 90 full-width characters after the "a". Its field keeps 1 + 49 * 2 = 99
    // bytes in code page 932; in UTF-8 each kept character takes 3 bytes, hence 49 * 3.
    EXPECT_EQ(t.Record().m_strComment, "a" + comment.substr(0, 49 * 3));
    EXPECT_EQ(t.Record().m_strType, "1");

    // A key longer than its field finds the record stored under the cut key.
    EXPECT_EQ(t.GetMovaData("0000000001", "0000000001999"), 0);
}

TEST_F(RecordlinkTest, OpenFailsOutsideAnExistingFolder) {
    const std::string missing = (m_dir / "no" / "such").string();
    CMovaDB t(missing);
    // Open creates the database file but never its folder, so a mistyped path fails and leaves no
    // stray directories.
    EXPECT_EQ(t.Open(0), kRlNoFolder);
    EXPECT_FALSE(fs::exists(m_dir / "no"));
    EXPECT_EQ(t.GetMovaData("1", "2"), kRlNotOpen);
    EXPECT_EQ(t.BeginTran(), kRlNotOpen);
    EXPECT_NE(SaveMovaRecord(missing, mova("1", "2")), 0);

    CPatientDB empty("");
    EXPECT_EQ(empty.Open(0), kRlNoFolder);
    CPhotoDB badMode(m_strDbDir);
    // The other opens in these tests pass mode 0; mode 1 is refused although the folder exists.
    EXPECT_NE(badMode.Open(1), 0);

    std::ofstream(m_dir / kRecordlinkFileName) << "not a database at all, just some text\n";
    CMovaDB garbage(m_strDbDir);
    EXPECT_EQ(garbage.Open(0), kRlIoError);
    // A failed open must not leave the object half open, or later calls would run on an unusable
    // file and not report kRlNotOpen.
    EXPECT_FALSE(garbage.IsOpen());
}

TEST_F(RecordlinkTest, DefaultFolderFollowsXdgDataHome) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // The value is copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
    EXPECT_EQ(DefaultDatabaseDir(), (m_dir / "velvix" / "DATABASE").string() + "/");
    CMovaDB t;
    EXPECT_EQ(t.DbDir(), DefaultDatabaseDir());
    EXPECT_EQ(t.Open(0), kRlNoFolder);
    fs::create_directories(m_dir / "velvix" / "DATABASE");
    // The same object can be opened again after a failure, once the folder exists.
    EXPECT_EQ(t.Open(0), 0);
    EXPECT_TRUE(fs::exists(m_dir / "velvix" / "DATABASE" / kRecordlinkFileName));
    // An unset variable and an empty one are different states, so each is restored in its own way.
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(RecordlinkTest, SecondConnectionSeesOnlyCommittedData) {
    CMovaDB writer(m_strDbDir);
    CMovaDB reader(m_strDbDir);
    ASSERT_EQ(writer.Open(0), 0);
    ASSERT_EQ(reader.Open(0), 0);
    // The second writer below is meant to fail; 50 ms keeps that wait short.
    reader.SetBusyTimeout(50);

    ASSERT_EQ(writer.BeginTran(), 0);
    writer.Record() = mova("0000000001", "0000000001", "pending");
    ASSERT_EQ(writer.Insert(), 0);
    // The reader is neither blocked by the open transaction nor shown its row.
    EXPECT_EQ(reader.GetMovaData("0000000001", "0000000001"), kRlNotFound);
    // A second writer waits for the first and gives up after its timeout.
    EXPECT_EQ(reader.BeginTran(), kRlBusy);
    ASSERT_EQ(writer.EndTran(), 0);

    ASSERT_EQ(reader.GetMovaData("0000000001", "0000000001"), 0);
    EXPECT_EQ(reader.Record().m_strComment, "pending");
    ASSERT_EQ(reader.BeginTran(), 0);
    EXPECT_EQ(reader.EndTran(), 0);
}

TEST_F(RecordlinkTest, PhotoOfAnAnalysisFile) {
    ASSERT_EQ(SavePhotoRecord(m_strDbDir,
                              {"0000000007", "0000000003", "20240301", "正面", 6, "IMG_0001.3GP"}),
              0);
    MovaRecord r = mova("0000000007", "0000000042");
    r.m_strPhotoId = "0000000003";
    ASSERT_EQ(SaveMovaRecord(m_strDbDir, r), 0);

    PhotoRecord photo;
    // The name of the file without its extension, 0000000042, is the analysis identifier. Its
    // record names photo 0000000003, which is then read from the photo table. The test creates no
    // .kvt file, so only the path text matters.
    ASSERT_EQ(FindAnalysisPhoto(m_strDbDir, "0000000007",
                                m_strDbDir + "Mova/0000000007/0000000042.kvt", photo),
              0);
    EXPECT_EQ(photo.m_strPhotoId, "0000000003");
    EXPECT_EQ(photo.m_strComment, "正面");
    EXPECT_EQ(photo.m_nMovieType, 6);
    EXPECT_EQ(MovieExtension(photo.m_nMovieType), ".3gp");

    const PhotoRecord before = photo;
    // The name is not padded: 42.kvt does not stand for analysis 0000000042.
    EXPECT_EQ(FindAnalysisPhoto(m_strDbDir, "0000000007", "42.kvt", photo), kRlNotFound);
    EXPECT_EQ(FindAnalysisPhoto(m_strDbDir, "0000000007", "/x/0000000043.kvt", photo), kRlNotFound);
    // A failed search leaves the caller's photo record as it was.
    EXPECT_EQ(photo, before);

    // Codes just outside the range 1 to 7, here 0 and 8, give an empty extension.
    const std::vector<std::pair<int, std::string>> extensions = {
        {1, ".avi"}, {3, ".mpeg"}, {7, ".wmv"}, {0, ""}, {8, ""}};
    for (const auto& [code, ext] : extensions)
        EXPECT_EQ(MovieExtension(code), ext) << code;
}

} // namespace
