// A backup copy over an older one, killed with SIGKILL at random moments: the target is
// always the old copy or the complete new one, and the next copy into the folder removes
// what the killed one left (never a live writer's file).
#include "backup_fixture.h"
#include "tests/support/kill_rounds.h"

#include "backup/backup_files.h"
#include "common/writer_liveness.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <iostream>
#include <map>

namespace {

struct Folder {
    int fd = -1;
    explicit Folder(const fs::path& path) : fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY)) {}
    ~Folder() {
        if (fd >= 0)
            ::close(fd);
    }
};

// The identifier of a process of this machine that has ended.
pid_t GonePid() {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

TEST_F(BackupTest, KilledCopiesLeaveTheOldOrTheNewFileAndNoTemporaries) {
    const fs::path src = m_dir / "src", dst = m_dir / "dst";
    fs::create_directories(src);
    fs::create_directories(dst);
    const std::string fresh(8 << 20, 'N'), old(6 << 20, 'O'); // a copy takes a while
    WriteFile(src / "data.bin", fresh, kMonday + kDay);
    Folder from(src), to(dst);
    ASSERT_GE(from.fd, 0);
    ASSERT_GE(to.fd, 0);
    const std::atomic<bool> never{false};
    auto copy = [&] { CopyFileAt(from.fd, "data.bin", to.fd, 0, never); };
    auto restoreOld = [&] { WriteFile(dst / "data.bin", old, kMonday); };
    killtest::Delays delays(killtest::TimeOf([&] {
        restoreOld();
        copy();
    }));

    std::map<std::string, int> outcomes;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        restoreOld();
        // What the walk does when it opens a target folder.
        RemoveStaleCopies(to.fd);
        ASSERT_TRUE(TempFiles(dst).empty());
        ASSERT_TRUE(killtest::RunAndKill(copy, delays.Next()));
        const std::string now = ReadFile(dst / "data.bin");
        const bool isNew = now == fresh;
        ASSERT_TRUE(isNew || now == old) << "target of " << now.size() << " bytes";
        if (isNew) {
            EXPECT_EQ(MTime(dst / "data.bin"), kMonday + kDay);
        }
        const size_t left = TempFiles(dst).size();
        EXPECT_LE(left, 1u);
        ++outcomes[std::string(isNew ? "new" : "old") + (left ? " + temporary" : "")];
    }
    RemoveStaleCopies(to.fd);
    EXPECT_TRUE(TempFiles(dst).empty());
    for (const auto& [what, n] : outcomes)
        std::cout << "  " << what << ": " << n << "\n";
}

// Which temporaries the clean-up takes: a gone writer's of this machine and any older than
// an hour; a live writer's, another machine's recent ones and other files stay.
TEST_F(BackupTest, StaleCopiesOfGoneWritersAreRemoved) {
    const fs::path dst = m_dir / "dst";
    fs::create_directories(dst);
    const std::string host = TemporaryHostName();
    const pid_t gone = GonePid();
    ASSERT_GT(gone, 0);
    const int64_t now = ::time(nullptr);
    const struct {
        std::string name;
        int64_t age;
        bool removed;
    } cases[] = {
        {".ltautobk-" + host + "-" + std::to_string(gone) + "-0.tmp", 0, true},
        {".ltautobk-" + host + "-" + std::to_string(getpid()) + "-1.tmp", 0, false},
        {".ltautobk-" + host + "-" + std::to_string(getpid()) + "-2.tmp", 7200, true},
        {".ltautobk-otherhost-" + std::to_string(gone) + "-3.tmp", 0, false},
        {".ltautobk-otherhost-" + std::to_string(gone) + "-4.tmp", 7200, true},
        {".ltautobk-123-5.tmp", 0, false}, // an earlier version's name: by age only
        {".ltautobk-123-6.tmp", 7200, true},
        {"data.bin", 7200, false},
        {".ltautobk-" + host + "-" + std::to_string(gone) + "-7.bak", 0, false},
    };
    int expected = 0;
    for (const auto& c : cases) {
        WriteFile(dst / c.name, "x", now - c.age);
        expected += c.removed;
    }
    Folder to(dst);
    EXPECT_EQ(RemoveStaleCopies(to.fd), expected);
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(dst / c.name), !c.removed) << c.name;
}

// A run that copies into a folder first removes what a killed run left there.
TEST_F(BackupTest, ARunRemovesWhatAKilledCopyLeftInItsTargetFolder) {
    CommonSet(1);
    WriteFile(Source("DATABASE") / "a.txt", "a", kMonday);
    const fs::path target = m_backup / "CMN" / "1" / "DATABASE";
    const fs::path left = target / (".ltautobk-" + TemporaryHostName() + "-" +
                                    std::to_string(GonePid()) + "-0.tmp");
    WriteFile(left, "part of a copy", kMonday);
    const BackupOutcome o = Run(kMonday);
    EXPECT_TRUE(o.completed);
    EXPECT_EQ(ReadFile(target / "a.txt"), "a");
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(TempFiles(m_backup).empty());
}

} // namespace

