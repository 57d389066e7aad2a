/*
 * Supplies backup tests with a temporary folder tree, settings helpers, a host that answers from a
 * script, and a way to run the job at a fixed time. A test first fills the settings through Set,
 * Source and CommonSet, writes files with chosen times, then calls Run and examines the outcome,
 * the files and the questions recorded by the host. SetUp makes a new folder tree and TearDown
 * removes it.
 */
#include "backup_fixture.h"

#include "backup/backup_files.h"

#include <fcntl.h>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

// The low four bits of style tell the kind of box. Only a Yes/No box takes an answer from the
// queue, and it gets Yes once the queue is empty; other boxes get OK and leave the queue alone, so
// a test scripts its Yes/No questions only.
int ScriptedHost::Ask(int id, const std::string& text, int style) {
    int answer = bk::kAnswerOk;
    if ((style & 0x0F) == bk::kBoxYesNo) {
        answer = bk::kAnswerYes;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
    }
    asked.push_back({id, text, style, answer});
    return answer;
}

void ScriptedHost::StatusChanged(const BackupStatus& status, bool) {
    if (onStatus)
        onStatus(status);
}

void BackupTest::SetUp() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/velvix-backup-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    m_settings = m_dir / "settings" / "latrix.ini";
    m_backup = m_dir / "sub" / "bk";
    fs::create_directories(m_dir / "settings");
    fs::create_directories(m_dir / "sub"); // the backup disk, where the backup folder is made
}

void BackupTest::TearDown() {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
    if (!m_other.empty())
        fs::remove_all(m_other, ec);
}

// Returns a folder on a different file system than m_dir, told by the device number, or an empty
// path when there is none; the caller has to check for that. The folder is made on the first
// successful call and reused afterwards.
fs::path BackupTest::OtherDisk() {
    if (!m_other.empty())
        return m_other;
    struct stat here {};
    struct stat there {};
    if (::stat(m_dir.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
        here.st_dev == there.st_dev)
        return {};
    char tmpl[] = "/dev/shm/velvix-backup-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr)
        return {};
    m_other = tmpl;
    return m_other;
}

void BackupTest::Set(const std::string& section, const std::string& key, const std::string& value) {
    ASSERT_TRUE(Suite().WriteProfileString(section, key, value));
}

fs::path BackupTest::Source(const std::string& settingKey) {
    const fs::path folder = m_dir / "suite" / settingKey;
    fs::create_directories(folder);
    // The setting gets a trailing "/", but the returned path does not.
    Set("DB_DIR", settingKey, folder.string() + "/");
    return folder;
}

void BackupTest::CommonSet(int generations) {
    Set("SUBDISK_BACKUP", "BK_PATH", m_backup.string());
    SetInt("SUBDISK_BACKUP", "CMN_SEDAI", generations);
    SetInt("SUBDISK_BACKUP", "CMN_DATABASE", 1);
}

void BackupTest::WriteFile(const fs::path& path, const std::string& content, int64_t mtime,
                           long nsec) {
    fs::create_directories(path.parent_path());
    {
        // The inner block closes the stream before the times are set; data flushed later would
        // replace the modification time with the current one.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    const struct timespec times[2] = {{mtime, nsec}, {mtime, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

void BackupTest::SetTimes(const fs::path& path, int64_t mtime) {
    using namespace std::chrono;
    std::error_code ec;
    // The file clock may count from another epoch than the system clock, so the Unix seconds are
    // converted first.
    fs::last_write_time(path, file_clock::from_sys(sys_seconds(seconds(mtime))), ec);
    ASSERT_FALSE(ec) << path << ": " << ec.message();
}

std::string BackupTest::ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whole seconds only, so the nanoseconds given to WriteFile are not seen here; -1 means that stat
// failed.
int64_t BackupTest::MTime(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

// rfind with position 0 matches only at the start of the name. A folder that cannot be opened
// gives an empty list, not an exception.
std::vector<fs::path> BackupTest::TempFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::end(it);
         it.increment(ec))
        if (it->path().filename().string().rfind(kTempPrefix, 0) == 0)
            found.push_back(it->path());
    return found;
}

BackupOutcome BackupTest::Run(int64_t now, int zoneOffset) {
    // The clock returns the same moment on each call, so the result does not depend on how long
    // the run takes.
    BackupTime time{[now] { return now; },
                    [zoneOffset](int64_t t) { return OffsetZoneDay(t, zoneOffset); }};
    CBackupJob job(Suite(), time, m_host);
    m_host.job = &job;
    job.Run();
    // job is a local object, so the host's pointer is cleared before it goes out of scope.
    m_host.job = nullptr;
    EXPECT_TRUE(job.StopRequested()) << "the run sets the stop request when it ends";
    return job.Outcome();
}
