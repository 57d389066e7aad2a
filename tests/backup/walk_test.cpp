// The counting and copy walks: skip rules, copy unless not newer, copy errors, odd entries.
#include "backup_fixture.h"

#include "backup/backup_files.h"
#include "backup/backup_strings.h"

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <sstream>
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
    // Source file `name`, whose copy fails: a folder of that name, older than the file,
    // holds its place in the backup.
    void BlockCopy(const std::string& name) {
        WriteFile(m_src / name, "new", 2000);
        WriteFile(Copy(name) / "inside.txt", "keeps the folder from being replaced", 1000);
        SetTimes(Copy(name), 1000);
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

// A file that cannot be copied (a folder of its name, older than it, is in the way in the
// backup) is named with its target and the system's text, and requests a stop, which the
// user answers at the next entry: No goes on, Yes stops. When it was the last entry the
// run stops without asking.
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
        BlockCopy(c.broken);
        m_host.asked.clear();
        m_host.answers = {c.answer};
        const BackupOutcome o = Run(kMonday);
        EXPECT_EQ(o.completed, c.completed);
        EXPECT_EQ(AskedIds(), c.asked);
        // The message names the file and its target, then gives the system's reason.
        EXPECT_EQ(m_host.asked[0].text,
                  FormatCopyError((m_src / c.broken).string(), Copy(c.broken).string(),
                                  std::generic_category().message(EISDIR)));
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
    BlockCopy("x");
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
    EXPECT_FALSE(fs::exists(Copy("sub/loop")));
}

// Links the walks must not follow: to nothing, in a loop, back up the tree, or into the
// backup folder by any road. Each is skipped, named at the end, and the run completes;
// a second run finds the same files (the backup is never copied into itself).
TEST_F(BackupWalk, LinksThatLeadNowhereBackOrIntoTheBackupAreSkippedAndNamed) {
    using R = SkippedEntry::Reason;
    const struct {
        const char* name;
        fs::path target; // relative: as written in the link
        R reason;
    } cases[] = {
        {"dangling", m_dir / "nowhere", R::kDangling},
        {"dangling-relative", "gone/file.txt", R::kDangling},
        {"self", "self", R::kLoop},
        {"ping", "pong", R::kLoop},
        {"pong", "ping", R::kLoop},
        {"up", m_src, R::kLoop},
        {"here", ".", R::kLoop},
        {"root", m_backup, R::kBackup},
        {"root-slash", m_backup.string() + "/", R::kBackup},
        {"generation", m_backup / "CMN" / "1", R::kBackup},
        {"generation-relative", "../../sub/bk/CMN/1", R::kBackup},
        {"via-root-link", "root/CMN", R::kBackup},
    };
    fs::create_directories(m_backup);
    WriteFile(m_src / "a.txt", "a", kMonday);
    WriteFile(m_src / "inner" / "b.txt", "b", kMonday);
    for (const auto& c : cases)
        fs::create_symlink(c.target, m_src / c.name);
    // Below a real subfolder too, found by both passes but named once.
    fs::create_symlink(m_backup, m_src / "inner" / "to-backup");

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        m_host.asked.clear();
        const BackupOutcome o = Run(kMonday + round * kDay);
        EXPECT_TRUE(o.completed);
        EXPECT_EQ(o.filesCounted, 2u);
        EXPECT_EQ(o.filesCopied, 2u);
        ASSERT_EQ(AskedIds(), (std::vector<int>{kStrSkippedEntries, kStrCopyFinished}));
        EXPECT_EQ(m_host.asked[0].style, bk::kBoxOk | bk::kIconWarning);
        std::vector<std::string> lines;
        std::istringstream text(m_host.asked[0].text);
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], FormatString(BkString(kStrSkippedEntries),
                                         {std::to_string(std::size(cases) + 1)}));

        std::map<std::string, R> skipped;
        for (const SkippedEntry& e : o.skipped)
            EXPECT_TRUE(skipped.emplace(e.path, e.reason).second) << "twice: " << e.path;
        EXPECT_EQ(skipped.size(), std::size(cases) + 1);
        for (const auto& c : cases) {
            const std::string path = (m_src / c.name).string();
            ASSERT_TRUE(skipped.count(path)) << c.name;
            EXPECT_EQ(skipped[path], c.reason) << c.name;
            EXPECT_EQ(std::count(lines.begin(), lines.end(), path), 1) << c.name;
            EXPECT_FALSE(fs::exists(fs::symlink_status(Copy(c.name)))) << c.name;
        }
        EXPECT_EQ(skipped[(m_src / "inner" / "to-backup").string()], R::kBackup);

        std::vector<std::string> inBackup;
        for (const auto& e : fs::recursive_directory_iterator(m_backup / "CMN"))
            if (e.is_regular_file())
                inBackup.push_back(fs::relative(e.path(), m_backup / "CMN").string());
        std::sort(inBackup.begin(), inBackup.end());
        EXPECT_EQ(inBackup,
                  (std::vector<std::string>{"1/DATABASE/a.txt", "1/DATABASE/inner/b.txt"}));
    }
}

