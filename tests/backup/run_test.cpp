// Whole runs at fixed clocks: sets, generations, log records, messages.
#include "backup_fixture.h"

#include "backup/backup_strings.h"

#include <iostream>

namespace {

std::vector<int> Ids(const std::vector<BackupMessage>& messages) {
    std::vector<int> ids;
    for (const BackupMessage& m : messages)
        ids.push_back(m.id);
    return ids;
}

TEST_F(BackupTest, FirstRunWithoutGenerationsOrLogMakesGenerationOneAndLogsIt) {
    Set("SUBDISK_BACKUP", "BK_PATH", m_backup.string());
    SetInt("SUBDISK_BACKUP", "CMN_DATABASE", 1); // no CMN_SEDAI
    const BackupOutcome o = Run(kMonday);
    EXPECT_EQ(o.setName, "CMN");
    EXPECT_EQ(o.generationCount, 0);
    EXPECT_EQ(o.generation, 1);
    EXPECT_EQ(o.logMode, kLogAppend);
    EXPECT_EQ(o.generationFolder, m_backup.string() + "/CMN/1/");
    EXPECT_TRUE(fs::is_directory(m_backup / "CMN" / "1"));
    EXPECT_EQ(o.filesCounted, 0u); // the database folder is not set
    EXPECT_TRUE(o.completed);
    EXPECT_EQ(Ids(m_host.asked), std::vector<int>{kStrCopyFinished});
    EXPECT_EQ(m_host.asked[0].style, bk::kBoxOk); // no icon
    EXPECT_EQ(m_host.rows, (std::vector<int>{0, 1, 4, 6, 7})); // the database group's stages

    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].SetName(), "CMN");
    EXPECT_EQ(log[0].generation, 1);
    EXPECT_EQ(log[0].savedAt, kMonday);
    EXPECT_EQ(log[0].completed, 1);
    EXPECT_EQ(log[0].databaseGroup, 1);
    EXPECT_EQ(log[0].othersGroup, 0);
}

// A set with no group enabled copies nothing: the run says so and makes nothing, no folder
// and no log record, for the common set and for a weekday set alike.
TEST_F(BackupTest, SetWithNothingToCopySaysSoAndMakesNothing) {
    Set("SUBDISK_BACKUP", "BK_PATH", m_backup.string());
    WriteFile(Source("DATABASE") / "a.txt", "a", kMonday);
    for (const int option : {0, 1}) {
        SetInt("SUBDISK_BACKUP", "BK_OPTION", option);
        m_host.asked.clear();
        const BackupOutcome o = Run(kMonday);
        const std::string set = option == 0 ? "CMN" : "MON";
        EXPECT_FALSE(o.completed) << set;
        ASSERT_EQ(Ids(m_host.asked), std::vector<int>{kStrNothingSet}) << set;
        EXPECT_EQ(m_host.asked[0].style, bk::kBoxOk | bk::kIconError);
        EXPECT_NE(m_host.asked[0].text.find(set), std::string::npos) << m_host.asked[0].text;
        EXPECT_EQ(m_host.asked[0].text.find("%s"), std::string::npos);
        EXPECT_FALSE(fs::exists(m_backup)) << set;
    }
}

// The folder above the backup folder is where the backup disk is mounted: when it is
// missing the run names it and makes nothing (no folder on the system disk, no log).
TEST_F(BackupTest, MissingBackupDiskIsRefusedAndNamed) {
    const fs::path mount = m_dir / "media" / "backupdisk";
    Set("SUBDISK_BACKUP", "BK_PATH", (mount / "velvix").string());
    SetInt("SUBDISK_BACKUP", "CMN_DATABASE", 1);
    WriteFile(Source("DATABASE") / "a.txt", "a", kMonday);
    BackupOutcome o = Run(kMonday);
    EXPECT_FALSE(o.completed);
    ASSERT_EQ(Ids(m_host.asked), std::vector<int>{kStrTargetDiskMissing});
    EXPECT_EQ(m_host.asked[0].style, bk::kBoxOk | bk::kIconError);
    EXPECT_NE(m_host.asked[0].text.find(mount.string()), std::string::npos)
        << m_host.asked[0].text;
    EXPECT_FALSE(fs::exists(m_dir / "media"));

    // Mounted: the backup folder itself is made.
    fs::create_directories(mount);
    m_host.asked.clear();
    o = Run(kMonday);
    EXPECT_TRUE(o.completed);
    EXPECT_TRUE(fs::exists(mount / "velvix" / "CMN" / "1" / "DATABASE" / "a.txt"));
}

