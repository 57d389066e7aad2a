// LTAutoBK --headless as a scheduler runs it: JSON on standard output, exit status.
#include "backup_fixture.h"

#include "../support/run_process.h"
#include "backup/backup_strings.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Starts the LTAUTOBK program as a process of its own with --headless, then checks the JSON it
// prints, its exit status and the files it leaves. Each test first writes settings and source
// files through the fixture, then calls Run, which parses the output; Ids reduces the messages to
// their numbers. The scripted host of the fixture plays no part here, so questions are answered by
// the program's own flags and defaults. Runs within a test share only the environment and what is
// on disk: settings, log and earlier copies.
class BackupHeadless : public BackupTest {
protected:
    void SetUp() override {
        BackupTest::SetUp();
        // The fixture's SetUp has to come first, because this path is built from m_dir.
        setenv("VELVIX_SETTINGS_DIR", (m_dir / "settings").c_str(), 1);
        // The set is chosen by the local weekday, so the zone is pinned. Setting it before each
        // test also undoes the change to Asia/Tokyo made by one of them.
        setenv("TZ", "UTC", 1);
    }
    // Hides BackupTest::Run, which runs the job at a clock passed as a number. A wrong exit status
    // is recorded without ending the test, so the output is still parsed and compared.
    nlohmann::json Run(std::vector<std::string> args, int expectedExit) {
        args.insert(args.begin(), "--headless");
        const RunResult r = RunProgram(LTAUTOBK, args, m_dir);
        EXPECT_EQ(r.exitCode, expectedExit) << r.err;
        try {
            return nlohmann::json::parse(r.out);
        } catch (const std::exception& e) {
            // The null value returned next makes a later lookup by key in a const result throw, so
            // the test ends there with this message already recorded.
            ADD_FAILURE() << "not JSON: " << r.out << "\n" << r.err;
            return {};
        }
    }
    // Keeps the order of the messages, so comparing with a list also checks which question came
    // first.
    static std::vector<int> Ids(const nlohmann::json& j) {
        std::vector<int> ids;
        for (const auto& m : j["messages"])
            ids.push_back(m["id"].get<int>());
        return ids;
    }
};

TEST_F(BackupHeadless, PrintsTheRunAsJsonAndTheSetFollowsTheZone) {
    Set("SUBDISK_BACKUP", "BK_PATH", m_backup.string());
    // With this option the set is named after the weekday instead of CMN. Both days get two
    // generations, so a third run of one set has to reuse a folder.
    SetInt("SUBDISK_BACKUP", "BK_OPTION", 1);
    for (const char* set : {"MON", "TUE"}) {
        SetInt("SUBDISK_BACKUP", std::string(set) + "_SEDAI", 2);
        SetInt("SUBDISK_BACKUP", std::string(set) + "_DATABASE", 1);
    }
    const fs::path db = Source("DATABASE");
    WriteFile(db / "a.txt", "a", kMonday);
    WriteFile(db / "sub" / "b.txt", "b", kMonday);
    // Must not be counted: three files lie in the source, yet filesCounted is expected to be 2.
    WriteFile(db / "Thumbs.db", "t", kMonday);
    const std::string now = std::to_string(kMonday + 20 * 3600); // Tuesday 05:00 in Tokyo

    const nlohmann::json j = Run({"--now", now}, 0);
    EXPECT_EQ(j["setName"], "MON");
    EXPECT_EQ(j["generationCount"], 2);
    EXPECT_EQ(j["generation"], 1);
    EXPECT_EQ(j["logMode"], kLogAppend);
    EXPECT_EQ(j["generationFolder"], m_backup.string() + "/MON/1/");
    EXPECT_EQ(j["filesCounted"], 2);
    EXPECT_EQ(j["filesCopied"], 2);
    EXPECT_EQ(j["filesWritten"], 2);
    EXPECT_EQ(j["completed"], true);
    ASSERT_EQ(Ids(j), std::vector<int>{kStrCopyFinished});
    EXPECT_EQ(j["messages"][0]["text"], BkString(kStrCopyFinished));
    EXPECT_EQ(j["messages"][0]["answer"], "ok");

    // The same run again: every copy is as new as its source.
    const nlohmann::json again = Run({"--now", now}, 0);
    EXPECT_EQ(again["generation"], 2);
    // The clock stays the same and only the zone moves, so the change from MON to TUE can come
    // from nothing else. TUE has no records yet and starts at generation 1 again.
    setenv("TZ", "Asia/Tokyo", 1);
    const nlohmann::json tokyo = Run({"--now", now}, 0);
    EXPECT_EQ(tokyo["setName"], "TUE");
    const nlohmann::json tokyoAgain = Run({"--now", now}, 0);
    EXPECT_EQ(tokyoAgain["generation"], 2);
    EXPECT_EQ(tokyoAgain["filesCopied"], 2);
    ASSERT_TRUE(fs::exists(m_backup / "TUE" / "1" / "DATABASE" / "a.txt"));
    // Both TUE generations are used and their times are equal, so the earlier record, generation
    // 1, is taken. Its copies already match the sources and nothing is written. There is no damage
    // flag, so the extra option has no effect.
    const nlohmann::json noChange = Run({"--now", now, "--on-damage", "stop"}, 0);
    EXPECT_EQ(noChange["generation"], 1);
    EXPECT_EQ(noChange["filesWritten"], 0);
    // Five runs leave four records: MON 1, MON 2, TUE 1 and TUE 2 were appended, and the fifth run
    // replaced that of TUE 1.
    EXPECT_EQ(ReadBackupLog(m_backup / kLogFileName).size(), 4u);
}

