#include "kvt/app/main_frame.h"

#include "framework/std_ids.h"

#include "framework/accelerators.h"
#include "framework/bars.h"
#include "kvt/app/analysis_document.h"
#include "kvt/app/app_strings.h"
#include "kvt/app/kvt_app.h"
#include "kvt/app/kvt_view.h"
#include "kvt/app/patient_bar.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/toolbar_icons.h"
#include "kvt/app/viewer_listener.h"
#include "outside/qn_widgets.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>

using namespace kvtid;

CMainFrame::CMainFrame(CKVTApp& app)
    : m_app(app), m_pPatientBar(new CPatientInfoDlg(app.State())),
      m_pListener(new CViewerListener(this)) {
    setObjectName(QStringLiteral("frame_%1").arg(kTplAnalysis));
    setWindowTitle(ResStr(kStrAppTitle));
    SetAppTarget(&app);
    OnCommand(kCmdExit, [this] { close(); });

    QMenu* file = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    file->addAction(Commands().MakeAction(kCmdSettings, QStringLiteral("環境設定"), file));
    file->addSeparator();
    // Exports of the active analysis.
    file->addAction(
        Commands().MakeAction(kCmdExportTrack, QStringLiteral("追尾データ出力(CSV)..."), file));
    file->addAction(
        Commands().MakeAction(kCmdExportMovie, QStringLiteral("解析動画出力..."), file));
    file->addSeparator();
    // Printing of the active window, where it prints.
    file->addAction(Commands().MakeAction(fw::kIdFilePrint, QStringLiteral("印刷(&P)..."), file));
    file->addAction(
        Commands().MakeAction(fw::kIdFilePrintPreview, QStringLiteral("印刷プレビュー(&V)"), file));
    file->addSeparator();
    file->addAction(Commands().MakeAction(kCmdExit, QStringLiteral("解析終了(&X)"), file));

    QToolBar* bar = fw::AddToolBar(this, Commands(), kBarApp,
                                   {{kCmdSettings, {}},
                                    {kCmdSave, {}},
                                    {kCmdPathList, {}},
                                    {kCmdVelocity, {}},
                                    {kCmdPathGraph, {}},
                                    {kCmdTracking, {}},
                                    {kCmdAbout, {}}});
    SetText2ToolbarOfDlg(bar, ResStr(kStrBarApp));
    SetTip2ToolbarOfDlg(this, bar, {}, 500);
    SetToolbarIcons(bar);

    // Message pane, then the kana, caps, num and scroll indicators.
    statusBar()->showMessage(QStringLiteral("レディ"));
    for (const char* pane : {"KANA", "CAP", "NUM", "SCRL"}) {
        auto* label = new QLabel(QString::fromLatin1(pane), statusBar());
        label->setEnabled(false);
        statusBar()->addPermanentWidget(label);
    }

    fw::AddDialogBar(this, kDlgBarPatient, m_pPatientBar, Qt::LeftToolBarArea);
    // Accelerator table 128: print, edit and pane keys, in every window of the program.
    fw::InstallAccelerators(this, Commands(), fw::StandardAccelerators());

    connect(m_pListener, &CViewerListener::messageReceived, this,
            [this](int message, long long wParam) {
                if (message == kViewerSavedMessage)
                    OnViewerSaved(wParam);
            });
}

long long CMainFrame::OnViewerSaved(long long /*wParam*/) {
    return 0;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    for (CAnalysisDocument* doc : m_app.AnalysisDocuments()) {
        doc->CloseFurtherFrames(false);
        if (CKVTView* view = doc->MovieView()) {
            view->StopPlayback(1);
            while (!view->IsPlaybackStopped()) {
                QThread::msleep(1);
                view->StopPlayback(1);
            }
        }
    }
    if (!m_app.Docs().SaveAllModified()) {
        event->ignore();
        return;
    }
    m_app.Docs().CloseAllDocuments();
    event->accept();
}
