#pragma once
// The progress window's side of a run on the worker thread. The worker calls it as its
// host; it never touches a widget but emits signals that reach the window queued. A
// question blocks the worker until the window answers it or releases the relay. The
// status is kept, not queued: statusReady is emitted once until the window takes the
// latest status, so the window never falls behind and never drops the last change.

#include "backup/backup_job.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>

class CBackupRelay : public QObject, public CBackupHost {
    Q_OBJECT
public:
    // Host calls, from the worker thread.
    int Ask(int id, const std::string& text, int style) override;
    void StatusChanged(const BackupStatus& status, bool force) override;
    void MarkRow(int row) override;
    void Warn(int id, const std::string& text) override;
    // The run has returned (worker thread).
    void Ended() { emit runEnded(); }

    // The window's answer to the pending question (window thread).
    void Answer(int answer);
    // The window is going away: a waiting question returns at once, and later ones too.
    void Release();
    // The latest status; the next change emits statusReady again (window thread).
    BackupStatus TakeStatus();

signals:
    void askRequested(int id, const QString& text, int style);
    void statusReady();
    void rowMarked(int row);
    void warned(int id, const QString& text);
    void runEnded();

private:
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::optional<int> m_answer;
    bool m_released = false;
    std::mutex m_statusMutex;
    BackupStatus m_status;
    bool m_statusPending = false; // statusReady emitted and the status not yet taken
};
