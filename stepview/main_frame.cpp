/*
 * Builds the main window around the step view, with its menu, tool bar, selection lists and keys,
 * and carries its placement between runs. Menu entries, the tool bar and the keys share one
 * command registry, whose chain names the view, the frame and the application. The two lists
 * bypass it and call the application directly. Placement is read when the window is shown and
 * written when it closes.
 */
#include "stepview/main_frame.h"

#include "framework/accelerators.h"
#include "framework/bars.h"
#include "framework/controls.h"
#include "stepview/placement.h"
#include "stepview/resource_ids.h"
#include "stepview/stepview_app.h"
#include "stepview/stepview_view.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QToolBar>

using namespace svid;

namespace {

// Dialog units → pixels for the window's font (a dialog unit is a quarter of the average
// character width).
int DialogUnitsToPixels(const QWidget* widget, int units) {
    // Averaging over all 52 letters evens out narrow and wide ones in a proportional font.
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double average = widget->fontMetrics().horizontalAdvance(sample) / 52.0;
    // Adding 0.5 rounds to the nearest pixel: 50 units at an average width of 7 are 87.5, so 88.
    return static_cast<int>(units * average / 4.0 + 0.5);
}

// Accelerator table 128.
std::vector<fw::Accelerator> Accelerators() {
    // Escape and Home share one command. The print entry's menu caption spells out Ctrl+P as well,
    // so changing that key here means changing the caption too.
    return {
        {QKeySequence(Qt::Key_Left), kCmdPreviousStep},
        {QKeySequence(Qt::Key_Right), kCmdNextStep},
        {QKeySequence(Qt::Key_Down), kCmdNextCategory},
        {QKeySequence(Qt::Key_Up), kCmdPreviousCategory},
        {QKeySequence(Qt::Key_Escape), kCmdFirstCategory},
        {QKeySequence(Qt::Key_Home), kCmdFirstCategory},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), kCmdReloadSteps},
        {QKeySequence(Qt::CTRL | Qt::Key_P), kCmdPrint},
    };
}

} // namespace

CStepviewFrame::CStepviewFrame(CStepviewApp& app)
    : m_app(app), m_pView(new CStepviewView(app, this)), m_pCategories(new QComboBox),
      m_pSteps(new QComboBox) {
    setObjectName(QStringLiteral("frame_%1").arg(kTplStepview));
    setWindowTitle(QStringLiteral("Stepview"));
    // Created before the menu, tool bar and keys, which are all built from Commands(). The chain
    // comes from a function, not a stored list, and the frame as parent owns the registry.
    m_pCommands = new fw::CommandRegistry(
        [this] {
            return fw::CommandChain{m_pView, this, &m_app};
        },
        this);
    // Going through close() raises the close event, so leaving by the menu saves the placement
    // just as the title bar button does.
    OnCommand(kCmdExit, [this] { close(); });

    QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    file->addAction(Commands().MakeAction(kCmdPrint, QStringLiteral("印刷...\tCtrl+P(&P)"), file));
    file->addAction(
        Commands().MakeAction(kCmdPrintPreview, QStringLiteral("印刷プレビュー(&V)"), file));
    file->addAction(
        Commands().MakeAction(kCmdPrintSetup, QStringLiteral("プリンタの設定(&R)..."), file));
    file->addSeparator();
    file->addAction(
        Commands().MakeAction(kCmdExit, QStringLiteral("アプリケーションの終了(&X)"), file));

    QToolBar* bar = fw::AddToolBar(this, Commands(), kToolBar, {{kCmdAbout, QStringLiteral("?")}});
    if (QAction* about = fw::FindBarAction(bar, kCmdAbout))
        about->setToolTip(QStringLiteral("バージョン情報"));

    auto* lists = new QWidget;
    auto* row = new QHBoxLayout(lists);
    row->setContentsMargins(4, 2, 4, 2);
    fw::SetControlId(m_pCategories, kCtlCategoryList);
    fw::SetControlId(m_pSteps, kCtlStepList);
    m_pCategories->setFixedWidth(DialogUnitsToPixels(this, kCategoryListWidth));
    m_pSteps->setFixedWidth(DialogUnitsToPixels(this, kStepListWidth));
    m_pCategories->setMaxVisibleItems(30);
    m_pSteps->setMaxVisibleItems(30);
    // The combo boxes were created without a parent; adding them to this layout hands them to the
    // bar's widget, which then owns them.
    row->addWidget(m_pCategories);
    row->addWidget(m_pSteps);
    row->addStretch(1);
    fw::AddDialogBar(this, kDlgBar, lists, Qt::TopToolBarArea);
    // This signal also fires when code changes the selection, and with index -1 when a list is
    // emptied, so the application's handlers must cope with both.
    connect(m_pCategories, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_app.ChooseCategory(index); });
    connect(m_pSteps, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_app.ChooseStep(index); });

    setCentralWidget(m_pView);
    fw::InstallAccelerators(this, Commands(), Accelerators());
    resize(820, 700);
}

CStepviewFrame::~CStepviewFrame() = default;

void CStepviewFrame::ShowWithPlacement(QSettings& settings) {
    const stepview::WindowPlacement saved = stepview::ReadPlacement(settings);
    // Placed at the size the window will take (not below what its bars need).
    const fw::WindowPlacement placement{saved.normal, saved.maximized};
    fw::ShowWithPlacement(*this, &placement, saved.normal.size(), saved.normal.size());
    // Otherwise a combo box could hold the focus and take the arrow keys for its own selection.
    m_pView->setFocus();
}

void CStepviewFrame::SavePlacement(QSettings& settings) const {
    stepview::WindowPlacement p;
    p.maximized = isMaximized();
    p.normal = geometry();
    // While maximized or minimized, geometry() is not the size to return to. An 820 x 700 window
    // maximized on a larger screen is saved as 820 x 700 plus the maximized flag; if Qt has no
    // valid normal geometry, the current one stays.
    if ((isMaximized() || isMinimized()) && normalGeometry().isValid())
        p.normal = normalGeometry();
    stepview::WritePlacement(settings, p);
}

void CStepviewFrame::closeEvent(QCloseEvent* event) {
    // Saved before the event is accepted, while the window is still up and its state can be read.
    // No close request is turned down.
    SavePlacement(*stepview::OpenSettings());
    event->accept();
}
