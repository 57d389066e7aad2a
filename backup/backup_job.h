#pragma once
// One backup run without windows: settings, set and generation, the counting and copy
// walks, the log record. A window or the headless runner supplies the host that shows its
// messages and progress, and runs Run() on a worker thread of its own.

#include "backup/backup_time.h"
#include "outside/profile.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace bk {
// Buttons, icons and answers of the run's messages; the same values as the windows'
// question function (fw::Ask).
enum BoxStyle : int {
    kBoxOk = 0x0,
    kBoxYesNo = 0x4,
    kIconError = 0x10,
    kIconQuestion = 0x20,
    kIconWarning = 0x30,
    kDefaultSecond = 0x100,
};
enum Answer : int { kAnswerOk = 1, kAnswerYes = 6, kAnswerNo = 7 };
} // namespace bk

// What the status area shows. While a file is copied, line 1 names it and line 2 its
// target, and bytesDone grows block by block.
struct BackupStatus {
    std::string line1;
    std::string line2;
    uint32_t counter = 0;    // files counted or handled so far in the current pass
    uint32_t total = 0;      // files counted; 0 until the counting pass has ended
    uint32_t copied = 0;     // files handled by the copy pass
    uint64_t bytesTotal = 0; // bytes of the files counted; 0 until the counting pass has ended
    uint64_t bytesDone = 0;  // bytes handled by the copy pass (copied, or found up to date)
};

// The window (or the headless runner) as the run sees it. Every call comes from the
// thread that runs CBackupJob::Run.
class CBackupHost {
public:
    virtual ~CBackupHost() = default;
    // Shows message `id` (`text`, bk::BoxStyle) and returns the button pressed (bk::Answer).
    virtual int Ask(int id, const std::string& text, int style) = 0;
    // The status changed; `force` at the end of a pass or stage, otherwise the host may
    // skip updates that come faster than it shows them.
    virtual void StatusChanged(const BackupStatus& status, bool force) = 0;
    // The marker ">>" moves to list row `row` (0 counting, 1-7 the stages), which is
    // selected.
    virtual void MarkRow(int row) = 0;
    // A warning (string `id`, `text`) that does not stop the run; shown without waiting
    // for an answer.
    virtual void Warn(int id, const std::string& text) = 0;
};

struct BackupMessage {
    int id = 0; // string or dialog number; 0 for the system's text of a copy error
    std::string text;
    int style = 0;
    int answer = 0;
};

// An entry of a source folder that the walks did not follow.
struct SkippedEntry {
    enum Reason {
        kDangling, // a link whose target is missing
        kLoop,     // a loop of links, or a link back to a folder being walked
        kBackup,   // a link into the backup folder (or the backup folder itself)
    };
    std::string path;
    Reason reason = kDangling;
};

struct BackupOutcome {
    bool generationChosen = false;
    std::string setName;
    int generationCount = 0;
    int generation = 0;
    int logMode = 0;
    std::string generationFolder;
    uint32_t filesCounted = 0;
    uint32_t filesCopied = 0;  // files the copy pass handled (the progress count)
    uint32_t filesWritten = 0; // of them, files new or newer than their copy
    uint64_t bytesCounted = 0;
    uint64_t bytesCopied = 0; // bytes the copy pass handled (the progress count)
    bool completed = false;
    bool logWritten = false;
    std::vector<BackupMessage> messages; // in the order shown
    std::vector<BackupMessage> warnings; // shown without an answer, in order
    std::vector<SkippedEntry> skipped;   // in the order met
};

class CBackupJob {
public:
    CBackupJob(CProfile suite, BackupTime time, CBackupHost& host);

    // The whole run; call once, from the worker thread.
    void Run();

    // The stop request: set from creation until the run starts counting, set by
    // RequestStop, by a copy error and by the run when it ends; always set once abandoned.
    bool StopRequested() const { return m_nStopRequest.load() != 0 || m_bAbandon.load(); }
    // Cancel while the request is clear: the run asks question 103 at its next entry.
    void RequestStop() { m_nStopRequest = 1; }
    // The window is going away: the run asks nothing more, removes a copy it is writing,
    // writes its log record (not completed) and returns. Safe from a signal handler.
    void Abandon() {
        m_bAbandon.store(true);
        m_nStopRequest.store(1);
    }
    bool Abandoned() const { return m_bAbandon.load(); }

    // The result; read after Run has returned.
    const BackupOutcome& Outcome() const { return m_outcome; }

private:
    int Show(int id, const std::string& text, int style);
    void Warn(int id, const std::string& text);
    // The refusals before anything is made; false (after its message) when the run must
    // not start.
    bool Admissible(const std::string& root, const std::vector<std::string>& sources);
    // Warns once when the backup folder lies on the file system of any of `sources`.
    void WarnSameDisk(const std::string& root, const std::vector<std::string>& sources);
    // Before each entry of a walk: true when the walk must end (abandoned, or the stop
    // request is set and the user confirms 103).
    bool EndWalkHere();
    void Status(bool force) { m_host.StatusChanged(m_status, force); }
    void Skip(const std::string& path, SkippedEntry::Reason reason);
    // Opens folder `path` for a walk and puts it on the walk's path; -1 when it cannot be
    // opened, or must not be walked: the backup folder or (for a link, `viaLink`) a folder
    // inside it, or a folder already on the walk's path. Those two are recorded as skipped.
    int EnterFolder(const std::string& path, bool viaLink);
    bool InBackup(int dirFd, const struct stat& st, bool viaLink) const;
    // The walks take the folder from EnterFolder and take it off the walk's path at the end.
    void CountWalk(const std::string& folder, int dirFd);
    void CopyWalk(const std::string& source, int dirFd, const std::string& target);
    // Stages; false when the run must stop there.
    bool CountStages(const std::vector<int>& stages, const std::vector<std::string>& sources);
    bool CopyStages(const std::vector<int>& stages, const std::vector<std::string>& sources);

    CProfile m_suite;
    BackupTime m_time;
    CBackupHost& m_host;
    std::atomic<int> m_nStopRequest{1};
    std::atomic<bool> m_bAbandon{false};
    BackupStatus m_status;
    uint64_t m_countedBytes = 0;
    std::vector<std::pair<dev_t, ino_t>> m_walkPath; // folders being walked
    bool m_bBackupKnown = false;
    std::pair<dev_t, ino_t> m_backupRoot{}; // the backup folder, never walked
    std::set<std::string> m_skippedPaths;
    BackupOutcome m_outcome;
};