TEST_F(BackupHeadless, DamageFlagIsAnsweredByOnDamage) {
    CommonSet(1);
    const fs::path db = Source("DATABASE");
    WriteFile(db / "a.txt", "a", kMonday);
    const fs::path flag = db / kDamageFlagName;
    WriteFile(flag, "", kMonday);

    // Without --on-damage the question is answered with stop. The run ends before a generation is
    // chosen, hence the null, and before the backup folder is made.
    const nlohmann::json stopped = Run({}, 1);
    EXPECT_EQ(Ids(stopped), std::vector<int>{kDlgStop});
    EXPECT_EQ(stopped["messages"][0]["answer"], "stop");
    EXPECT_TRUE(stopped["generation"].is_null());
    EXPECT_EQ(stopped["completed"], false);
    EXPECT_TRUE(fs::exists(flag));
    EXPECT_FALSE(fs::exists(m_backup));

    // Reset brings a second question, answered yes; only then is the flag removed and the copy
    // made.
    const nlohmann::json reset = Run({"--on-damage", "reset"}, 0);
    EXPECT_EQ(Ids(reset), (std::vector<int>{kDlgStop, kStrResetQuestion, kStrCopyFinished}));
    EXPECT_EQ(reset["messages"][0]["answer"], "reset");
    EXPECT_EQ(reset["messages"][1]["answer"], "yes");
    EXPECT_FALSE(fs::exists(flag));
    EXPECT_TRUE(fs::exists(m_backup / "CMN" / "1" / "DATABASE" / "a.txt"));
}

// What a window run refuses, a scheduled run refuses with exit status 1: nothing set for the
// day, and a backup disk that is not there.
TEST_F(BackupHeadless, NothingSetAndAMissingDiskExitWithOne) {
    Set("SUBDISK_BACKUP", "BK_PATH", m_backup.string());
    WriteFile(Source("DATABASE") / "a.txt", "a", kMonday);
    nlohmann::json j = Run({}, 1);
    EXPECT_EQ(Ids(j), std::vector<int>{kStrNothingSet});
    EXPECT_EQ(j["completed"], false);

    // Enabling the group removes the first reason for refusal, so the missing parent folder is the
    // only one left.
    SetInt("SUBDISK_BACKUP", "CMN_DATABASE", 1);
    Set("SUBDISK_BACKUP", "BK_PATH", (m_dir / "unmounted" / "bk").string());
    j = Run({}, 1);
    EXPECT_EQ(Ids(j), std::vector<int>{kStrTargetDiskMissing});
    EXPECT_FALSE(fs::exists(m_dir / "unmounted"));
    EXPECT_FALSE(fs::exists(m_backup));
}

