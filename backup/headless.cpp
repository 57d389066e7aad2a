/*
 * Runs a backup without a window: progress goes to `err` as text, and the outcome goes to `out` as
 * one line of JSON. RunHeadless deals with the damage flag before it builds the job, and puts the
 * messages from that step in front of the job's own. CHeadlessHost answers the job's questions
 * without waiting for input. The signal handler reaches a running job through g_running, while
 * g_stopSignal covers a signal that arrives before there is one.
 */
#include "backup/headless.h"

#include "backup/backup_job.h"
#include "backup/backup_settings.h"
#include "backup/backup_strings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Points to a local object of RunHeadless, so it must be null again before that object is
// destroyed.
std::atomic<CBackupJob*> g_running{nullptr};
// Stays true once set, so a later RunHeadless in the same process abandons its job too.
std::atomic<bool> g_stopSignal{false};

void OnStopSignal(int) {
    // The flag is stored before the pointer is loaded, and RunHeadless stores the pointer before
    // it loads the flag. Whichever way the two interleave, at least one side sees the other and
    // calls Abandon; both may do so.
    g_stopSignal.store(true);
    if (CBackupJob* job = g_running.load())
        job->Abandon();
}

constexpr int kStopDialogReset = 101;

class CHeadlessHost : public CBackupHost {
public:
    explicit CHeadlessHost(std::ostream& err) : m_err(err) {}

    int Ask(int id, const std::string& text, int style) override {
        m_err << "LTAutoBK: " << text << "\n";
        if (id == kStrStopQuestion)
            return bk::kAnswerYes;
        // Only the low four bits are compared, so other style bits do not hide a yes/no box.
        return (style & 0x0F) == bk::kBoxYesNo ? bk::kAnswerYes : bk::kAnswerOk;
    }

    // One line a second at most; a line for each pass and stage.
    void StatusChanged(const BackupStatus& s, bool) override {
        // Kept even when no line is due, so that the next line and MarkRow show the latest
        // numbers.
        m_status = s;
        // The steady clock keeps the interval right when the system time is changed.
        const auto now = std::chrono::steady_clock::now();
        if (now - m_last < std::chrono::seconds(1))
            return;
        m_last = now;
        // Before the first MarkRow the row is -1 and nothing is printed.
        if (m_row == 0)
            m_err << "LTAutoBK: " << s.counter << " files counted\n";
        else if (m_row > 0)
            m_err << "LTAutoBK: " << Copied() << "\n";
    }

    void MarkRow(int row) override {
        m_row = row;
        // Restarts the second, so that a progress line does not follow the heading at once.
        m_last = std::chrono::steady_clock::now();
        // Row 0 is the counting pass and row n is stage n - 1, so row 1 prints "DATABASE". A row
        // above kStageCount would index past the table.
        if (row == 0)
            m_err << "LTAutoBK: counting files\n";
        else
            m_err << "LTAutoBK: copying " << kBackupStages[row - 1].name << " (" << Copied()
                  << ")\n";
    }

    void Warn(int, const std::string& text) override { m_err << "LTAutoBK: " << text << "\n"; }

private:
    // "N of M files copied, P%", P the share of the bytes.
    std::string Copied() const {
        std::string text = std::to_string(m_status.copied) + " of " +
                           std::to_string(m_status.total) + " files copied";
        // Without any bytes to copy there is no share to compute, and the percentage is left out.
        if (m_status.bytesTotal > 0) {
            // Capped at the total, so the share cannot pass 100% if more bytes are done than were
            // counted.
            const long double share =
                static_cast<long double>(std::min(m_status.bytesDone, m_status.bytesTotal)) /
                static_cast<long double>(m_status.bytesTotal);
            // The cast cuts off the fraction: 999 of 1000 bytes prints 99%.
            text += ", " + std::to_string(static_cast<int>(share * 100)) + "%";
        }
        return text;
    }

    std::ostream& m_err;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
    BackupStatus m_status;
    int m_row = -1;
};

const char* ReasonName(SkippedEntry::Reason reason) {
    switch (reason) {
    case SkippedEntry::kLoop:
        return "loop";
    case SkippedEntry::kBackup:
        return "backup";
    default:
        return "dangling";
    }
}

