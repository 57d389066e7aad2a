/*
 * Runs the windows that show cycle thumbnails beside a path panel: mouse and commands change
 * m_state, and update() then has paintEvent draw the whole picture from that state and the
 * document's data. Printing and preview go through DrawPage with the same state. Changes in the
 * document arrive through the connection made by FollowDocument, which correct the selection,
 * refresh the value list and repaint. The frame creates the tool bar and the value list, and links
 * the list to the document and to the active view.
 */
#include "kvt/views/cycle_view.h"

#include "framework/command.h"
#include "framework/print_job.h"
#include "framework/std_ids.h"
#include "kvt/appcore/qt_strings.h"
#include "kvt/appcore/strings.h"
#include "kvt/document/kvt_doc.h"
#include "kvt/views/analysis_views.h"
#include "kvt/views/cycle_value_dlg.h"
#include "kvt/views/view_print.h"
#include "outside/qn_widgets.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolBar>
#include <QToolTip>

#include <cmath>
#include <cstdio>

using namespace cycleid;

namespace {

// The right and bottom edges are excluded, so a point on the border between two touching
// rectangles belongs to one of them only.
bool Inside(const RectI& rc, const QPoint& p) {
    return p.x() >= rc.left && p.x() < rc.right && p.y() >= rc.top && p.y() < rc.bottom;
}

// One decorator shared by all frames. The function returns a reference so that SetToolBarDecorator
// can replace it; it is empty until then.
std::function<void(QToolBar*)>& Decorator() {
    static std::function<void(QToolBar*)> decorate;
    return decorate;
}

} // namespace

// ---- shared view ----

CThumbViewBase::CThumbViewBase(fw::Document* doc) : fw::View(doc) {
    // paintEvent covers the whole widget with an image, so Qt needn't erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(400, 300);
    OnCommand(kCmdPrint, [this] { Print(); });
    OnCommand(fw::kIdFilePrint, [this] { Print(); });
    OnCommand(fw::kIdFilePrintPreview, [this] { Preview(); });
}

// `sdDisables` decides two things: whether the view has the SD mode command at all, and whether
// that mode greys the commands for selected and valid cycles. The mean's command stays enabled in
// either case.
void CThumbViewBase::BindCommonCommands(bool sdDisables) {
    const auto toggle = [this](int CycleViewState::*flag) {
        return [this, flag] {
            m_state.*flag = m_state.*flag ? 0 : 1;
            update();
        };
    };
    const auto show = [this, sdDisables](int CycleViewState::*flag, bool disabledInSd) {
        return [this, flag, disabledInSd, sdDisables](fw::CommandUi& ui) {
            ui.enabled = !(sdDisables && disabledInSd && m_state.m_bSDMode);
            ui.checked = m_state.*flag != 0;
        };
    };
    if (sdDisables) {
        OnCommand(
            kCmdSdMode,
            [this] {
                m_state.m_bSDMode = m_state.m_bSDMode ? 0 : 1;
                update();
            },
            [this](fw::CommandUi& ui) { ui.checked = m_state.m_bSDMode != 0; });
    }
    OnCommand(kCmdShowSelected, toggle(&CycleViewState::m_bShowSelected),
              show(&CycleViewState::m_bShowSelected, true));
    OnCommand(kCmdShowValid, toggle(&CycleViewState::m_bShowValid),
              show(&CycleViewState::m_bShowValid, true));
    OnCommand(kCmdShowMean, toggle(&CycleViewState::m_bShowMean),
              show(&CycleViewState::m_bShowMean, false));
}

