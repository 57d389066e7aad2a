#include "backup/backup_job.h"

#include "backup/backup_files.h"
#include "backup/backup_log.h"
#include "backup/backup_settings.h"
#include "backup/backup_strings.h"
#include "backup/generation.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

int OpenFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::string WithSlash(const std::string& folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

// `text` with its one "%s" replaced by `value` (a path, a set name or a number).
std::string FormatWith(const std::string& text, const std::string& value) {
    return FormatString(text, {value});
}

// `path` with its links resolved as far as it exists, and without a trailing "/".
fs::path RealPath(const std::string& path) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(fs::path(path), ec);
    if (ec)
        real = fs::absolute(fs::path(path), ec).lexically_normal();
    if (!real.has_filename() && real.has_relative_path())
        real = real.parent_path();
    return real;
}

// True when `inner` is `outer` or lies below it (both from RealPath).
bool Within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o)
            return false;
    return true;
}

// The device of `path`, or of its nearest existing folder above when it does not exist.
bool DeviceOf(fs::path path, dev_t& device) {
    for (;;) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        if (!path.has_relative_path())
            return false;
        path = path.parent_path();
    }
}

// The names of skipped entries, one a line, at most kSkippedListed.
std::string SkippedText(const std::vector<SkippedEntry>& skipped) {
    std::string text = FormatWith(BkString(kStrSkippedEntries), std::to_string(skipped.size()));
    const std::size_t listed = std::min<std::size_t>(skipped.size(), kSkippedListed);
    for (std::size_t i = 0; i < listed; ++i)
        text += "\n" + skipped[i].path;
    if (skipped.size() > listed)
        text +=
            "\n" + FormatWith(BkString(kStrSkippedMore), std::to_string(skipped.size() - listed));
    return text;
}

// Takes the folder a walk entered off the walk's path when the walk returns.
struct LeaveFolder {
    std::vector<std::pair<dev_t, ino_t>>& path;
    ~LeaveFolder() { path.pop_back(); }
};

} // namespace

CBackupJob::CBackupJob(CProfile suite, BackupTime time, CBackupHost& host)
    : m_suite(std::move(suite)), m_time(std::move(time)), m_host(host) {}

int CBackupJob::Show(int id, const std::string& text, int style) {
    if (Abandoned())
        return bk::kAnswerYes;
    const int answer = m_host.Ask(id, text, style);
    m_outcome.messages.push_back({id, text, style, answer});
    return answer;
}

void CBackupJob::Warn(int id, const std::string& text) {
    m_outcome.warnings.push_back({id, text, bk::kBoxOk | bk::kIconWarning, 0});
    if (!Abandoned())
        m_host.Warn(id, text);
}

bool CBackupJob::Admissible(const std::string& root, const std::vector<std::string>& sources) {
    // A backup folder inside a folder it copies would copy itself over and over; a source
    // inside the backup folder would be copied into the backup folder of itself.
    const fs::path backup = RealPath(root);
    for (const std::string& source : sources) {
        const fs::path real = RealPath(source);
        int id = 0;
        std::string text;
        if (Within(backup, real))
            text = FormatString(BkString(id = kStrBackupInsideSource), {root, source});
        else if (Within(real, backup))
            text = FormatString(BkString(id = kStrSourceInsideBackup), {source, root});
        else
            continue;
        Show(id, text, bk::kBoxOk | bk::kIconError);
        m_nStopRequest = 1;
        return false;
    }
    return true;
}

void CBackupJob::WarnSameDisk(const std::string& root, const std::vector<std::string>& sources) {
    dev_t backup = 0;
    if (!DeviceOf(fs::path(root), backup))
        return;
    for (const std::string& source : sources) {
        struct stat st {};
        if (::stat(source.c_str(), &st) == 0 && st.st_dev == backup) {
            Warn(kStrSameDisk, FormatWith(BkString(kStrSameDisk), root));
            return;
        }
    }
}

bool CBackupJob::EndWalkHere() {
    if (Abandoned())
        return true;
    if (m_nStopRequest.load() == 0)
        return false;
    const int answer = Show(kStrStopQuestion, BkString(kStrStopQuestion),
                            bk::kBoxYesNo | bk::kIconQuestion | bk::kDefaultSecond);
    if (Abandoned() || answer == bk::kAnswerYes)
        return true;
    m_nStopRequest = 0;
    return false;
}