// A backup folder inside a folder it copies, or a source inside the backup folder, would
// copy the backup into itself: refused before anything is made, naming both folders. Real
// paths decide, whatever links the settings go through; a source this run does not copy
// does not count.
TEST_F(BackupTest, BackupAndSourceInsideEachOtherAreRefused) {
    const fs::path suite = m_dir / "suite", sub = m_dir / "sub";
    const fs::path db = suite / "db", bk = sub / "bk";
    const fs::path toDb = sub / "to-db";             // a link to db
    const fs::path photoLink = suite / "photo-link"; // a link to bk/photos
    const struct {
        const char* what;
        fs::path backup, database, photo;
        bool others;    // the PHOTO stage is copied
        int refusal;    // 0: the run completes
        fs::path named; // the source the message names with the backup folder
    } cases[] = {
        {"backup in DATABASE", db / "bk", db, {}, false, kStrBackupInsideSource, db},
        {"backup is DATABASE", db, db, {}, false, kStrBackupInsideSource, db},
        {"DATABASE in backup", bk, bk / "db", {}, false, kStrSourceInsideBackup, bk / "db"},
        {"PHOTO links into backup", bk, db, photoLink, true, kStrSourceInsideBackup, photoLink},
        {"backup via a link into DATABASE", toDb / "bk", db, {}, false, kStrBackupInsideSource, db},
        {"PHOTO in backup, not copied", bk, db, bk / "photos", false, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(suite);
        fs::remove_all(sub);
        fs::create_directories(db);
        fs::create_directories(bk / "photos");
        fs::create_symlink(db, toDb);
        fs::create_symlink(bk / "photos", photoLink);
        m_host.asked.clear();
        WriteFile(c.database / "a.txt", "a", kMonday);
        Set("DB_DIR", "DATABASE", c.database.string());
        Set("DB_DIR", "PHOTO", c.photo.string());
        if (!c.photo.empty())
            WriteFile(c.photo / "p.jpg", "p", kMonday);
        Set("SUBDISK_BACKUP", "BK_PATH", c.backup.string());
        SetInt("SUBDISK_BACKUP", "CMN_DATABASE", 1);
        SetInt("SUBDISK_BACKUP", "CMN_OTHERS", c.others ? 1 : 0);
        const bool backupExisted = fs::exists(c.backup);

        const BackupOutcome o = Run(kMonday);
        if (c.refusal == 0) {
            EXPECT_TRUE(o.completed);
            EXPECT_EQ(Ids(m_host.asked), std::vector<int>{kStrCopyFinished});
            continue;
        }
        EXPECT_FALSE(o.completed);
        EXPECT_FALSE(o.generationChosen);
        ASSERT_EQ(Ids(m_host.asked), std::vector<int>{c.refusal});
        EXPECT_EQ(m_host.asked[0].style, bk::kBoxOk | bk::kIconError);
        // The backup folder first when it is the one inside, else the source.
        const bool backupFirst = c.refusal == kStrBackupInsideSource;
        const std::string first = (backupFirst ? c.backup : c.named).string();
        const std::string second = (backupFirst ? c.named : c.backup).string();
        const std::string& text = m_host.asked[0].text;
        const std::size_t at = text.find(first);
        EXPECT_NE(at, std::string::npos) << text;
        EXPECT_NE(text.find(second, at + first.size()), std::string::npos) << text;
        EXPECT_EQ(text.find("%s"), std::string::npos) << text;
        EXPECT_EQ(fs::exists(c.backup), backupExisted);
        EXPECT_FALSE(fs::exists(c.backup / "CMN"));
        EXPECT_FALSE(fs::exists(c.backup / kLogFileName));
    }
}

// A backup on the file system of the data it keeps is lost with that disk: a warning
// naming the backup folder, once, while the run goes on. The data are the folders this run
// copies and the database folder in any case.
TEST_F(BackupTest, BackupOnTheDisksOfItsDataIsWarnedOnceAndGoesOn) {
    const fs::path other = OtherDisk();
    if (other.empty())
        std::cout << "  no second file system: the cases that need one are left out\n";
    enum Disk { kNone, kHere, kOther };
    const struct {
        const char* what;
        Disk backup, database, photo;
        bool databaseGroup, othersGroup;
        bool warned;
    } cases[] = {
        {"all on one disk", kHere, kHere, kHere, true, true, true},
        {"backup alone on another disk", kOther, kHere, kHere, true, true, false},
        {"a copied PHOTO on the backup disk", kOther, kHere, kOther, true, true, true},
        {"DATABASE on the backup disk, not copied", kOther, kOther, kHere, false, true, true},
        {"PHOTO on the backup disk, not copied", kOther, kHere, kOther, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (other.empty() && (c.backup == kOther || c.database == kOther || c.photo == kOther))
            continue;
        const auto place = [&](Disk d, const char* name) {
            const fs::path base = d == kOther ? other : m_dir;
            fs::remove_all(base / name);
            return base / name;
        };
        const fs::path backupDisk = place(c.backup, "disk");
        fs::create_directories(backupDisk);
        const fs::path root = backupDisk / "bk";
        const fs::path database = place(c.database, "db");
        const fs::path photo = place(c.photo, "photo");
        WriteFile(database / "a.txt", "a", kMonday);
        WriteFile(photo / "p.jpg", "p", kMonday);
        Set("DB_DIR", "DATABASE", database.string());
        Set("DB_DIR", "PHOTO", photo.string());
        Set("SUBDISK_BACKUP", "BK_PATH", root.string());
        SetInt("SUBDISK_BACKUP", "CMN_DATABASE", c.databaseGroup ? 1 : 0);
        SetInt("SUBDISK_BACKUP", "CMN_OTHERS", c.othersGroup ? 1 : 0);
        m_host.asked.clear();
        m_host.warned.clear();

        const BackupOutcome o = Run(kMonday);
        EXPECT_TRUE(o.completed);
        EXPECT_EQ(Ids(m_host.asked), std::vector<int>{kStrCopyFinished});
        if (!c.warned) {
            EXPECT_TRUE(m_host.warned.empty());
            EXPECT_TRUE(o.warnings.empty());
            continue;
        }
        ASSERT_EQ(m_host.warned.size(), 1u);
        EXPECT_EQ(m_host.warned[0].first, kStrSameDisk);
        EXPECT_EQ(m_host.warned[0].second,
                  FormatString(BkString(kStrSameDisk), {root.string() + "/"}));
        ASSERT_EQ(o.warnings.size(), 1u);
        EXPECT_EQ(o.warnings[0].text, m_host.warned[0].second);
    }
}

TEST_F(BackupTest, DefaultRootLiesBelowTheProgramFolder) {
    Set("DB_DIR", "Program", (m_dir / "prog").string());
    SetInt("SUBDISK_BACKUP", "CMN_DATABASE", 1);
    fs::create_directories(m_dir / "prog");
    EXPECT_TRUE(Run(kMonday).completed);
    EXPECT_TRUE(fs::exists(m_dir / "prog" / "LT8_SubDiskData" / "CMN" / "1"));
    EXPECT_TRUE(fs::exists(m_dir / "prog" / "LT8_SubDiskData" / kLogFileName));
}

// Five daily runs keep three generations: 1, 2, 3 appended, then the oldest replaced.
TEST_F(BackupTest, ThreeGenerationsOverFiveDailyRuns) {
    CommonSet(3);
    const fs::path db = Source("DATABASE");
    std::vector<int> generations, modes;
    for (int day = 0; day < 5; ++day) {
        WriteFile(db / "day.txt", std::to_string(day), kMonday + day * kDay);
        const BackupOutcome o = Run(kMonday + day * kDay + 3600);
        generations.push_back(o.generation);
        modes.push_back(o.logMode);
        EXPECT_EQ(
            ReadFile(m_backup / "CMN" / std::to_string(o.generation) / "DATABASE" / "day.txt"),
            std::to_string(day));
    }
    EXPECT_EQ(generations, (std::vector<int>{1, 2, 3, 1, 2}));
    EXPECT_EQ(modes, (std::vector<int>{2, 2, 2, 1, 1}));
    const auto log = Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].savedAt, kMonday + 3 * kDay + 3600);
    EXPECT_EQ(log[1].savedAt, kMonday + 4 * kDay + 3600);
    EXPECT_EQ(log[2].savedAt, kMonday + 2 * kDay + 3600);
    EXPECT_EQ(log[0].databaseGroup, 1);
}

