#pragma once
// Window 102, the progress window of one backup run. Shown, it checks the damage flag
// (dialog 129) and starts the run on a worker thread; the list marks the pass or stage
// being worked on and the status area shows the file being copied, its target and the
// share of the bytes handled (at most 20 ms late, and up to date whenever a message
// comes up). A warning of the run comes up beside the window, which goes on. Cancel asks the
// run to stop (it confirms with message 103 at its next entry); Cancel while a stop is
// already requested, or before the run has started counting, closes the window. Closing
// or destroying the window ends the worker and waits for it: the file being copied is
// dropped and the log record says not completed. The window closes by itself when the run
// ends.

#include "backup/backup_job.h"
#include "backup/backup_time.h"
#include "backup/status_draw.h"
#include "outside/profile.h"

#include <QDialog>
#include <QElapsedTimer>

#include <memory>
#include <thread>

class CBackupRelay;
class QTableWidget;
class QTimer;

class CLTAutoBKDlg : public QDialog {
    Q_OBJECT
public:
    CLTAutoBKDlg(CProfile suite, BackupTime time, QWidget* parent = nullptr);
    ~CLTAutoBKDlg() override;

    // The run's result once the window has closed; null when no run was started.
    const BackupOutcome* Outcome() const;
    bool Completed() const;
    // True while a worker thread exists.
    bool WorkerRunning() const { return m_thread.joinable(); }
    // What the status area shows now, and where (window coordinates).
    const StatusView& Status() const { return m_status; }
    StatusAreaRects StatusRects() const;

public slots:
    void reject() override; // the Cancel button and Escape
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect Dlu(int x, int y, int w, int h) const;
    void InitRun();
    void StartWorker();
    void StopWorker();
    void OnAsk(int id, const QString& text, int style);
    void OnStatusReady();
    void RefreshStatus(); // takes the run's latest status and repaints the status area
    void OnRowMarked(int row);
    void OnWarn(int id, const QString& text);
    void OnRunEnded();

    CProfile m_suite;
    std::unique_ptr<CBackupRelay> m_relay;
    std::unique_ptr<CBackupJob> m_job;
    std::thread m_thread;
    bool m_bStarted = false;
    bool m_bClosing = false;
    QFont m_font; // the window's font, for the status area
    QTableWidget* m_pList = nullptr;
    QWidget* m_pStatus1 = nullptr;
    QWidget* m_pStatus2 = nullptr;
    QWidget* m_pProgress = nullptr;
    QTimer* m_pRefresh = nullptr; // a status change waits this long at most
    QElapsedTimer m_sinceRefresh; // the first change after a quiet spell shows at once
    StatusView m_status;
    int m_nMarkedRow = -1;
};
