/*
 * Builds the main window around the open analyses and takes it down again in order. The
 * constructor wires menus, toolbar and accelerators to one shared command table, so an id such as
 * kCmdSettings behaves the same from the menu and the toolbar. The window menu is not kept up to
 * date but rebuilt whenever it opens. Size and position travel through the profile:
 * ShowAtSavedPlacement reads them, and closeEvent writes them back once the close is certain.
 * Closing has a fixed order: stop playback, save, close the documents, store the placement.
 */
#include "kvt/app/main_frame.h"

#include "framework/std_ids.h"

#include "framework/accelerators.h"
#include "framework/bars.h"
#include "framework/window_placement.h"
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
#include <QRect>
#include <QLabel>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <optional>

using namespace kvtid;

CMainFrame::CMainFrame(CKVTApp& app)
    : m_app(app), m_pPatientBar(new CPatientInfoDlg(app.State())),
      m_pListener(new CViewerListener(this)) {
    setObjectName(QStringLiteral("frame_%1").arg(kTplAnalysis));
    setWindowTitle(Res(kStrAppTitle));
    SetAppTarget(&app);
    // Leaving by command goes through close() and so through closeEvent, which can still refuse
    // when saving is not completed.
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

    // The open windows: arranged, stepped through, or chosen from their list.
    QMenu* windows = menuBar()->addMenu(QStringLiteral("ｳｨﾝﾄﾞｳ(&W)"));
    windows->setObjectName(QStringLiteral("windowMenu"));
    // Filling on aboutToShow means the list needs no upkeep when child windows open, close or
    // change title.
    connect(windows, &QMenu::aboutToShow, this, [this, windows] { FillWindowMenu(windows); });

    QToolBar* bar = fw::AddToolBar(this, Commands(), kBarApp,
                                   {{kCmdSettings, {}},
                                    {kCmdSave, {}},
                                    {kCmdPathList, {}},
                                    {kCmdVelocity, {}},
                                    {kCmdPathGraph, {}},
                                    {kCmdTracking, {}},
                                    {kCmdAbout, {}}});
    SetText2ToolbarOfDlg(bar, Res(kStrBarApp));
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

    // The frame is the connection's context object, so the handler is dropped with it; messages
    // other than kViewerSavedMessage are ignored.
    connect(m_pListener, &CViewerListener::messageReceived, this,
            [this](int message, long long wParam) {
                if (message == kViewerSavedMessage)
                    OnViewerSaved(wParam);
            });
}

// Starts from nothing each time: clear() deletes the actions the menu owns, and with them the
// child pointers captured by the previous list.
void CMainFrame::FillWindowMenu(QMenu* menu) {
    menu->clear();
    QMdiArea* area = MdiArea();
    const QList<QMdiSubWindow*> children = area->subWindowList();
    const bool any = !children.isEmpty();
    menu->addAction(QStringLiteral("重ねて表示(&C)"), area, &QMdiArea::cascadeSubWindows)
        ->setEnabled(any);
    menu->addAction(QStringLiteral("並べて表示(&T)"), area, &QMdiArea::tileSubWindows)
        ->setEnabled(any);
    // The keys are the window area's own; the menu only names them.
    menu->addAction(QStringLiteral("次のウィンドウ(&N)\tCtrl+Tab"), area,
                    &QMdiArea::activateNextSubWindow)
        ->setEnabled(children.size() > 1);
    menu->addAction(QStringLiteral("前のウィンドウ(&P)\tCtrl+Shift+Tab"), area,
                    &QMdiArea::activatePreviousSubWindow)
        ->setEnabled(children.size() > 1);
    // With no window open, the arranging entries stay visible but disabled, and the separator is
    // left out because no list follows it.
    if (!any)
        return;
    menu->addSeparator();
    int number = 0;
    for (QMdiSubWindow* child : children) {
        ++number;
        // The subwindow's own title wins; if it is empty, the title of the widget inside is used,
        // and without such a widget the entry shows just its number.
        const QString title = child->windowTitle().isEmpty() && child->widget()
                                  ? child->widget()->windowTitle()
                                  : child->windowTitle();
        // The first nine entries get a digit as access key: window 3 becomes "&3 " plus its title.
        // Window 10 gets a plain "10 ", since "&10" would claim the key 1 a second time.
        QAction* item = menu->addAction(
            (number <= 9 ? QStringLiteral("&%1 ").arg(number) : QStringLiteral("%1 ").arg(number)) +
            title);
        item->setCheckable(true);
        item->setChecked(child == area->activeSubWindow());
        connect(item, &QAction::triggered, area, [area, child] {
            // Restored only when minimised, because showNormal() would also take a maximised
            // window out of that state.
            if (child->isMinimized())
                child->showNormal();
            area->setActiveSubWindow(child);
        });
    }
}