std::string AnswerName(const BackupMessage& m) {
    // Tested first because this dialog has its own answer numbers, which the yes/no names below do
    // not describe.
    if (m.id == kDlgStop)
        return m.answer == kStopDialogReset ? "reset" : "stop";
    switch (m.answer) {
    case bk::kAnswerYes:
        return "yes";
    case bk::kAnswerNo:
        return "no";
    default:
        return "ok";
    }
}

// Values that were never determined are written as null instead of being left out, so a reader
// finds the same keys after a run that stopped early. The ordered type keeps them in the order of
// insertion.
nlohmann::ordered_json ToJson(const BackupOutcome& o) {
    nlohmann::ordered_json j;
    const bool set = !o.setName.empty();
    j["setName"] = set ? nlohmann::ordered_json(o.setName) : nlohmann::ordered_json();
    j["generationCount"] =
        set ? nlohmann::ordered_json(o.generationCount) : nlohmann::ordered_json();
    j["generation"] =
        o.generationChosen ? nlohmann::ordered_json(o.generation) : nlohmann::ordered_json();
    j["logMode"] =
        o.generationChosen ? nlohmann::ordered_json(o.logMode) : nlohmann::ordered_json();
    j["generationFolder"] =
        o.generationChosen ? nlohmann::ordered_json(o.generationFolder) : nlohmann::ordered_json();
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    for (const BackupMessage& m : o.messages)
        messages.push_back({{"id", m.id}, {"text", m.text}, {"answer", AnswerName(m)}});
    j["messages"] = messages;
    nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
    for (const BackupMessage& w : o.warnings)
        warnings.push_back({{"id", w.id}, {"text", w.text}});
    j["warnings"] = warnings;
    j["filesCounted"] = o.filesCounted;
    j["filesCopied"] = o.filesCopied;
    j["filesWritten"] = o.filesWritten;
    j["bytesCounted"] = o.bytesCounted;
    j["bytesCopied"] = o.bytesCopied;
    nlohmann::ordered_json skipped = nlohmann::ordered_json::array();
    for (const SkippedEntry& e : o.skipped)
        skipped.push_back({{"path", e.path}, {"reason", ReasonName(e.reason)}});
    j["skipped"] = skipped;
    j["completed"] = o.completed;
    return j;
}

// Returns the exit code, 0 only for a completed run. An indent of -1 keeps the JSON on one line.
int Finish(const BackupOutcome& o, std::ostream& out) {
    // Paths and system texts need not be UTF-8; bad bytes must not lose the result.
    out << ToJson(o).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
        << std::endl;
    return o.completed ? 0 : 1;
}

} // namespace

int RunHeadless(const CProfile& suite, const BackupTime& time, OnDamage onDamage, std::ostream& out,
                std::ostream& err) {
    CHeadlessHost host(err);
    std::vector<BackupMessage> before;
    const std::string flag = DamageFlagPath(suite);
    std::error_code ec;
    // With an error code, a failed check counts as no flag instead of throwing.
    if (!flag.empty() && fs::exists(flag, ec)) {
        const std::string text = std::string(kStopDlgLine1) + "\n" + kStopDlgLine2;
        err << "LTAutoBK: " << kStopDlgLine1 << "\n";
        // Returns before a job exists, so nothing is counted or copied, and the outcome carries
        // this one message.
        if (onDamage == OnDamage::kStop) {
            BackupOutcome o;
            o.messages.push_back({kDlgStop, text, 0, 1});
            return Finish(o, out);
        }
        // Both steps of the reset are recorded as if they had been answered in the window, so the
        // result shows why the run went on.
        before.push_back({kDlgStop, text, 0, kStopDialogReset});
        before.push_back(
            {kStrResetQuestion, BkString(kStrResetQuestion), bk::kBoxYesNo, bk::kAnswerYes});
        fs::remove(flag, ec);
    }

    CBackupJob job(suite, time, host);
    g_running.store(&job);
    // Catches a signal that came before the pointer was stored; the handler found no job then and
    // could only set the flag.
    if (g_stopSignal.load())
        job.Abandon();
    job.Run();
    g_running.store(nullptr);
    BackupOutcome o = job.Outcome();
    // These were settled before the job began, so they go first to keep the messages in order of
    // time.
    o.messages.insert(o.messages.begin(), before.begin(), before.end());
    return Finish(o, out);
}

// Call this before RunHeadless if early signals are to count. No restart flag is set, so a signal
// can interrupt a blocking system call with EINTR, which ReadAll and WriteAt of the log handle by
// trying again.
void InstallHeadlessStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
