#include "backup/backup_relay.h"

namespace {

// The window repaints at most this often while files stream past.
constexpr std::chrono::milliseconds kProgressInterval(20);

QString FromBytes(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

int CBackupRelay::Ask(int id, const std::string& text, int style) {
    std::unique_lock lock(m_mutex);
    if (m_released)
        return bk::kAnswerYes;
    m_answer.reset();
    emit askRequested(id, FromBytes(text), style);
    m_answered.wait(lock, [this] { return m_answer.has_value() || m_released; });
    return m_answer.value_or(bk::kAnswerYes);
}

void CBackupRelay::StatusChanged(const BackupStatus& s, bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - m_lastProgress < kProgressInterval)
        return;
    m_lastProgress = now;
    emit progress(FromBytes(s.line1), FromBytes(s.line2), s.counter, s.total, s.copied);
}

void CBackupRelay::MarkRow(int row) {
    emit rowMarked(row);
}

void CBackupRelay::Answer(int answer) {
    {
        std::lock_guard lock(m_mutex);
        m_answer = answer;
    }
    m_answered.notify_all();
}

void CBackupRelay::Release() {
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_answered.notify_all();
}
