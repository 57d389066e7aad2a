/*
 * Drives SaveFileWithRecord with callbacks that log their names, and compares the step it reports,
 * the callbacks that ran and the rows stored afterwards. The table of cases makes a different step
 * fail in each row, up to one save that succeeds. Every case has its own database folder, so
 * identifiers start afresh.
 */
#include "outside/record_save.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each step of a save runs only when the one before it worked, and a save that stops before
// its record leaves the table as it was (also the identifier drawn inside the transaction).
TEST(RecordSaveTest, StepsRunInOrderAndOnlyTheRecordOfAWrittenFileIsKept) {
    struct Case {
        const char* name;
        bool database, prepares, writes;
        RecordSaveStep expected;
        std::vector<std::string> ran;
    };
    const std::vector<Case> cases = {
        {"no database", false, true, true, RecordSaveStep::Database, {}},
        {"prepare declines", true, false, true, RecordSaveStep::Prepare, {"prepare"}},
        {"file not written", true, true, false, RecordSaveStep::File, {"prepare", "write"}},
        {"saved", true, true, true, RecordSaveStep::Done, {"prepare", "write", "record"}},
    };
    std::random_device rd;
    const fs::path root = fs::temp_directory_path() / ("record-save-" + std::to_string(rd()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = root / c.name;
        fs::create_directories(dir);
        // The folder none/ is never created, so the database cannot open and no callback may run.
        const std::string dbDir = c.database ? dir.string() + "/" : (dir / "none/").string();
        std::vector<std::string> ran;
        std::string id;
        RecordSaveSteps steps;
        steps.prepare = [&](CMovaSaveSession& session) {
            ran.push_back("prepare");
            // The identifier is drawn even when prepare then declines, which shows that a drawn
            // number alone stores no row.
            id = session.NextId("0000000007");
            return c.prepares;
        };
        steps.write = [&] {
            ran.push_back("write");
            return c.writes;
        };
        steps.record = [&] {
            ran.push_back("record");
            return MovaRecord{"0000000007", id, "3", "0000000000", "20240301", "", "2"};
        };
        EXPECT_EQ(SaveFileWithRecord(dbDir, steps), c.expected);
        EXPECT_EQ(ran, c.ran);
        // Without a database nothing was drawn and there is no table to list.
        if (!c.database)
            continue;
        EXPECT_EQ(id, "0000000001");
        std::vector<MovaRecord> stored;
        ASSERT_EQ(ListPatientAnalyses(dbDir, "0000000007", stored), kRlOk);
        EXPECT_EQ(stored.size(), c.expected == RecordSaveStep::Done ? 1u : 0u);
    }
    fs::remove_all(root);
}

} // namespace