// Clicks are tested against this layout, so the rectangle and arrow size must be the ones
// DrawScreen passes to DrawCycleScreen; otherwise hits would miss what is drawn.
CycleScreenLayout CThumbViewBase::Layout() const {
    return CycleLayout(RectI(0, 0, width(), height()),
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

QImage CThumbViewBase::Render() const {
    // A widget without extent would give a null image, on which a QPainter can't start; one pixel
    // is the least.
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter dc(&image);
    if (HasData())
        DrawScreen(dc);
    else
        dc.fillRect(image.rect(), Qt::black);
    return image;
}

void CThumbViewBase::paintEvent(QPaintEvent*) {
    // Drawn off-screen and copied in one block, so measuring and paging do not flicker.
    const QImage image = Render();
    QPainter dc(this);
    dc.drawImage(0, 0, image);
}

// Returns the cycle hit, or -1 for a miss and also for a click on a paging button. A hit changes
// the selection but doesn't repaint, which is left to the caller; paging repaints here. *inBand is
// written only on a hit, so the caller must initialise it.
int CThumbViewBase::HitThumbnail(const QPoint& p, int count, bool* inBand) {
    const CycleScreenLayout layout = Layout();
    for (int k = 0; k < kThumbsPerPage; ++k) {
        const int i = m_state.m_nFirstThumb + k;
        const RectI& cell = layout.thumbs.cells[size_t(k)];
        // The cell is extended by the 20 pixels of its label band. Cells beyond the last cycle
        // don't react: with 14 cycles and the second page shown, only the first two cells do.
        if (i >= count || !Inside(RectI(cell.left, cell.top, cell.right, cell.bottom + 20), p))
            continue;
        m_state.m_nSelCycle = i;
        *inBand = Inside(RectI(cell.left, cell.bottom + 2, cell.right, cell.bottom + 18), p);
        return i;
    }
    if (Inside(layout.thumbs.previous, p) && m_state.m_nFirstThumb > 0) {
        m_state.m_nFirstThumb -= kThumbsPerPage;
        // Paging stops at the last page that has cycles: with 24 cycles it goes from 0 to 12, but
        // not on, as 12 + 12 is not below 24. Whole steps keep m_nFirstThumb a multiple of 12.
        update();
    } else if (Inside(layout.thumbs.next, p) && m_state.m_nFirstThumb + kThumbsPerPage < count) {
        m_state.m_nFirstThumb += kThumbsPerPage;
        update();
    }
    return -1;
}

// Returns true when the press lies in the path panel and starts a measurement. The mouse is
// grabbed so that moves and the release still arrive when the pointer leaves the view; EndMeasure
// lets it go.
bool CThumbViewBase::StartMeasure(const QPoint& p) {
    if (!Inside(Layout().pathPanel, p))
        return false;
    m_state.m_ptDragStart = m_state.m_ptDragEnd = p;
    m_state.m_nDragState = 1;
    grabMouse();
    return true;
}

// `pixelsPerMM` is in screen pixels as drawn, not in pixels of the recorded picture. With 0 the
// arrow still follows the mouse but no length is shown.
void CThumbViewBase::MoveMeasure(QMouseEvent* event, double pixelsPerMM) {
    if (!(event->buttons() & Qt::LeftButton) || m_state.m_nDragState != 1) {
        m_strTip.clear();
        QToolTip::hideText();
        return;
    }
    m_state.m_ptDragEnd = event->position().toPoint();
    update();
    const QPoint d = m_state.m_ptDragEnd - m_state.m_ptDragStart;
    const double length = std::hypot(double(d.x()), double(d.y()));
    if (length != 0 && pixelsPerMM != 0) {
        char text[64];
        // A drag of 30 across and 40 down is 50 pixels long; at 10 pixels per millimetre the tip
        // reads "5.00mm".
        std::snprintf(text, sizeof text, "%0.2fmm", length / pixelsPerMM);
        m_strTip = QString::fromLatin1(text);
        QToolTip::showText(event->globalPosition().toPoint(), m_strTip, this);
    } else {
        m_strTip.clear();
        QToolTip::hideText();
    }
}

void CThumbViewBase::EndMeasure(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    releaseMouse();
    // Both ends go back to (-1, -1), their value when no measurement runs, and the repaint removes
    // the arrow. The drag state is tested here, so it can be reset only afterwards.
    if (m_state.m_nDragState == 1) {
        m_state.m_ptDragStart = m_state.m_ptDragEnd = QPoint(-1, -1);
        update();
    }
    QToolTip::hideText();
    m_strTip.clear();
    m_state.m_nDragState = -1;
}

void CThumbViewBase::contextMenuEvent(QContextMenuEvent* event) {
    fw::ChildFrame* frame = Frame();
    // The menu belongs to the thumbnails, so it opens in the left half of the view only.
    if (!frame || !frame->Main() || event->pos().x() >= width() / 2)
        return;
    fw::CommandRegistry& commands = frame->Main()->Commands();
    const fw::ChainSource chain = [frame] { return frame->FullChain(); };
    QMenu menu(this);
    QMenu* paths = menu.addMenu(QStringLiteral("運動経路"));
    // The view guards the commands: the menu and its actions are gone when they run.
    paths->addAction(
        commands.MakeAction(kCmdAllValid, QStringLiteral("全経路の選択"), paths, chain, this));
    paths->addAction(
        commands.MakeAction(kCmdAllInvalid, QStringLiteral("全経路の選択解除"), paths, chain, this));
    commands.UpdateAll();
    menu.exec(event->globalPos());
}

void CThumbViewBase::Print() {
    PrintAnalysisPage(*this, JobName());
}

void CThumbViewBase::Preview() {
    // The preview draws through DrawPage just as OnPrint does, so a change to the page shows in
    // both.
    ShowAnalysisPreview(this, [this](QPainter& dc, const QSize& printable) { DrawPage(dc, printable); });
}

bool CThumbViewBase::OnPreparePrinting(fw::PrintInfo& info) {
    // The page count is fixed at one: DrawPage puts everything on a single sheet and takes no page
    // number.
    info.minPage = info.maxPage = 1;
    info.fromPage = info.toPage = 1;
    return fw::DoPreparePrinting(info);
}

void CThumbViewBase::OnPrint(QPainter& dc, fw::PrintInfo& info) {
    dc.setBackgroundMode(Qt::TransparentMode);
    DrawPage(dc, info.pageRect.size());
}

CCycleViewBase::CCycleViewBase(fw::Document* doc) : CThumbViewBase(doc) {
    OnCommand(kCmdAllValid, [this] { SetAllValid(true); });
    OnCommand(kCmdAllInvalid, [this] { SetAllValid(false); });
}

// Stops the notices while the members their handler uses still exist.
CCycleViewBase::~CCycleViewBase() {
    disconnect(m_coreConnection);
}

// Connects once only; further calls do nothing while m_coreConnection is set.
void CCycleViewBase::FollowDocument() {
    if (IAnalysisViews* views = Views(); views && !m_coreConnection)
        m_coreConnection =
            views->ListenToCore(this, [this](unsigned what) { OnDocumentChanged(what); });
}

void CCycleViewBase::OnDocumentChanged(unsigned what) {
    CKVTDoc* core = Core();
    if (core && (what & kChangeTrack) != 0) {
        // Another set of cycles: the selection and the page stay only where they exist.
        const int n = core->CycleCount();
        if (m_state.m_nSelCycle >= n)
            m_state.m_nSelCycle = 0;
        if (m_state.m_nFirstThumb >= n)
            m_state.m_nFirstThumb = 0;
    }
    update();
}

CCyrcleValueDlg* CCycleViewBase::FrameValueList() const {
    auto* frame = qobject_cast<CCycleFrameBase*>(Frame());
    return frame ? frame->ValueList() : nullptr;
}

void CCycleViewBase::RefreshValueList(unsigned what) {
    CCyrcleValueDlg* values = FrameValueList();
    if (!values)
        return;
    // A new track is tested first because Rebuild makes the rows anew and then refreshes as well.
    // Calibration and validity changes leave the rows as they are and need only new numbers.
    if ((what & kChangeTrack) != 0)
        values->Rebuild();
    else if ((what & (kChangeCalibration | kChangeCycleFlags)) != 0)
        values->Refresh();
}

// Null when the document doesn't implement IAnalysisViews. Core passes this on as null, and its
// callers test for it.
IAnalysisViews* CCycleViewBase::Views() const {
    return dynamic_cast<IAnalysisViews*>(GetDocument());
}

CKVTDoc* CCycleViewBase::Core() const {
    IAnalysisViews* views = Views();
    return views ? &views->Core() : nullptr;
}

// `results` points into the document, so the data is gathered for each drawing and not kept.
// Without a core it stays null, which DrawPage takes as nothing to print.
CycleDrawData CCycleViewBase::DrawData() const {
    CycleDrawData drawData;
    if (CKVTDoc* core = Core()) {
        drawData.results = &core->Results();
        drawData.pixelsPerMM = core->PixelsPerMM();
        drawData.colours = ViewColours::From(core->App().m_settings);
    }
    return drawData;
}

void CCycleViewBase::SetAllValid(bool valid) {
    CKVTDoc* core = Core();
    if (!core)
        return;
    // The means anew; every window of the document follows.
    core->SetAllCyclesValid(valid);
    update();
}

// A click in the label band also selects the cycle, as HitThumbnail has set m_nSelCycle by then.
// Paging gives -1 too and ends here, having repainted itself.
void CCycleViewBase::ThumbnailClick(const QPoint& p) {
    CKVTDoc* core = Core();
    if (!core)
        return;
    bool inBand = false;
    const int i = HitThumbnail(p, core->CycleCount(), &inBand);
    if (i < 0)
        return;
    fw::Document* doc = GetDocument();
    if (inBand && size_t(i) < core->CycleEnabled().size()) {
        // A click in the label band flips the cycle's validity (an edit to save).
        core->SetCycleValid(i, core->CycleEnabled()[size_t(i)] == 0);
    } else if (doc && core->Results().m_nEnabledCycles > 0) {
        // Selecting counts as an edit while a cycle is valid.
        doc->SetModifiedFlag();
    }
    update();
}

// ---- path list view ----

CCycleView::CCycleView(fw::Document* doc) : CCycleViewBase(doc) {
    setObjectName(QStringLiteral("view_%1").arg(kTemplate));
    // Moves without a pressed button must arrive as well, as MoveMeasure clears a leftover tip on
    // them.
    setMouseTracking(true);
    BindCommonCommands(true);
}

// The analysis runs first so that the value list and the first painting have cycles to show. The
// view starts listening only at the end, so the value list is refreshed here directly.
void CCycleView::OnInitialUpdate() {
    if (CKVTDoc* core = Core(); core && core->CycleCount() == 0)
        core->Analyse();
    if (fw::ChildFrame* frame = Frame())
        frame->SetFixedTitle(Res(kStrTitle));
    if (CCyrcleValueDlg* values = FrameValueList())
        values->Refresh();
    FollowDocument();
    update();
}

void CCycleView::OnDocumentChanged(unsigned what) {
    // Another analysis: no standard deviations until the value list has them again.
    if ((what & kChangeTrack) != 0)
        m_state.sd = CycleSdValues();
    RefreshValueList(what);
    CCycleViewBase::OnDocumentChanged(what);
}

void CCycleView::DrawScreen(QPainter& dc) const {
    // The scale is kept because mouseMoveEvent needs it to turn screen distances into millimetres;
    // it always belongs to the picture drawn last.
    m_dDrawScale = DrawCycleScreen(dc, RectI(0, 0, width(), height()),
                                   style()->pixelMetric(QStyle::PM_ScrollBarExtent), m_state,
                                   DrawData());
}

void CCycleView::DrawPage(QPainter& dc, const QSize& printable) const {
    const CycleDrawData drawData = DrawData();
    if (!drawData.results)
        return;
    IAnalysisViews* views = Views();
    DrawCyclePage(dc, printable.width(), printable.height(), m_state, drawData,
                  views ? views->PageHeader() : CyclePageHeader());
}

// The row is remembered outside SD mode too, so it is in place when the mode is switched on; only
// in that mode does it call for a repaint.
void CCycleView::SetSdRow(int row) {
    m_state.m_nSDRow = static_cast<int16_t>(row);
    if (m_state.m_bSDMode)
        update();
}

void CCycleView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    // The path panel has first claim on a press; anything outside it is tried as a thumbnail or
    // paging button.
    if (!StartMeasure(p))
        ThumbnailClick(p);
}

void CCycleView::mouseMoveEvent(QMouseEvent* event) {
    CKVTDoc* core = Core();
    const double ppm = core ? core->PixelsPerMM() : 0;
    // The document's scale times the drawing's scale gives screen pixels per millimetre: 2.5 times
    // 2 is 5, so a drag of 50 pixels reads 10.00mm. If either is 0, no length can be given and 0
    // is passed.
    MoveMeasure(event, ppm != 0 && m_dDrawScale != 0 ? m_dDrawScale * ppm : 0);
}

void CCycleView::mouseReleaseEvent(QMouseEvent* event) {
    EndMeasure(event);
}

// ---- frames ----

CCycleFrameBase::CCycleFrameBase(fw::MainFrame* main, fw::Document* doc, int templateId,
                                 CycleValueMode mode)
    : fw::ChildFrame(main, doc), m_mode(mode) {
    setObjectName(QStringLiteral("frame_%1").arg(templateId));
}

// Applies to tool bars created afterwards; those already there are not decorated again.
void CCycleFrameBase::SetToolBarDecorator(std::function<void(QToolBar*)> decorate) {
    Decorator() = std::move(decorate);
}

void CCycleFrameBase::DecorateToolBar(QToolBar* bar) {
    if (Decorator())
        Decorator()(bar);
}

// `buttons` is taken by value because a print preview button is added to each window's own set,
// with an entry of id 0 to set it apart. The caption text is extended to go with it. Returns null
// when the frame has no main window or no bar could be made.
QToolBar* CCycleFrameBase::AddWindowToolBar(fw::ChildFrame* frame, int barId, int captions,
                                            std::vector<fw::ToolButton> buttons) {
    if (!frame->Main())
        return nullptr;
    const fw::ChainSource chain = [frame] { return frame->FullChain(); };
    buttons.push_back({0, {}});
    buttons.push_back({fw::kIdFilePrintPreview, {}});
    QToolBar* bar = fw::AddToolBar(frame, frame->Main()->Commands(), barId, buttons, chain);
    if (!bar)
        return nullptr;
    SetText2ToolbarOfDlg(bar, Res(captions) + QStringLiteral(",印刷プレビュー"));
    SetTip2ToolbarOfDlg(frame, bar, {}, 500);
    DecorateToolBar(bar);
    return bar;
}

bool CCycleFrameBase::OnCreate() {
    if (!AddWindowToolBar(this, ToolBarId(), ToolBarCaptions(), ToolBarButtons()))
        return false;

    m_pValues = new CCyrcleValueDlg(m_mode);
    fw::AddDialogBar(this, valueid::kDialogBar, m_pValues, Qt::RightToolBarArea);
    if (auto* views = dynamic_cast<IAnalysisViews*>(GetDocument())) {
        // The functions read the document at each call, so a refresh sees its current results and
        // scale. They hold a plain pointer, so the document must still exist whenever the list
        // refreshes.
        m_pValues->SetSource(
            [views] { return &views->Core().Results(); },
            [views] { return views->Core().PixelsPerMM(); },
            [views] {
                IFrameSource* movie = views->Core().Movie();
                // Without an open movie the frame rate is given as 0.
                return movie && movie->IsOpen() ? movie->GetFrameRate() : 0.0;
            },
            [views] { return PlaneName(views->Core().Direction()); });
    }
    if (m_mode == CycleValueMode::Path) {
        m_pValues->SetSdSink([this](const CycleSdValues& sd) {
            // The active view is looked up at each call instead of being stored. The values are
            // handed over in either mode, but only SD mode draws them and needs a repaint.
            if (auto* view = qobject_cast<CCycleView*>(ActiveView())) {
                view->State().sd = sd;
                if (view->State().m_bSDMode)
                    view->update();
            }
        });
        m_pValues->SetRowSelected([this](int row) {
            if (auto* view = qobject_cast<CCycleView*>(ActiveView()))
                view->SetSdRow(row);
        });
    }
    return true;
}

CCycleFrame::CCycleFrame(fw::MainFrame* main, fw::Document* doc)
    : CCycleFrameBase(main, doc, kTemplate, CycleValueMode::Path) {}

CCycleView* CCycleFrame::CycleView() const {
    return qobject_cast<CCycleView*>(ActiveView());
}

std::vector<fw::ToolButton> CCycleFrame::ToolBarButtons() const {
    return {{kCmdPrint, {}},        {kCmdAllValid, {}},     {kCmdAllInvalid, {}}, {0, {}},
            {kCmdVelocity, {}},     {0, {}},                {kCmdSdMode, {}},     {0, {}},
            {kCmdShowSelected, {}}, {kCmdShowValid, {}},    {kCmdShowMean, {}}};
}
