#include "backup/backup_job.h"

#include "backup/backup_files.h"
#include "backup/backup_log.h"
#include "backup/backup_settings.h"
#include "backup/backup_strings.h"
#include "backup/generation.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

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

// `text` with its one "%s" replaced by `value` (a path or a set name, printed as it is).
std::string FormatWith(const std::string& text, const std::string& value) {
    const std::size_t at = text.find("%s");
    return at == std::string::npos ? text : text.substr(0, at) + value + text.substr(at + 2);
}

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

bool CBackupJob::Descend(int dirFd) {
    struct stat st {};
    if (::fstat(dirFd, &st) != 0)
        return false;
    for (const auto& [dev, ino] : m_walkPath)
        if (dev == st.st_dev && ino == st.st_ino)
            return false; // a link back into a folder being walked
    m_walkPath.emplace_back(st.st_dev, st.st_ino);
    return true;
}

void CBackupJob::CountWalk(const std::string& folder) {
    if (StopRequested())
        return;
    Fd dir{OpenFolder(folder)};
    std::vector<FolderEntry> entries;
    if (dir.fd < 0 || !ListFolder(dir.fd, entries) || !Descend(dir.fd))
        return;
    const std::string prefix = WithSlash(folder);
    for (const FolderEntry& e : entries) {
        if (EndWalkHere())
            break;
        if (e.kind == FolderEntry::kFolder) {
            CountWalk(prefix + e.name);
            if (StopRequested())
                break;
        } else if (e.kind == FolderEntry::kFile && !IsSkippedFile(e.name)) {
            ++m_status.counter;
            char text[32];
            std::snprintf(text, sizeof text, " [%u]", m_status.counter);
            m_status.line1 = BkString(kStrCounting) + text;
            Status(false);
        }
    }
    m_walkPath.pop_back();
}

void CBackupJob::CopyWalk(const std::string& source, const std::string& target) {
    if (StopRequested())
        return;
    Status(false);
    Fd dir{OpenFolder(source)};
    std::vector<FolderEntry> entries;
    if (dir.fd < 0 || !ListFolder(dir.fd, entries) || !Descend(dir.fd))
        return;
    const std::string prefix = WithSlash(source);
    Fd targetDir;
    int targetError = 0;
    bool targetOpened = false;
    for (const FolderEntry& e : entries) {
        if (EndWalkHere())
            break;
        if (e.kind == FolderEntry::kFolder) {
            ::mkdir((target + e.name).c_str(), 0777); // may exist already
            CopyWalk(prefix + e.name + "/", target + e.name + "/");
            if (StopRequested())
                break;
            continue;
        }
        if (e.kind != FolderEntry::kFile || IsSkippedFile(e.name))
            continue;
        ++m_status.counter;
        m_status.line1 = prefix + e.name;
        m_status.line2 = target + e.name;
        m_status.copied = m_status.counter;
        Status(false);
        if (!targetOpened) {
            targetDir.fd = OpenFolder(target);
            targetError = targetDir.fd < 0 ? errno : 0;
            targetOpened = true;
            RemoveStaleCopies(targetDir.fd); // what a killed run of this folder left
        }
        const CopyResult r = CopyFileAt(dir.fd, e.name, targetDir.fd, targetError, m_bAbandon);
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
    m_walkPath.pop_back();
}

bool CBackupJob::CountStages(const std::vector<int>& stages,
                             const std::vector<std::string>& sources) {
    m_host.MarkRow(0);
    for (int i : stages) {
        // A stage without a source folder has nothing to count or copy.
        if (!sources[i].empty())
            CountWalk(sources[i]);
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
            CopyWalk(sources[i], target);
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

    std::vector<int> stages;
    std::vector<std::string> sources(kStageCount);
    for (int i = 0; i < kStageCount; ++i) {
        const int group = kBackupStages[i].databaseGroup ? keys.databaseGroup : keys.othersGroup;
        if (group != 0)
            stages.push_back(i);
        sources[i] = settings.sources[i];
    }

    bool completed = false;
    if (!made) {
        Show(kStrTargetUnreachable, BkString(kStrTargetUnreachable), bk::kBoxOk | bk::kIconError);
        m_nStopRequest = 1;
    } else if (CountStages(stages, sources)) {
        m_outcome.filesCounted = m_status.total = m_status.counter;
        m_status.copied = 0;
        m_status.counter = 0;
        Status(true);
        if (CopyStages(stages, sources)) {
            Show(kStrCopyFinished, BkString(kStrCopyFinished), bk::kBoxOk);
            completed = true;
        }
    } else {
        m_outcome.filesCounted = m_status.counter;
    }
    m_outcome.filesCopied = m_status.copied;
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