void CBackupJob::Skip(const std::string& path, SkippedEntry::Reason reason) {
    // Both passes meet the same entries.
    if (m_skippedPaths.insert(path).second)
        m_outcome.skipped.push_back({path, reason});
}

bool CBackupJob::InBackup(int dirFd, const struct stat& st, bool viaLink) const {
    if (!m_bBackupKnown)
        return false;
    const auto same = [this](const struct stat& s) {
        return s.st_dev == m_backupRoot.first && s.st_ino == m_backupRoot.second;
    };
    if (same(st))
        return true;
    if (!viaLink)
        return false; // a plain subfolder lies where its parent lies
    // A link may lead anywhere below the backup folder: look up the real parents.
    int current = ::dup(dirFd);
    struct stat below = st;
    while (current >= 0) {
        const int parent = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(current);
        current = parent;
        struct stat above {};
        if (current < 0 || ::fstat(current, &above) != 0)
            break;
        if (same(above)) {
            ::close(current);
            return true;
        }
        if (above.st_dev == below.st_dev && above.st_ino == below.st_ino)
            break; // the top of the tree
        below = above;
    }
    if (current >= 0)
        ::close(current);
    return false;
}

int CBackupJob::EnterFolder(const std::string& path, bool viaLink) {
    Fd dir{OpenFolder(path)};
    struct stat st {};
    if (dir.fd < 0 || ::fstat(dir.fd, &st) != 0)
        return -1;
    if (InBackup(dir.fd, st, viaLink)) {
        Skip(path, SkippedEntry::kBackup);
        return -1;
    }
    for (const auto& [dev, ino] : m_walkPath) {
        if (dev == st.st_dev && ino == st.st_ino) {
            Skip(path, SkippedEntry::kLoop); // a link back into a folder being walked
            return -1;
        }
    }
    m_walkPath.emplace_back(st.st_dev, st.st_ino);
    return std::exchange(dir.fd, -1);
}

void CBackupJob::CountWalk(const std::string& folder, int dirFd) {
    Fd dir{dirFd};
    const LeaveFolder leave{m_walkPath};
    std::vector<FolderEntry> entries;
    if (StopRequested() || !ListFolder(dir.fd, entries))
        return;
    const std::string prefix = WithSlash(folder);
    for (const FolderEntry& e : entries) {
        if (EndWalkHere())
            break;
        if (e.kind == FolderEntry::kFolder) {
            if (const int child = EnterFolder(prefix + e.name, e.link); child >= 0)
                CountWalk(prefix + e.name, child);
            if (StopRequested())
                break;
        } else if (e.kind == FolderEntry::kBrokenLink) {
            Skip(prefix + e.name, e.error == ELOOP ? SkippedEntry::kLoop : SkippedEntry::kDangling);
        } else if (e.kind == FolderEntry::kFile && !IsSkippedFile(e.name)) {
            struct stat st {};
            if (::fstatat(dir.fd, e.name.c_str(), &st, 0) == 0 && st.st_size > 0)
                m_countedBytes += static_cast<uint64_t>(st.st_size);
            ++m_status.counter;
            char text[32];
            std::snprintf(text, sizeof text, " [%u]", m_status.counter);
            m_status.line1 = BkString(kStrCounting) + text;
            Status(false);
        }
    }
}

