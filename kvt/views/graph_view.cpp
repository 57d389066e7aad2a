/*
 * Shows the path graph in a view and prints it, keeping the computed MGraphData so that a repaint
 * needs no pass over the track records. OnInitialUpdate fills that data and subscribes to the
 * document; later track changes recompute it, while other changes only repaint. Screen, preview
 * and print share the data and build the style anew. The frame supplies the toolbar for the
 * commands the view handles.
 */
#include "kvt/views/graph_view.h"

#include "framework/bars.h"
#include "framework/print_job.h"
#include "framework/std_ids.h"
#include "kvt/appcore/strings.h"
#include "kvt/document/kvt_doc.h"
#include "kvt/views/analysis_views.h"
#include "kvt/views/cycle_view.h"
#include "kvt/views/view_print.h"
#include "outside/qn_widgets.h"

#include <QPainter>
#include <QToolBar>

using namespace graphid;

CMGraphView::CMGraphView(fw::Document* doc) : fw::View(doc) {
    setObjectName(QStringLiteral("view_%1").arg(kTemplate));
    // Qt does not clear the background under this attribute, so paintEvent has to cover the whole
    // widget; Render's image does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(300, 240);
    OnCommand(fw::kIdFilePrint, [this] { Print(); });
    OnCommand(fw::kIdFilePrintPreview, [this] { Preview(); });
    OnCommand(
        kCmdShowPoints, [this] { ToggleShowPoints(); },
        [this](fw::CommandUi& ui) { ui.checked = m_bShowPoints != 0; });
}

CKVTDoc* CMGraphView::Core() const {
    // The cast gives null for a missing document or one without IAnalysisViews, so callers test
    // the result.
    auto* views = dynamic_cast<IAnalysisViews*>(GetDocument());
    return views ? &views->Core() : nullptr;
}

void CMGraphView::OnInitialUpdate() {
    if (fw::ChildFrame* frame = Frame())
        frame->SetFixedTitle(QString::fromStdString(LoadResourceString(kTemplate)));
    if (CKVTDoc* core = Core()) {
        m_data = ComputeMGraph(core->Track(), core->StartFrame(), core->EndFrame());
        m_bShowPoints =
            core->App().m_profile.GetProfileInt(kvtkey::kMGraph, kvtkey::kShowPoint, 1);
    }
    // From here on the graph follows the document: new track records give a new path, a
    // new scale a new grid.
    if (auto* views = dynamic_cast<IAnalysisViews*>(GetDocument()); views && !m_coreConnection)
        m_coreConnection = views->ListenToCore(this, [this](unsigned what) {
            CKVTDoc* core = Core();
            if (core && (what & kChangeTrack) != 0)
                m_data = ComputeMGraph(core->Track(), core->StartFrame(), core->EndFrame());
            update();
        });
    update();
}

CMGraphView::~CMGraphView() {
    // The listener captures this, so it is dropped before the members it uses are destroyed.
    disconnect(m_coreConnection);
}

void CMGraphView::ToggleShowPoints() {
    m_bShowPoints = m_bShowPoints ? 0 : 1;
    // The profile value is what OnInitialUpdate reads back, while m_settings gets the same value
    // for the running program. Without a core the toggle affects this view alone.
    if (CKVTDoc* core = Core()) {
        core->App().m_profile.WriteProfileInt(kvtkey::kMGraph, kvtkey::kShowPoint, m_bShowPoints);
        core->App().m_settings.m_nShowPoint = m_bShowPoints;
    }
    update();
}

// Built for every drawing, so new colours or a new scale take effect at the next repaint.
MGraphStyle CMGraphView::Style() const {
    MGraphStyle style;
    if (CKVTDoc* core = Core()) {
        style.colours = ViewColours::From(core->App().m_settings);
        style.pixelsPerMM = core->PixelsPerMM();
    }
    style.showPoints = m_bShowPoints != 0;
    return style;
}

QImage CMGraphView::Render() const {
    // QPainter cannot paint on a null image, hence at least one pixel each way.
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter dc(&image);
    DrawMGraphScreen(dc, RectI(0, 0, width(), height()), m_data, Style());
    return image;
}

void CMGraphView::paintEvent(QPaintEvent*) {
    const QImage image = Render();
    QPainter dc(this);
    dc.drawImage(0, 0, image);
}

// Preview and OnPrint both come through here, so the two share one layout.
void CMGraphView::DrawPage(QPainter& dc, const QSize& printable) const {
    auto* views = dynamic_cast<IAnalysisViews*>(GetDocument());
    DrawMGraphPage(dc, printable.width(), printable.height(), m_data, Style(),
                   views ? views->PageHeader() : CyclePageHeader());
}

void CMGraphView::Print() {
    PrintAnalysisPage(*this);
}

void CMGraphView::Preview() {
    ShowAnalysisPreview(this, [this](QPainter& dc, const QSize& printable) { DrawPage(dc, printable); });
}

bool CMGraphView::OnPreparePrinting(fw::PrintInfo& info) {
    return fw::DoPreparePrinting(info);
}

void CMGraphView::OnPrint(QPainter& dc, fw::PrintInfo& info) {
    dc.setBackgroundMode(Qt::TransparentMode);
    DrawPage(dc, info.pageRect.size());
}

CMGraphFrame::CMGraphFrame(fw::MainFrame* main, fw::Document* doc) : fw::ChildFrame(main, doc) {
    setObjectName(QStringLiteral("frame_%1").arg(kTemplate));
}

bool CMGraphFrame::OnCreate() {
    if (!Main())
        return false;
    // The chain is passed as a callable, so FullChain is evaluated when it is called and not once
    // here.
    const fw::ChainSource chain = [this] { return FullChain(); };
    QToolBar* bar = fw::AddToolBar(
        this, Main()->Commands(), kToolBar,
        {{fw::kIdFilePrint, {}}, {kCmdShowPoints, {}}, {0, {}}, {fw::kIdFilePrintPreview, {}}},
        chain);
    if (!bar)
        return false;
    // The print preview caption is appended after a comma, following the captions from the string
    // resource.
    SetText2ToolbarOfDlg(bar, QString::fromStdString(LoadResourceString(kStrToolBar)) +
                                  QStringLiteral(",印刷プレビュー"));
    SetTip2ToolbarOfDlg(this, bar, {}, 500);
    CCycleFrameBase::DecorateToolBar(bar);
    return true;
}