long long CMainFrame::OnViewerSaved(long long /*wParam*/) {
    return 0;
}

namespace {

constexpr const char* kPlacementSection = "WINDOW";

// Width and height default to 0, so a profile without a stored placement gives nullopt, as does a
// damaged one: 1400 by 0 is rejected. The position is not checked, as negative coordinates are
// valid on a monitor left of or above the primary one.
std::optional<fw::WindowPlacement> SavedPlacement(const CProfile& profile) {
    const int width = profile.GetProfileInt(kPlacementSection, "POS_CX", 0);
    const int height = profile.GetProfileInt(kPlacementSection, "POS_CY", 0);
    if (width <= 0 || height <= 0)
        return std::nullopt;
    fw::WindowPlacement p;
    p.normal = QRect(profile.GetProfileInt(kPlacementSection, "POS_X", 0),
                     profile.GetProfileInt(kPlacementSection, "POS_Y", 0), width, height);
    p.maximized = profile.GetProfileInt(kPlacementSection, "MAX", 0) != 0;
    return p;
}

// Must write the same keys that SavedPlacement reads. The normal rectangle is stored beside the
// maximised flag, so both survive a restart.
void SavePlacement(const CProfile& profile, const fw::WindowPlacement& p) {
    profile.WriteProfileInt(kPlacementSection, "MAX", p.maximized ? 1 : 0);
    profile.WriteProfileInt(kPlacementSection, "POS_X", p.normal.x());
    profile.WriteProfileInt(kPlacementSection, "POS_Y", p.normal.y());
    profile.WriteProfileInt(kPlacementSection, "POS_CX", p.normal.width());
    profile.WriteProfileInt(kPlacementSection, "POS_CY", p.normal.height());
}

} // namespace

void CMainFrame::ShowAtSavedPlacement() {
    // Kept in a local because the call below receives a pointer into it; nullptr tells that call
    // that nothing was stored.
    const std::optional<fw::WindowPlacement> saved = SavedPlacement(m_app.State().m_profile);
    fw::ShowWithPlacement(*this, saved ? &*saved : nullptr, QSize(1400, 900), QSize(1600, 1000));
}

// The workers are joined before anything is saved or destroyed, so no playback is still running
// while its view and document go away.
void CMainFrame::closeEvent(QCloseEvent* event) {
    for (CAnalysisDocument* doc : m_app.AnalysisDocuments()) {
        doc->CloseFurtherFrames(false);
        // A document may have no movie view, in which case there is no playback to stop.
        if (CKVTView* view = doc->MovieView()) {
            view->StopPlayback(1); // returns once the playback has ended
        }
    }
    // A false result keeps the window and its documents open. Playback stopped above is not
    // resumed, and the stored placement stays as it was.
    if (!m_app.Docs().SaveAllModified()) {
        event->ignore();
        return;
    }
    // Reached only after SaveAllModified has succeeded, since closing first would leave nothing to
    // return to if the user backed out.
    m_app.Docs().CloseAllDocuments();
    SavePlacement(m_app.State().m_profile, fw::PlacementOf(*this));
    event->accept();
}