// The same-day option compares local dates: 20:00 UTC on Monday is Tuesday in a zone nine
// hours east.
TEST_F(BackupTest, SameDayOptionReusesTheDaysGenerationOnlyWhenSet) {
    CommonSet(3);
    const int64_t first = kMonday + 20 * 3600;    // Tuesday 05:00 at +9
    const int64_t second = kMonday + kDay + 3600; // Tuesday 10:00 at +9
    for (int option : {1, 0}) {
        SCOPED_TRACE(option);
        fs::remove_all(m_backup);
        SetInt("SUBDISK_BACKUP", "DOUITSUBI_UWAGAKI", option);
        EXPECT_EQ(Run(first, 9 * 3600).generation, 1);
        const BackupOutcome o = Run(second, 9 * 3600);
        EXPECT_EQ(o.generation, option ? 1 : 2);
        EXPECT_EQ(o.logMode, option ? kLogReplace : kLogAppend);
        const auto log = Log();
        ASSERT_EQ(log.size(), option ? 1u : 2u);
        EXPECT_EQ(log.back().savedAt, second);
    }
    // In UTC the two runs fall on different days: no reuse.
    fs::remove_all(m_backup);
    SetInt("SUBDISK_BACKUP", "DOUITSUBI_UWAGAKI", 1);
    Run(first, 0);
    EXPECT_EQ(Run(second, 0).generation, 2);
}