void CBackupJob::CopyWalk(const std::string& source, int dirFd, const std::string& target) {
    Fd dir{dirFd};
    const LeaveFolder leave{m_walkPath};
    if (StopRequested())
        return;
    Status(false);
    std::vector<FolderEntry> entries;
    if (!ListFolder(dir.fd, entries))
        return;
    const std::string prefix = WithSlash(source);
    Fd targetDir;
    int targetError = 0;
    bool targetOpened = false;
    for (const FolderEntry& e : entries) {
        if (EndWalkHere())
            break;
        if (e.kind == FolderEntry::kFolder) {
            const int child = EnterFolder(prefix + e.name, e.link);
            if (child < 0)
                continue;
            ::mkdir((target + e.name).c_str(), 0777); // may exist already
            CopyWalk(prefix + e.name + "/", child, target + e.name + "/");
            if (StopRequested())
                break;
            continue;
        }
        if (e.kind == FolderEntry::kBrokenLink) {
            Skip(prefix + e.name, e.error == ELOOP ? SkippedEntry::kLoop : SkippedEntry::kDangling);
            continue;
        }
        if (e.kind != FolderEntry::kFile || IsSkippedFile(e.name))
            continue;
        ++m_status.counter;
        m_status.line1 = prefix + e.name;
        m_status.line2 = target + e.name;
        m_status.copied = m_status.counter;
        const uint64_t before = m_status.bytesDone;
        Status(false);
        if (!targetOpened) {
            targetDir.fd = OpenFolder(target);
            targetError = targetDir.fd < 0 ? errno : 0;
            targetOpened = true;
            RemoveStaleCopies(targetDir.fd); // what a killed run of this folder left
        }
        const CopyResult r = CopyFileAt(dir.fd, e.name, targetDir.fd, targetError, m_bAbandon,
                                        [this, before](uint64_t written) {
                                            m_status.bytesDone =
                                                std::max(m_status.bytesDone, before + written);
                                            Status(false);
                                        });
        // A file handled counts whole, however it ended; never backwards (a file that
        // shrank since it was read).
        m_status.bytesDone = std::max(m_status.bytesDone, before + r.size);
        if (r.status == CopyResult::kCopied)
            ++m_outcome.filesWritten;
        if (r.status == CopyResult::kAbandoned)
            break;
        if (r.status == CopyResult::kFailed) {
            // The file, where it was going, and the system's reason.
            Show(0,
                 FormatCopyError(prefix + e.name, target + e.name,
                                 std::generic_category().message(r.error)),
                 bk::kBoxOk | bk::kIconError);
            m_nStopRequest = 1;
            if (r.pathNotFound)
                break;
        }
    }
}

bool CBackupJob::CountStages(const std::vector<int>& stages,
                             const std::vector<std::string>& sources) {
    m_host.MarkRow(0);
    for (int i : stages) {
        // A stage without a source folder has nothing to count or copy.
        if (!sources[i].empty())
            if (const int dir = EnterFolder(sources[i], true); dir >= 0)
                CountWalk(sources[i], dir);
        Status(true);
        if (StopRequested())
            return false;
    }
    return true;
}

bool CBackupJob::CopyStages(const std::vector<int>& stages,
                            const std::vector<std::string>& sources) {
    for (int i : stages) {
        const std::string target = m_outcome.generationFolder + kBackupStages[i].name + "/";
        std::error_code ec;
        fs::create_directories(target, ec);
        if (ec || !fs::is_directory(target, ec))
            return false;
        m_host.MarkRow(i + 1);
        if (!sources[i].empty())
            if (const int dir = EnterFolder(sources[i], true); dir >= 0)
                CopyWalk(sources[i], dir, target);
        Status(true);
        if (StopRequested())
            return false;
    }
    return true;
}