// A long list of skipped entries names the first ones and how many more there are.
TEST_F(BackupWalk, LongSkipListIsCutShort) {
    WriteFile(m_src / "a.txt", "a", kMonday);
    const int links = kSkippedListed + 3;
    for (int i = 0; i < links; ++i)
        fs::create_symlink(m_dir / "nowhere", m_src / ("link" + std::to_string(100 + i)));
    const BackupOutcome o = Run(kMonday);
    EXPECT_TRUE(o.completed);
    EXPECT_EQ(o.skipped.size(), static_cast<size_t>(links));
    ASSERT_EQ(AskedIds(), (std::vector<int>{kStrSkippedEntries, kStrCopyFinished}));
    std::string expected = FormatString(BkString(kStrSkippedEntries), {std::to_string(links)});
    for (int i = 0; i < kSkippedListed; ++i)
        expected += "\n" + (m_src / ("link" + std::to_string(100 + i))).string();
    expected += "\n" + FormatString(BkString(kStrSkippedMore), {"3"});
    EXPECT_EQ(m_host.asked[0].text, expected);
}

// Progress counts bytes: the counting pass totals them, a large file advances the bar block
// by block while the status names it and its target, and every file starts at the share
// of the bytes before it.
TEST_F(BackupWalk, ProgressFollowsTheBytesAndNamesTheFileBeingCopied) {
    struct File {
        std::string name;
        uint64_t size;
    };
    std::vector<File> files;
    for (int i = 0; i < 30; ++i)
        files.push_back({"a" + std::to_string(100 + i), 1000u + i});
    files.push_back({"m-large.bin", 8u << 20});
    for (int i = 0; i < 30; ++i)
        files.push_back({"z" + std::to_string(100 + i), 2000u + i});
    uint64_t total = 0;
    std::map<std::string, uint64_t> before; // bytes of the files copied before each
    for (const File& f : files) {
        WriteFile(m_src / f.name, std::string(f.size, 'x'), kMonday);
        before[(m_src / f.name).string()] = total;
        total += f.size;
    }
    const std::string large = (m_src / "m-large.bin").string();

    std::vector<BackupStatus> seen;
    m_host.onStatus = [&](const BackupStatus& s) {
        if (s.total > 0)
            seen.push_back(s);
    };
    const BackupOutcome o = Run(kMonday);
    ASSERT_TRUE(o.completed);
    EXPECT_EQ(o.bytesCounted, total);
    EXPECT_EQ(o.bytesCopied, total);
    ASSERT_FALSE(seen.empty());

    uint64_t last = 0;
    uint32_t lastFile = 0;
    int inLarge = 0;
    for (const BackupStatus& s : seen) {
        EXPECT_EQ(s.bytesTotal, total);
        EXPECT_GE(s.bytesDone, last) << s.line1;
        last = s.bytesDone;
        if (s.copied != lastFile && s.copied > 0) {
            // The first word of a file: the share of the files before it.
            lastFile = s.copied;
            ASSERT_TRUE(before.count(s.line1)) << s.line1;
            EXPECT_EQ(s.bytesDone, before[s.line1]) << s.line1;
        }
        if (s.line1 == large && s.bytesDone > before[large] &&
            s.bytesDone < before[large] + (8u << 20)) {
            ++inLarge;
            EXPECT_EQ(s.line2, Copy("m-large.bin").string());
        }
    }
    EXPECT_EQ(last, total);
    EXPECT_GE(inLarge, 4) << "the bar moves while the large file is copied";
}

} // namespace