TEST_F(BackupTest, WeekdaySetsHaveTheirOwnFoldersAndKeysAndShareOneLog) {
    Set("SUBDISK_BACKUP", "BK_PATH", m_backup.string());
    SetInt("SUBDISK_BACKUP", "BK_OPTION", 1);
    SetInt("SUBDISK_BACKUP", "MON_SEDAI", 2);
    SetInt("SUBDISK_BACKUP", "MON_DATABASE", 1);
    SetInt("SUBDISK_BACKUP", "TUE_SEDAI", 1);
    SetInt("SUBDISK_BACKUP", "TUE_OTHERS", 1);
    WriteFile(Source("DATABASE") / "d.txt", "d", kMonday);
    WriteFile(Source("PHOTO") / "p.jpg", "p", kMonday);

    const BackupOutcome mon = Run(kMonday + 3600);
    const BackupOutcome tue = Run(kMonday + kDay + 3600);
    const BackupOutcome mon2 = Run(kMonday + 7 * kDay + 3600);
    const BackupOutcome sun = Run(kMonday - kDay + 3600);
    EXPECT_EQ(mon.setName, "MON");
    EXPECT_EQ(tue.setName, "TUE");
    EXPECT_EQ(sun.setName, "SUN");
    EXPECT_EQ(mon2.generation, 2);
    EXPECT_EQ(tue.generationCount, 1);
    EXPECT_TRUE(fs::exists(m_backup / "MON" / "1" / "DATABASE" / "d.txt"));
    EXPECT_TRUE(fs::exists(m_backup / "MON" / "2" / "DATABASE" / "d.txt"));
    EXPECT_FALSE(fs::exists(m_backup / "MON" / "1" / "PHOTO"));
    EXPECT_TRUE(fs::exists(m_backup / "TUE" / "1" / "PHOTO" / "p.jpg"));
    EXPECT_FALSE(fs::exists(m_backup / "TUE" / "1" / "DATABASE"));
    // Sunday has no keys: N = 0 and no record of its own yet, so generation 0, whose
    // record has nothing to replace.
    EXPECT_EQ(sun.generation, 0);
    EXPECT_FALSE(sun.logWritten);

    const auto log = Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].SetName(), "MON");
    EXPECT_EQ(log[1].SetName(), "TUE");
    EXPECT_EQ(log[1].othersGroup, 1);
    EXPECT_EQ(log[2].SetName(), "MON");
}

