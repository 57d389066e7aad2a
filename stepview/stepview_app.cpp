/*
 * Changes one state object, m_data, and then brings the window in line with it. Navigation follows
 * a fixed order: change m_data, refill the step list if the steps were read again, copy the
 * current indices into the two combo boxes, then redraw the page and refresh the commands.
 * Messages come last, when window and state already agree.
 */
#include "stepview/stepview_app.h"

#include "framework/ask.h"
#include "framework/print_job.h"
#include "stepview/about_dlg.h"
#include "stepview/main_frame.h"
#include "stepview/placement.h"
#include "stepview/resource_ids.h"
#include "stepview/stepview_view.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrinter>
#include <QSettings>
#include <QSignalBlocker>

using namespace svid;

CStepviewApp::CStepviewApp(QObject* parent) : QObject(parent) {
    // The enabled callbacks only grey out a command; ChooseStep and ChooseCategory check the index
    // again, so a step or category past either end changes nothing.
    OnCommand(
        kCmdPreviousStep, [this] { ChooseStep(m_data.CurrentStep() - 1); },
        [this](fw::CommandUi& ui) { ui.enabled = m_data.HasPreviousStep(); });
    OnCommand(
        kCmdNextStep, [this] { ChooseStep(m_data.CurrentStep() + 1); },
        [this](fw::CommandUi& ui) { ui.enabled = m_data.HasNextStep(); });
    OnCommand(
        kCmdNextCategory, [this] { ChooseCategory(m_data.CurrentCategory() + 1); },
        [this](fw::CommandUi& ui) { ui.enabled = m_data.HasNextCategory(); });
    OnCommand(
        kCmdPreviousCategory, [this] { ChooseCategory(m_data.CurrentCategory() - 1); },
        [this](fw::CommandUi& ui) { ui.enabled = m_data.HasPreviousCategory(); });
    OnCommand(
        kCmdFirstCategory, [this] { ChooseCategory(0); },
        [this](fw::CommandUi& ui) { ui.enabled = m_data.CategoryCount() > 0; });
    // A current category is enough here, even with no steps, so a step list that failed to load
    // can be tried again.
    OnCommand(
        kCmdReloadSteps, [this] { ReloadSteps(); },
        [this](fw::CommandUi& ui) { ui.enabled = m_data.CurrentCategory() >= 0; });
    OnCommand(kCmdAbout, [this] {
        CStepviewAboutDlg dialog(m_pFrame.get());
        dialog.exec();
    });
    OnCommand(kCmdPrintSetup, [this] {
        QPageSetupDialog dialog(&fw::AppPrinter(), m_pFrame.get());
        dialog.exec();
    });
}

CStepviewApp::~CStepviewApp() = default;

CStepviewView* CStepviewApp::View() const {
    return m_pFrame ? m_pFrame->View() : nullptr;
}

bool CStepviewApp::InitInstance(const Options& options) {
    // Folder and request are only stored here; StartUp reads both, so they have to be set before
    // it runs.
    m_data.SetProgramFolder(options.folder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                     : options.folder);
    m_data.SetRequest(options.argument);
    // The page is landscape, so is the paper unless the user chooses otherwise.
    fw::AppPrinter().setPageOrientation(QPageLayout::Landscape);
    fw::AppPrinter().setPageSize(QPageSize(QPageSize::A4));

    m_pFrame = std::make_unique<CStepviewFrame>(*this);
    m_pFrame->ShowWithPlacement(*stepview::OpenSettings());

    const QStringList messages = m_data.StartUp();
    {
        // A combo box moves its current index by itself while it is cleared and filled. With
        // signals blocked, these moves are not sent out as selections.
        const QSignalBlocker block(m_pFrame->CategoryList());
        m_pFrame->CategoryList()->clear();
        m_pFrame->CategoryList()->addItems(m_data.CategoryCaptions());
    }
    FillStepList();
    SyncSelection();
    ShowPage();
    for (const QString& message : messages)
        Report(message);
    return true;
}

void CStepviewApp::ChooseCategory(int index) {
    // SelectCategory returns an empty message for a bad index as well as for success, so the index
    // is checked here before anything is refreshed.
    if (index < 0 || index >= m_data.CategoryCount())
        return;
    const QString message = m_data.SelectCategory(index);
    FillStepList();
    SyncSelection();
    ShowPage();
    if (!message.isEmpty())
        Report(message);
}

void CStepviewApp::ChooseStep(int index) {
    if (!m_data.SelectStep(index))
        return;
    SyncSelection();
    ShowPage();
}

void CStepviewApp::ReloadSteps() {
    // The step may have changed to 0 if the list became shorter, so the selection is copied back
    // even though the user chose nothing.
    const QString message = m_data.ReloadSteps();
    FillStepList();
    SyncSelection();
    ShowPage();
    if (!message.isEmpty())
        Report(message);
}

void CStepviewApp::FillStepList() {
    if (!m_pFrame)
        return;
    const QSignalBlocker block(m_pFrame->StepList());
    m_pFrame->StepList()->clear();
    m_pFrame->StepList()->addItems(m_data.StepCaptions());
}

void CStepviewApp::SyncSelection() {
    if (!m_pFrame)
        return;
    const QSignalBlocker blockCategories(m_pFrame->CategoryList());
    const QSignalBlocker blockSteps(m_pFrame->StepList());
    m_pFrame->CategoryList()->setCurrentIndex(m_data.CurrentCategory());
    // CurrentStep() is 0 even when there are no steps; -1 leaves the combo box without a selection
    // in that case.
    m_pFrame->StepList()->setCurrentIndex(m_data.StepCount() > 0 ? m_data.CurrentStep() : -1);
}

void CStepviewApp::ShowPage() {
    if (CStepviewView* view = View())
        view->OnUpdate(nullptr);
    if (m_pFrame)
        m_pFrame->Commands().UpdateAll();
}

void CStepviewApp::Report(const QString& message) {
    fw::Ask(message, fw::kOk | fw::kIconWarning, m_pFrame.get());
}
