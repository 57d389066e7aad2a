/*
 * Builds the bars of an analysis window and keeps the analysis bar in step with the document.
 * OnCreate has to succeed before the rest is used, since it makes the bars and connects to the
 * document's change signal. Later changes of identity go through ShowChangedValues, which compares
 * them with the values last given, while ShowDocumentValues writes all three regardless.
 * Calibration mode only switches which bars are visible.
 */
#include "kvt/app/child_frame.h"

#include "framework/bars.h"
#include "framework/controls.h"
#include "kvt/app/analysis_bar.h"
#include "kvt/app/analysis_document.h"
#include "kvt/app/app_strings.h"
#include "kvt/app/kvt_view.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/toolbar_icons.h"
#include "outside/qn_widgets.h"

#include <QComboBox>
#include <QToolBar>

using namespace kvtid;

CChildFrame::CChildFrame(fw::MainFrame* main, fw::Document* doc) : fw::ChildFrame(main, doc) {}

CChildFrame::~CChildFrame() {
    // Ends the connection before the members its handler uses are destroyed; QObject's own
    // destructor would do so only afterwards.
    disconnect(m_coreConnection);
}

// Null when the frame has no document or one of another type, which callers test for.
CAnalysisDocument* CChildFrame::Analysis() const {
    return qobject_cast<CAnalysisDocument*>(GetDocument());
}

bool CChildFrame::OnCreate() {
    if (!Main())
        return false;
    fw::CommandRegistry& commands = Main()->Commands();
    // Passed as a function, so the command chain is worked out whenever it is asked for and not
    // fixed at creation.
    const fw::ChainSource chain = [this] { return FullChain(); };
    struct Bar {
        int id;
        int captions;
        std::vector<fw::ToolButton> buttons;
    };
    const Bar bars[] = {
        {kBarAnalysis,
         kStrBarAnalysis,
         {{kCmdSave, {}},
          {kCmdCalibration, {}},
          {kCmdPathList, {}},
          {kCmdVelocity, {}},
          {kCmdTracking, {}},
          {kCmdFitWindow, {}},
          {kCmdGrid, {}}}},
        {kBarPlayback,
         kStrBarPlayback,
         {{kCmdStandBy, {}},
          {kCmdPlay, {}},
          {kCmdPause, {}},
          {kCmdStop, {}},
          {kCmdImage, {}},
          {kCmdCorrectedPath, {}}}},
        {kBarPaths, kStrBarPaths, {{kCmdAllPaths, {}}, {kCmdCorrection, {}}}},
        {kBarCalibration,
         kStrBarCalibration,
         {{kCmdCalibOk, {}}, {kCmdCalibCancel, {}}, {kCmdMoveImage, {}}, {kCmdTwoPoints, {}}}},
    };
    for (const Bar& b : bars) {
        QToolBar* bar = fw::AddToolBar(this, commands, b.id, b.buttons, chain);
        if (!bar)
            return false;
        SetText2ToolbarOfDlg(bar, Res(b.captions));
        SetTip2ToolbarOfDlg(this, bar, {}, 500);
        SetToolbarIcons(bar);
    }

    // Starts a new row, so the dialog bars that follow sit below the toolbars.
    addToolBarBreak();
    m_pAnalysisBar = new CChildDlgBar(this);
    if (!fw::AddDialogBar(this, kDlgBarAnalysis, m_pAnalysisBar, Qt::TopToolBarArea))
        return false;
    m_pDisplaySize = fw::SetControlId(new QComboBox, kCtlDisplaySize);
    m_pDisplaySize->addItems({QStringLiteral("画面合わせ"), QStringLiteral("50%"),
                              QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%"),
                              QStringLiteral("200%"), QStringLiteral("300%"),
                              QStringLiteral("400%"), QStringLiteral("500%"),
                              QStringLiteral("600%")});
    m_pDisplaySize->setCurrentIndex(0);
    if (!fw::AddDialogBar(this, kDlgBarDisplaySize, m_pDisplaySize, Qt::TopToolBarArea))
        return false;

    if (CAnalysisDocument* doc = Analysis()) {
        m_pAnalysisBar->ShowPlane(doc->Doc().Direction());
        // Only the plane is recorded; date and comment stay empty in m_shown. The first identity
        // change with a date such as "20240315" therefore counts as different and is shown.
        m_shown.plane = doc->Doc().Direction();
        // The bar shows the document's plane, date and comment whoever changed them.
        m_coreConnection =
            connect(doc, &CAnalysisDocument::coreChanged, this, [this](unsigned what) {
                CAnalysisDocument* analysis = Analysis();
                if (analysis && (what & kChangeIdentity) != 0)
                    ShowChangedValues(analysis->Doc());
            });
    }
    // Must follow the creation of the bars, because it finds them by number and passes over those
    // it cannot find.
    SetCalibrationMode(false);
    return true;
}

void CChildFrame::ShowDocumentValues(const CKVTDoc& doc) {
    m_pAnalysisBar->ShowDate(doc.Date());
    m_pAnalysisBar->ShowComment(doc.Comment());
    m_pAnalysisBar->ShowPlane(doc.Direction());
    m_shown = {doc.Direction(), doc.Date(), doc.Comment()};
}

void CChildFrame::ShowChangedValues(const CKVTDoc& doc) {
    // Only what changed: a field showing a value of its own keeps it.
    if (doc.Date() != m_shown.date)
        m_pAnalysisBar->ShowDate(doc.Date());
    if (doc.Comment() != m_shown.comment)
        m_pAnalysisBar->ShowComment(doc.Comment());
    if (doc.Direction() != m_shown.plane)
        m_pAnalysisBar->ShowPlane(doc.Direction());
    // All three are recorded even if the bar ignored one. If a date of "20240315" becomes empty,
    // ShowDate leaves the field alone, and the empty date still counts as shown, so the next
    // change of comment does not touch the date.
    m_shown = {doc.Direction(), doc.Date(), doc.Comment()};
}

void CChildFrame::SetCalibrationMode(bool calibration) {
    m_bCalibration = calibration;
    for (int id : {kBarAnalysis, kBarPlayback, kBarPaths}) {
        if (QToolBar* bar = fw::FindBar(this, id))
            bar->setVisible(!calibration);
    }
    if (QToolBar* bar = fw::FindDialogBar(this, kDlgBarAnalysis))
        bar->setVisible(!calibration);
    if (QToolBar* bar = fw::FindBar(this, kBarCalibration))
        bar->setVisible(calibration);
    if (QToolBar* bar = fw::FindDialogBar(this, kDlgBarDisplaySize))
        bar->setVisible(calibration);
}

void CChildFrame::OnClosing() {
    CAnalysisDocument* doc = Analysis();
    if (!doc)
        return;
    // The further windows, graph included, go while the document still has its movie view;
    // playback is stopped after them.
    doc->CloseFurtherFrames(true);
    if (CKVTView* view = doc->MovieView()) {
        view->StopPlayback(1); // returns once the playback has ended
    }
}