TEST_F(BackupTest, SetWithoutGenerationsReusesItsOldestRecord) {
    CommonSet(0);
    ASSERT_TRUE(Run(kMonday).logWritten); // no log yet: generation 1
    for (int day = 1; day < 3; ++day) {
        const BackupOutcome o = Run(kMonday + day * kDay);
        EXPECT_EQ(o.generation, 1);
        EXPECT_EQ(o.logMode, kLogReplace);
    }
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].savedAt, kMonday + 2 * kDay);
}

TEST_F(BackupTest, GenerationFolderThatCannotBeMadeShows113AndStillLogs) {
    CommonSet(2);
    WriteFile(Source("DATABASE") / "a.txt", "a", kMonday);
    WriteFile(m_backup / "CMN", "a file where the set folder belongs", kMonday);
    const BackupOutcome o = Run(kMonday);
    EXPECT_FALSE(o.completed);
    ASSERT_EQ(Ids(m_host.asked), std::vector<int>{kStrTargetUnreachable});
    EXPECT_EQ(m_host.asked[0].style, bk::kBoxOk | bk::kIconError);
    EXPECT_TRUE(m_host.rows.empty());
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].completed, 0);
}

// Without a program folder and backup path the root would be relative to the working
// folder: nothing is made there, not even a log.
TEST_F(BackupTest, RelativeBackupRootIsRefused) {
    SetInt("SUBDISK_BACKUP", "CMN_DATABASE", 1);
    const fs::path cwd = fs::current_path();
    fs::current_path(m_dir);
    const BackupOutcome o = Run(kMonday);
    fs::current_path(cwd);
    EXPECT_FALSE(o.completed);
    EXPECT_FALSE(o.generationChosen);
    EXPECT_EQ(Ids(m_host.asked), std::vector<int>{kStrTargetUnreachable});
    EXPECT_FALSE(fs::exists(m_dir / "LT8_SubDiskData"));
}

// Without a database folder there is no damage flag to test (not one in the working
// folder).
TEST_F(BackupTest, DamageFlagLiesInTheDatabaseFolder) {
    EXPECT_EQ(DamageFlagPath(Suite()), "");
    Set("DB_DIR", "DATABASE", "/data/db");
    EXPECT_EQ(DamageFlagPath(Suite()), "/data/db/io_error.txt");
}

TEST_F(BackupTest, StagesFollowTheirGroupsInOrderAndAnEmptySourceCopiesNothing) {
    Set("SUBDISK_BACKUP", "BK_PATH", m_backup.string());
    SetInt("SUBDISK_BACKUP", "CMN_SEDAI", 1);
    SetInt("SUBDISK_BACKUP", "CMN_OTHERS", 1);
    WriteFile(Source("PHOTO") / "p.jpg", "p", kMonday);
    WriteFile(Source("SLIDESHOW") / "s.dat", "s", kMonday);
    WriteFile(Source("DATABASE") / "d.dat", "d", kMonday); // its group is off
    // REPORT has no setting: its stage copies nothing.
    const BackupOutcome o = Run(kMonday);
    EXPECT_TRUE(o.completed);
    EXPECT_EQ(m_host.rows, (std::vector<int>{0, 2, 3, 5}));
    EXPECT_EQ(o.filesCounted, 2u);
    EXPECT_EQ(o.filesCopied, 2u);
    const fs::path g = m_backup / "CMN" / "1";
    EXPECT_TRUE(fs::exists(g / "PHOTO" / "p.jpg"));
    EXPECT_TRUE(fs::exists(g / "SLIDESHOW" / "s.dat"));
    EXPECT_TRUE(fs::is_directory(g / "REPORT"));
    EXPECT_FALSE(fs::exists(g / "DATABASE"));
}

} // namespace