// A failed copy is never answered by going on: the run stops and says so.
TEST_F(BackupHeadless, FailedCopyStopsTheRunWithExitStatusOne) {
    CommonSet(1);
    const fs::path db = Source("DATABASE");
    WriteFile(db / "a.txt", "a", kMonday);
    // b.txt cannot be copied: a folder of its name, older than it, is in the way.
    WriteFile(db / "b.txt", "b", 2000);
    const fs::path blocked = m_backup / "CMN" / "1" / "DATABASE" / "b.txt";
    WriteFile(blocked / "inside.txt", "x", 1000);
    // Must follow the writing of inside.txt, since adding an entry updates the folder's own time.
    // At 1000 against 2000 for the source, the copy counts as out of date and is attempted.
    SetTimes(blocked, 1000);
    WriteFile(db / "c.txt", "c", kMonday);
    const nlohmann::json j = Run({}, 1);
    // The failure itself is reported with id 0, followed by the question whether to stop.
    EXPECT_EQ(Ids(j), (std::vector<int>{0, kStrStopQuestion}));
    EXPECT_EQ(j["messages"][1]["answer"], "yes");
    EXPECT_EQ(j["completed"], false);
    // Shows that the run ended at b.txt rather than skipping it; this relies on b.txt being
    // visited before c.txt.
    EXPECT_FALSE(fs::exists(m_backup / "CMN" / "1" / "DATABASE" / "c.txt"));
    ASSERT_EQ(ReadBackupLog(m_backup / kLogFileName).size(), 1u);
    // A stopped run is still logged, marked as not completed.
    EXPECT_EQ(ReadBackupLog(m_backup / kLogFileName)[0].completed, 0);
}

} // namespace

namespace {

// Links that were not followed and a backup on the disk of its data are in the summary; the
// run completes all the same.
TEST_F(BackupHeadless, SkippedLinksAndTheSameDiskWarningAreInTheSummary) {
    CommonSet(1);
    const fs::path db = Source("DATABASE");
    WriteFile(db / "a.txt", std::string(3000, 'a'), kMonday);
    WriteFile(db / "sub" / "b.txt", std::string(500, 'b'), kMonday);
    fs::create_symlink(m_dir / "nowhere", db / "dangling");
    // The link names itself, so resolving it never reaches a file.
    fs::create_symlink("loop", db / "loop");
    // The backup root does not exist yet when this link is made, but the reason expected below is
    // still "backup", not "dangling".
    fs::create_symlink(m_backup, db / "sub" / "backup");

    const nlohmann::json j = Run({}, 0);
    EXPECT_EQ(j["completed"], true);
    EXPECT_EQ(Ids(j), (std::vector<int>{kStrSkippedEntries, kStrCopyFinished}));
    EXPECT_EQ(j["filesCounted"], 2);
    EXPECT_EQ(j["bytesCounted"], 3500);
    EXPECT_EQ(j["bytesCopied"], 3500);
    // Arrays compare in order, so the links directly in the source must be listed before the one
    // in its subfolder.
    const nlohmann::json skipped = {
        {{"path", (db / "dangling").string()}, {"reason", "dangling"}},
        {{"path", (db / "loop").string()}, {"reason", "loop"}},
        {{"path", (db / "sub" / "backup").string()}, {"reason", "backup"}},
    };
    EXPECT_EQ(j["skipped"], skipped);
    // Source and backup both lie below m_dir, hence the warning. It has its own list and does not
    // appear among the message ids.
    ASSERT_EQ(j["warnings"].size(), 1u);
    EXPECT_EQ(j["warnings"][0]["id"], kStrSameDisk);
    EXPECT_EQ(j["warnings"][0]["text"],
              FormatString(BkString(kStrSameDisk), {m_backup.string() + "/"}));
}

// A backup folder inside a folder it copies is refused with exit status 1, and nothing is
// made.
TEST_F(BackupHeadless, BackupInsideASourceExitsWithOne) {
    const fs::path db = Source("DATABASE");
    WriteFile(db / "a.txt", "a", kMonday);
    Set("SUBDISK_BACKUP", "BK_PATH", (db / "bk").string());
    SetInt("SUBDISK_BACKUP", "CMN_DATABASE", 1);
    const nlohmann::json j = Run({}, 1);
    EXPECT_EQ(Ids(j), std::vector<int>{kStrBackupInsideSource});
    EXPECT_EQ(j["completed"], false);
    // The refusal comes before a generation is chosen.
    EXPECT_TRUE(j["generation"].is_null());
    EXPECT_FALSE(fs::exists(db / "bk"));
}

} // namespace
