#pragma once
// One backup run without windows: settings, set and generation, the counting and copy
// walks, the log record. A window or the headless runner supplies the host that shows its
// messages and progress, and runs Run() on a worker thread of its own.

#include "backup/backup_time.h"
#include "outside/profile.h"

#include <atomic>
#include <cstdint>
#include <string>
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
    kDefaultSecond = 0x100,
};
enum Answer : int { kAnswerOk = 1, kAnswerYes = 6, kAnswerNo = 7 };
} // namespace bk

// What the status area shows.
struct BackupStatus {
    std::string line1;
    std::string line2;
    uint32_t counter = 0; // files counted or handled so far in the current pass
    uint32_t total = 0;   // files counted; 0 until the counting pass has ended
    uint32_t copied = 0;  // files handled by the copy pass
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
};

struct BackupMessage {
    int id = 0; // string or dialog number; 0 for the system's text of a copy error
    std::string text;
    int style = 0;
    int answer = 0;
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
    bool completed = false;
    bool logWritten = false;
    std::vector<BackupMessage> messages; // in the order shown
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
    // Before each entry of a walk: true when the walk must end (abandoned, or the stop
    // request is set and the user confirms 103).
    bool EndWalkHere();
    void Status(bool force) { m_host.StatusChanged(m_status, force); }
    bool Descend(int dirFd); // false when the folder is already on the walk's path
    void CountWalk(const std::string& folder);
    void CopyWalk(const std::string& source, const std::string& target);
    // Stages; false when the run must stop there.
    bool CountStages(const std::vector<int>& stages, const std::vector<std::string>& sources);
    bool CopyStages(const std::vector<int>& stages, const std::vector<std::string>& sources);

    CProfile m_suite;
    BackupTime m_time;
    CBackupHost& m_host;
    std::atomic<int> m_nStopRequest{1};
    std::atomic<bool> m_bAbandon{false};
    BackupStatus m_status;
    std::vector<std::pair<dev_t, ino_t>> m_walkPath; // folders being walked
    BackupOutcome m_outcome;
};
