// Stop requests during a run (the window's Cancel) and abandoning it (the window closing).
#include "backup_fixture.h"

#include "backup/backup_files.h"
#include "backup/backup_strings.h"

namespace {

class BackupStop : public BackupTest {
protected:
    void SetUp() override {
        BackupTest::SetUp();
        CommonSet(1);
        m_src = Source("DATABASE");
        for (int i = 0; i < 5; ++i)
            WriteFile(m_src / ("f" + std::to_string(i)), std::string(100, char('0' + i)), kMonday);
    }
    // Calls `act` once, when the copy pass has started on file `number` (1-based).
    void AtCopiedFile(uint32_t number, std::function<void(CBackupJob&)> act) {
        m_host.onStatus = [this, number, act](const BackupStatus& s) {
            if (s.total > 0 && s.copied == number && !m_acted) {
                m_acted = true;
                act(*m_host.job);
            }
        };
    }
    int CopiedFiles() const {
        int n = 0;
        for (int i = 0; i < 5; ++i)
            n += fs::exists(m_backup / "CMN/1/DATABASE" / ("f" + std::to_string(i))) ? 1 : 0;
        return n;
    }
    fs::path m_src;
    bool m_acted = false;
};

TEST_F(BackupStop, CancelThenNoResumesWithTheNextEntry) {
    AtCopiedFile(2, [](CBackupJob& job) { job.RequestStop(); });
    m_host.answers = {bk::kAnswerNo};
    const BackupOutcome o = Run(kMonday);
    ASSERT_EQ(m_host.asked.size(), 2u);
    EXPECT_EQ(m_host.asked[0].id, kStrStopQuestion);
    EXPECT_EQ(m_host.asked[1].id, kStrCopyFinished);
    EXPECT_TRUE(o.completed);
    EXPECT_EQ(CopiedFiles(), 5);
    EXPECT_EQ(o.filesCopied, 5u);
}

TEST_F(BackupStop, CancelThenYesEndsAfterTheCurrentFileAndLogsNotCompleted) {
    AtCopiedFile(2, [](CBackupJob& job) { job.RequestStop(); });
    m_host.answers = {bk::kAnswerYes};
    const BackupOutcome o = Run(kMonday);
    ASSERT_EQ(m_host.asked.size(), 1u);
    EXPECT_EQ(m_host.asked[0].id, kStrStopQuestion);
    EXPECT_FALSE(o.completed);
    EXPECT_EQ(CopiedFiles(), 2);
    EXPECT_EQ(o.filesCounted, 5u);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].completed, 0);
}

TEST_F(BackupStop, CancelWhileCountingThenYesCopiesNothing) {
    m_host.onStatus = [this](const BackupStatus& s) {
        if (s.total == 0 && s.counter == 3 && !m_acted) {
            m_acted = true;
            m_host.job->RequestStop();
        }
    };
    const BackupOutcome o = Run(kMonday);
    EXPECT_FALSE(o.completed);
    EXPECT_EQ(o.filesCounted, 3u);
    EXPECT_EQ(m_host.rows, std::vector<int>{0});
    EXPECT_EQ(CopiedFiles(), 0);
    EXPECT_EQ(Log()[0].completed, 0);
}

// Abandoning while a large file is being copied drops its temporary file: no name in the
// backup ever holds part of a file.
TEST_F(BackupStop, AbandonDuringALargeFileLeavesNoPartOfIt) {
    const std::string big(5 << 20, 'x');
    WriteFile(m_src / "f2", big, kMonday); // the third file to copy
    AtCopiedFile(3, [](CBackupJob& job) { job.Abandon(); });
    const BackupOutcome o = Run(kMonday);
    EXPECT_FALSE(o.completed);
    EXPECT_TRUE(m_host.asked.empty()); // nothing is asked once abandoned
    EXPECT_EQ(CopiedFiles(), 2);
    EXPECT_FALSE(fs::exists(m_backup / "CMN/1/DATABASE/f2"));
    EXPECT_TRUE(TempFiles(m_backup).empty());
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].completed, 0);
}

} // namespace
