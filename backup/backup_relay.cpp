/*
 * Passes the worker's calls to the window as signals and carries the window's answers back. A
 * question parks the worker on a condition variable until Answer or Release changes the state
 * under m_mutex. Status takes another way: a single slot under its own mutex, where a newer value
 * replaces one not yet taken.
 */
#include "backup/backup_relay.h"

namespace {

QString FromBytes(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

int CBackupRelay::Ask(int id, const std::string& text, int style) {
    std::unique_lock lock(m_mutex);
    if (m_released)
        return bk::kAnswerYes;
    // An answer left from an earlier question would end the wait below at once.
    m_answer.reset();
    // Emitted with m_mutex held, so Answer cannot get in before the wait has begun; a slot run
    // directly in this thread must not call it.
    emit askRequested(id, FromBytes(text), style);
    m_answered.wait(lock, [this] { return m_answer.has_value() || m_released; });
    return m_answer.value_or(bk::kAnswerYes);
}

void CBackupRelay::StatusChanged(const BackupStatus& s, bool) {
    {
        std::lock_guard lock(m_statusMutex);
        m_status = s;
        if (m_statusPending)
            return; // the window has yet to take the one it was told of: it gets this one
        m_statusPending = true;
    }
    emit statusReady();
}

BackupStatus CBackupRelay::TakeStatus() {
    std::lock_guard lock(m_statusMutex);
    m_statusPending = false;
    return m_status;
}

void CBackupRelay::MarkRow(int row) {
    emit rowMarked(row);
}

void CBackupRelay::Warn(int id, const std::string& text) {
    emit warned(id, FromBytes(text));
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
