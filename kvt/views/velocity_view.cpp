/*
 * Connects the analysis document to the velocity drawing. The view keeps the axis ranges in
 * m_ranges, computed at the initial update and again when the track or calibration changes.
 * VelocityData bundles them with the base class's cycle data for each paint or print. The frame
 * supplies the window's toolbar and puts the value list into velocity mode.
 */
#include "kvt/views/velocity_view.h"

#include "kvt/appcore/strings.h"
#include "kvt/document/kvt_doc.h"
#include "kvt/views/analysis_views.h"
#include "kvt/views/cycle_value_dlg.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

using namespace cycleid;

// The object name carries the template number, here "view_155".
CTimeCycleView::CTimeCycleView(fw::Document* doc) : CCycleViewBase(doc) {
    setObjectName(QStringLiteral("view_%1").arg(velocityid::kTemplate));
    BindCommonCommands(false);
}

// Analyses the document first if it has no cycles yet, because the ranges and the value list below
// read its results.
void CTimeCycleView::OnInitialUpdate() {
    CKVTDoc* core = Core();
    if (core && core->CycleCount() == 0)
        core->Analyse();
    if (fw::ChildFrame* frame = Frame())
        frame->SetFixedTitle(QString::fromStdString(LoadResourceString(velocityid::kTemplate)));
    // Without velocities yet the default ranges stay and the value list stays empty.
    if (core && !core->Results().m_pVelOpen.empty() && !core->Results().m_pVelClose.empty()) {
        m_ranges = ComputeVelocityRanges(core->Results());
        // The frame may have no value list, so the pointer is tested before use.
        if (CCyrcleValueDlg* values = FrameValueList())
            values->Refresh();
    }
    FollowDocument();
    update();
}

// The ranges are renewed before the base class handles the change, so that whatever it triggers
// finds them up to date. If the results have become empty, ComputeVelocityRanges returns the
// defaults and the old ranges are dropped.
void CTimeCycleView::OnDocumentChanged(unsigned what) {
    // New cycles, a new scale or frame rate: new velocities, so new axis ranges.
    if (CKVTDoc* core = Core(); core && (what & (kChangeTrack | kChangeCalibration)) != 0)
        m_ranges = ComputeVelocityRanges(core->Results());
    RefreshValueList(what);
    CCycleViewBase::OnDocumentChanged(what);
}

// Built anew on each call, so colours, results and frame rate are current. A filled
// noVelocityReason makes DrawVelocityGraph stop after axes and labels.
VelocityDrawData CTimeCycleView::VelocityData() const {
    VelocityDrawData velocity;
    velocity.cycle = DrawData();
    velocity.ranges = m_ranges;
    // Velocities need the movie's frame rate; say so where the curves would be.
    if (CKVTDoc* core = Core(); core && core->FrameRate() <= 0)
        velocity.noVelocityReason = QString::fromStdString(LoadResourceString(kStrNoVelocity));
    return velocity;
}

void CTimeCycleView::DrawScreen(QPainter& dc) const {
    DrawVelocityScreen(dc, RectI(0, 0, width(), height()),
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent), m_state, VelocityData());
}

void CTimeCycleView::DrawPage(QPainter& dc, const QSize& printable) const {
    if (!Core())
        return;
    // Without an IAnalysisViews the page is still drawn, with a default header.
    IAnalysisViews* views = Views();
    DrawVelocityPage(dc, printable.width(), printable.height(), m_state, VelocityData(),
                     views ? views->PageHeader() : CyclePageHeader());
}

void CTimeCycleView::mousePressEvent(QMouseEvent* event) {
    // Only the thumbnail panel answers; the graph half does nothing.
    if (event->button() == Qt::LeftButton && !(event->position().x() >= Layout().pathPanel.left))
        ThumbnailClick(event->position().toPoint());
}

CTimeCycleFrame::CTimeCycleFrame(fw::MainFrame* main, fw::Document* doc)
    : CCycleFrameBase(main, doc, velocityid::kTemplate, CycleValueMode::Velocity) {}

// Null when the active view is of another class, so callers have to check.
CTimeCycleView* CTimeCycleFrame::VelocityView() const {
    return qobject_cast<CTimeCycleView*>(ActiveView());
}

std::vector<fw::ToolButton> CTimeCycleFrame::ToolBarButtons() const {
    return {{kCmdPrint, {}}, {kCmdAllValid, {}}, {kCmdAllInvalid, {}}, {0, {}}, {kCmdPathList, {}},
            {0, {}},         {kCmdShowSelected, {}}, {kCmdShowValid, {}}, {kCmdShowMean, {}}};
}
