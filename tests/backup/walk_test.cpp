// The counting and copy walks: skip rules, copy unless not newer, copy errors, odd entries.
#include "backup_fixture.h"

#include "backup/backup_files.h"
#include "backup/backup_strings.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class BackupWalk : public BackupTest {
protected:
    void SetUp() override {
        BackupTest::SetUp();
        CommonSet(1);
        m_src = Source("DATABASE");
    }
    fs::path Copy(const fs::path& relative) const {
        return m_backup / "CMN" / "1" / "DATABASE" / relative;
    }
    std::vector<int> AskedIds() const {
        std::vector<int> ids;
        for (const BackupMessage& m : m_host.asked)
            ids.push_back(m.id);
        return ids;
    }
    fs::path m_src;
};

TEST_F(BackupWalk, SkippedNamesAreNeitherCountedNorCopied) {
    const struct {
        const char* name;
        bool skipped;
    } cases[] = {
        {"~PVSW~.LOC", true},    {"~pvsw~.loc", false}, {"a.LCK", true},
        {"data.lck", true},      {"x.LcK", true},       {".LCK", false},
        {"LCK", false},          {"a.LCK.bak", false},  {"Thumbs.db", true},
        {"THUMBS.DB", true},     {"thumbs.dB", true},   {"Thumbs.db.old", false},
        {"my Thumbs.db", false},
    };
    int kept = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(IsSkippedFile(c.name), c.skipped) << c.name;
        WriteFile(m_src / "sub" / c.name, c.name, kMonday);
        kept += c.skipped ? 0 : 1;
    }
    const BackupOutcome o = Run(kMonday);
    EXPECT_TRUE(o.completed);
    EXPECT_EQ(o.filesCounted, static_cast<uint32_t>(kept));
    EXPECT_EQ(o.filesCopied, static_cast<uint32_t>(kept));
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(Copy(fs::path("sub") / c.name)), !c.skipped) << c.name;
}

// Times compare in whole seconds, rounded down; a copy gets its source's time.
TEST_F(BackupWalk, OnlyNewerSourcesReplaceTheirCopiesAndDeletedSourcesStay) {
    const struct {
        const char* name;
        int64_t source;
        long sourceNs;
        int64_t copy;
        long copyNs;
        bool replaced;
    } cases[] = {
        {"newer.txt", 2000, 0, 1000, 0, true},
        {"older.txt", 1000, 0, 2000, 0, false},
        {"equal.txt", 1500, 0, 1500, 0, false},
        {"same-second.txt", 1500, 900000000, 1500, 100000000, false},
        {"next-second.txt", 1501, 0, 1500, 900000000, true},
        {"far-future.txt", (int64_t{1} << 32) + 5, 0, 5, 0, true},
    };
    for (const auto& c : cases) {
        WriteFile(m_src / c.name, "new", c.source, c.sourceNs);
        WriteFile(Copy(c.name), "old", c.copy, c.copyNs);
    }
    WriteFile(Copy("deleted.txt"), "only in the backup", 100);
    WriteFile(m_src / "fresh.txt", "fresh", 1234, 500);

    const BackupOutcome o = Run(kMonday);
    EXPECT_TRUE(o.completed);
    EXPECT_EQ(o.filesCopied, 7u);
    EXPECT_EQ(o.filesWritten, 4u);
    for (const auto& c : cases) {
        EXPECT_EQ(ReadFile(Copy(c.name)), c.replaced ? "new" : "old") << c.name;
        EXPECT_EQ(MTime(Copy(c.name)), c.replaced ? c.source : c.copy) << c.name;
    }
    EXPECT_EQ(ReadFile(Copy("deleted.txt")), "only in the backup");
    EXPECT_EQ(ReadFile(Copy("fresh.txt")), "fresh");
    EXPECT_EQ(MTime(Copy("fresh.txt")), 1234);
    EXPECT_TRUE(TempFiles(m_backup).empty());
    EXPECT_EQ(AskedIds(), std::vector<int>{kStrCopyFinished});
}