void CBackupJob::Run() {
    const BackupSettings settings = ReadBackupSettings(m_suite);
    const LocalDay today = m_time.localDay(m_time.now());
    const std::string setName = BackupSetName(settings.option, today.weekday);
    const BackupSetKeys keys = ReadBackupSetKeys(m_suite, setName);
    m_outcome.setName = setName;
    m_outcome.generationCount = keys.generationCount;

    // Without a program folder or backup path the root would be relative to wherever the
    // program was started; that is no place for a backup or its log.
    if (!fs::path(settings.root).is_absolute()) {
        Show(kStrTargetUnreachable, BkString(kStrTargetUnreachable), bk::kBoxOk | bk::kIconError);
        m_nStopRequest = 1;
        return;
    }
    // A set that copies nothing would still "complete": say so instead, and make nothing.
    if (keys.databaseGroup == 0 && keys.othersGroup == 0) {
        Show(kStrNothingSet, FormatWith(BkString(kStrNothingSet), setName),
             bk::kBoxOk | bk::kIconError);
        m_nStopRequest = 1;
        return;
    }
    // The backup folder itself is made when missing, but the folder above it must exist:
    // without it the backup disk is not mounted, and the copy would fill the system disk.
    std::error_code aboveError;
    const fs::path above = fs::path(settings.root).parent_path().parent_path();
    if (!fs::is_directory(above, aboveError)) {
        Show(kStrTargetDiskMissing, FormatWith(BkString(kStrTargetDiskMissing), above.string()),
             bk::kBoxOk | bk::kIconError);
        m_nStopRequest = 1;
        return;
    }

    std::vector<int> stages;
    std::vector<std::string> sources(kStageCount);
    std::vector<std::string> copied; // the source folders this run copies
    for (int i = 0; i < kStageCount; ++i) {
        const int group = kBackupStages[i].databaseGroup ? keys.databaseGroup : keys.othersGroup;
        sources[i] = settings.sources[i];
        if (group == 0)
            continue;
        stages.push_back(i);
        if (!sources[i].empty())
            copied.push_back(sources[i]);
    }
    if (!Admissible(settings.root, copied))
        return;
    // A backup on the disk of the data it keeps is lost with that disk. The database
    // folder is the suite's data whichever stages are copied.
    std::vector<std::string> data = copied;
    if (!sources[0].empty())
        data.push_back(sources[0]);
    WarnSameDisk(settings.root, data);

    const std::string log = settings.root + kLogFileName;
    std::error_code ec;
    const bool logExists = fs::exists(log, ec);
    const GenerationChoice choice = ChooseGeneration(
        logExists, logExists ? ReadBackupLog(log) : std::vector<CBackupLogRecord>{}, setName,
        keys.generationCount, settings.sameDay, today, m_time.localDay);
    m_outcome.generationChosen = true;
    m_outcome.generation = choice.generation;
    m_outcome.logMode = choice.logMode;
    m_outcome.generationFolder =
        settings.root + setName + "/" + std::to_string(choice.generation) + "/";

    fs::create_directories(m_outcome.generationFolder, ec);
    const bool made = !ec && fs::is_directory(m_outcome.generationFolder, ec);
    m_nStopRequest = Abandoned() ? 1 : 0;
    m_status.counter = 0;
    // The walks never enter the backup folder, wherever a link leads them.
    struct stat rootStat {};
    if (made && ::stat(settings.root.c_str(), &rootStat) == 0) {
        m_backupRoot = {rootStat.st_dev, rootStat.st_ino};
        m_bBackupKnown = true;
    }

    bool completed = false;
    if (!made) {
        Show(kStrTargetUnreachable, BkString(kStrTargetUnreachable), bk::kBoxOk | bk::kIconError);
        m_nStopRequest = 1;
    } else if (CountStages(stages, sources)) {
        m_outcome.filesCounted = m_status.total = m_status.counter;
        m_outcome.bytesCounted = m_status.bytesTotal = m_countedBytes;
        m_status.copied = 0;
        m_status.counter = 0;
        m_status.bytesDone = 0;
        Status(true);
        completed = CopyStages(stages, sources);
    } else {
        m_outcome.filesCounted = m_status.counter;
        m_outcome.bytesCounted = m_countedBytes;
    }
    m_outcome.filesCopied = m_status.copied;
    m_outcome.bytesCopied = m_status.bytesDone;
    // What was not followed is named however the run ended, before its closing message.
    if (!m_outcome.skipped.empty())
        Show(kStrSkippedEntries, SkippedText(m_outcome.skipped), bk::kBoxOk | bk::kIconWarning);
    if (completed)
        Show(kStrCopyFinished, BkString(kStrCopyFinished), bk::kBoxOk);
    m_outcome.completed = completed;

    CBackupLogRecord record;
    record.SetSetName(setName);
    record.generation = choice.generation;
    record.savedAt = m_time.now();
    record.completed = completed ? 1 : 0;
    record.databaseGroup = keys.databaseGroup;
    record.othersGroup = keys.othersGroup;
    m_outcome.logWritten = WriteBackupLogRecord(log, record, choice.logMode);
    m_nStopRequest = 1;
}
