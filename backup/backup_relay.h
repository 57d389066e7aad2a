#pragma once
// The progress window's side of a run on the worker thread. The worker calls it as its
// host; it never touches a widget but emits signals that reach the window queued. A
// question blocks the worker until the window answers it or releases the relay.

#include "backup/backup_job.h"

#include <QObject>
#include <QString>

#include <chrono>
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
    // The run has returned (worker thread).
    void Ended() { emit runEnded(); }

    // The window's answer to the pending question (window thread).
    void Answer(int answer);
    // The window is going away: a waiting question returns at once, and later ones too.
    void Release();

signals:
    void askRequested(int id, const QString& text, int style);
    void progress(const QString& line1, const QString& line2, quint32 counter, quint32 total,
                  quint32 copied);
    void rowMarked(int row);
    void runEnded();

private:
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::optional<int> m_answer;
    bool m_released = false;
    std::chrono::steady_clock::time_point m_lastProgress{};
};