// A file that cannot be read is named with its target and the system's text, and requests
// a stop, which the user answers at the next entry: No goes on, Yes stops. When it was the
// last entry the run stops without asking.
TEST_F(BackupWalk, CopyErrorAsksAtTheNextEntry) {
    const struct {
        const char* broken;
        int answer;
        bool completed;
        std::vector<int> asked;
        bool lastCopied;
    } cases[] = {
        {"b-broken", bk::kAnswerNo, true, {0, kStrStopQuestion, kStrCopyFinished}, true},
        {"b-broken", bk::kAnswerYes, false, {0, kStrStopQuestion}, false},
        {"z-broken", bk::kAnswerYes, false, {0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.broken) + " " + std::to_string(c.answer));
        fs::remove_all(m_src);
        fs::remove_all(m_backup);
        WriteFile(m_src / "a.txt", "a", kMonday);
        WriteFile(m_src / "c.txt", "c", kMonday);
        fs::create_symlink(m_dir / "nowhere", m_src / c.broken);
        m_host.asked.clear();
        m_host.answers = {c.answer};
        const BackupOutcome o = Run(kMonday);
        EXPECT_EQ(o.completed, c.completed);
        EXPECT_EQ(AskedIds(), c.asked);
        // The message names the file and its target, then gives the system's reason.
        EXPECT_EQ(m_host.asked[0].text,
                  FormatCopyError((m_src / c.broken).string(), Copy(c.broken).string(),
                                  std::generic_category().message(ENOENT)));
        EXPECT_NE(m_host.asked[0].text.find((m_src / c.broken).string()), std::string::npos);
        EXPECT_EQ(m_host.asked[0].style, bk::kBoxOk | bk::kIconError);
        if (c.asked.size() > 1) {
            EXPECT_EQ(m_host.asked[1].style,
                      bk::kBoxYesNo | bk::kIconQuestion | bk::kDefaultSecond);
        }
        EXPECT_TRUE(fs::exists(Copy("a.txt")));
        EXPECT_EQ(fs::exists(Copy("c.txt")), c.lastCopied);
        ASSERT_EQ(Log().size(), 1u);
        EXPECT_EQ(Log()[0].completed, c.completed ? 1 : 0);
    }
}

// Replacing an older copy can fail too (here a folder has the file's name); that is
// reported like any failed copy instead of passing for a copied file.
TEST_F(BackupWalk, FailedReplacementIsReported) {
    WriteFile(m_src / "x", "new", 2000);
    WriteFile(Copy("x") / "inside.txt", "keeps the folder from being replaced", 1000);
    const struct timespec old[2] = {{1000, 0}, {1000, 0}}; // older than the source
    ASSERT_EQ(::utimensat(AT_FDCWD, Copy("x").c_str(), old, 0), 0);
    const BackupOutcome o = Run(kMonday);
    EXPECT_FALSE(o.completed);
    EXPECT_EQ(AskedIds(), std::vector<int>{0});
    EXPECT_EQ(o.filesWritten, 0u);
    EXPECT_TRUE(fs::is_directory(Copy("x")));
    EXPECT_TRUE(TempFiles(m_backup).empty());
}

// A target folder that cannot be made (a file has its name) fails its first file with
// path-not-found: that walk ends at once and the run stops without asking.
TEST_F(BackupWalk, MissingTargetFolderEndsTheRunWithoutAsking) {
    WriteFile(m_src / "a" / "one.txt", "1", kMonday);
    WriteFile(m_src / "a" / "two.txt", "2", kMonday);
    WriteFile(m_src / "b.txt", "b", kMonday);
    WriteFile(Copy("a"), "a file in the way", kMonday);
    const BackupOutcome o = Run(kMonday);
    EXPECT_FALSE(o.completed);
    EXPECT_EQ(AskedIds(), std::vector<int>{0});
    const std::string& text = m_host.asked[0].text;
    EXPECT_NE(text.find((m_src / "a").string() + "/"), std::string::npos) << text;
    EXPECT_NE(text.find(Copy("a").string() + "/"), std::string::npos) << text;
    EXPECT_NE(text.find(std::generic_category().message(ENOTDIR)), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(Copy("b.txt")));
    EXPECT_EQ(o.filesCopied, 1u);
}

// A link back up the tree is not walked again, and FIFOs or sockets (which have no
// content to copy and would block a reader) are left out.
TEST_F(BackupWalk, LinkLoopsAndSpecialFilesDoNotHangTheWalk) {
    WriteFile(m_src / "sub" / "a.txt", "a", kMonday);
    WriteFile(m_src / "target.txt", "t", kMonday);
    fs::create_directory_symlink(m_src, m_src / "sub" / "loop");
    fs::create_symlink(m_src / "target.txt", m_src / "link.txt");
    ASSERT_EQ(::mkfifo((m_src / "pipe").c_str(), 0600), 0);
    const BackupOutcome o = Run(kMonday);
    EXPECT_TRUE(o.completed);
    EXPECT_EQ(o.filesCounted, 3u);
    EXPECT_EQ(ReadFile(Copy("link.txt")), "t");
    EXPECT_TRUE(fs::is_regular_file(Copy("link.txt")));
    EXPECT_FALSE(fs::exists(Copy("pipe")));
    EXPECT_TRUE(fs::is_empty(Copy("sub/loop")));
}

} // namespace
