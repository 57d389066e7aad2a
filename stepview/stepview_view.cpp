/*
 * Draws the current page and turns mouse input into calls on the application. A pointer position
 * goes from widget pixels to page units through the inverse of the paint transform and is tested
 * against the page there. ChooseStep and ChooseCategory change the state and come back through
 * OnUpdate, which resets m_page and requests a repaint. Screen, print and preview share
 * DrawStepviewPage; they differ in the transform and in whether the highlight is drawn.
 */
#include "stepview/stepview_view.h"

#include "framework/print_job.h"
#include "stepview/resource_ids.h"
#include "stepview/stepview_app.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QWheelEvent>

using namespace stepview;

namespace {
// Pixels the pointer moves with the right button held before the next or previous step.
constexpr int kSwipeDistance = 40;
} // namespace

CStepviewView::CStepviewView(CStepviewApp& app, QWidget* parent)
    : fw::View(nullptr, parent), m_app(app) {
    setObjectName(QStringLiteral("view_%1").arg(svid::kTplStepview));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is held, and the highlight would
    // not follow a free pointer.
    setMouseTracking(true);
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    OnCommand(svid::kCmdPrint, [this] { fw::PrintView(*this, QStringLiteral("Stepview")); });
    OnCommand(svid::kCmdPrintPreview, [this] { PrintPreview(); });
}

void CStepviewView::OnUpdate(fw::View* /*sender*/) {
    // Cleared before the highlight is worked out, because HighlightAt returns none while an image
    // is enlarged.
    m_page.enlarged.clear();
    m_page.highlight = underMouse() ? HighlightAt(mapFromGlobal(QCursor::pos())) : kHighlightNone;
    update();
}

QTransform CStepviewView::PageToWidget() const {
    return ScreenTransform(QRectF(rect()));
}

QPointF CStepviewView::ToPage(const QPointF& widgetPoint) const {
    bool invertible = false;
    const QTransform back = PageToWidget().inverted(&invertible);
    // A transform that shrinks the page to nothing has no inverse; the point then becomes (-1,
    // -1).
    return invertible ? back.map(widgetPoint) : QPointF(-1, -1);
}

int CStepviewView::HighlightAt(const QPointF& widgetPoint) const {
    const CStepviewData& state = m_app.Data();
    if (!m_page.enlarged.isEmpty() || state.CategoryCount() == 0)
        return kHighlightNone;
    const QPointF page = ToPage(widgetPoint);
    // The result is a row number on the overview and an arrow constant on a step page, so it can
    // only be read together with IsOverview(). On the overview just the height counts.
    return state.IsOverview() ? OverviewRowAt(state, page.y()) : ArrowAt(state, page);
}

void CStepviewView::RepaintHighlight(int highlight) {
    const QRectF area = HighlightArea(m_app.Data(), highlight);
    // toAlignedRect rounds outwards, so pixels partly covered at the edge are redrawn too: 10.4 to
    // 20.2 becomes 10 to 21.
    if (!area.isEmpty())
        update(PageToWidget().mapRect(area).toAlignedRect());
}

void CStepviewView::SetHighlight(int highlight) {
    if (highlight == m_page.highlight)
        return;
    // Only the two changed parts are drawn again.
    RepaintHighlight(m_page.highlight);
    // update() only queues a repaint, so both the old and the new area are painted after this
    // assignment, with the new highlight.
    m_page.highlight = highlight;
    RepaintHighlight(highlight);
}

void CStepviewView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The clip region and the white fill are in widget pixels, so both come before the page
    // transform is set.
    painter.setClipRegion(event->region());
    painter.fillRect(rect(), Qt::white);
    painter.setTransform(PageToWidget());
    DrawStepviewPage(painter, m_app.Data(), m_page);
}

void CStepviewView::mousePressEvent(QMouseEvent* event) {
    const CStepviewData& state = m_app.Data();
    // A swipe starts only when the right button is the sole one held, and not over an enlarged
    // image.
    if (event->button() == Qt::RightButton && event->buttons() == Qt::RightButton) {
        if (m_page.enlarged.isEmpty()) {
            // The pointer stays with this window while the button is held.
            m_bSwiping = true;
            m_ptAnchor = event->position().toPoint();
        }
        return;
    }
    if (event->button() != Qt::LeftButton || state.CategoryCount() == 0)
        return;
    const QPointF page = ToPage(event->position());
    if (state.IsOverview()) {
        const int row = OverviewRowAt(state, page.y());
        // Row 0 stands for the first category, whose step 0 is the overview already on screen, so
        // a click there does nothing.
        if (row > 0)
            m_app.ChooseCategory(row);
        return;
    }
    // While an image is enlarged, a click only closes it; arrows and images at that point do not
    // react until the next click.
    if (!m_page.enlarged.isEmpty()) {
        m_page.enlarged.clear();
        m_page.highlight = HighlightAt(event->position());
        update();
        return;
    }
    const int arrow = ArrowAt(state, page);
    if (arrow == kHighlightLeft) {
        m_app.ChooseStep(state.CurrentStep() - 1);
    } else if (arrow == kHighlightRight) {
        m_app.ChooseStep(state.CurrentStep() + 1);
    } else {
        const QString image = ImageAt(state, page);
        if (!image.isEmpty()) {
            m_page.enlarged = image;
            m_page.highlight = kHighlightNone;
            update();
        }
    }
}

void CStepviewView::mouseMoveEvent(QMouseEvent* event) {
    if (m_bSwiping) {
        // This also ends a swipe whose release never arrived, or one during which another button
        // was pressed.
        if (event->buttons() != Qt::RightButton || !m_page.enlarged.isEmpty()) {
            m_bSwiping = false;
            return;
        }
        const int dx = event->position().toPoint().x() - m_ptAnchor.x();
        const CStepviewData& state = m_app.Data();
        // The anchor moves with each swipe, so one long drag can turn several pages: from x = 100,
        // the next step comes at 141 and another at 182. It moves at the last step too, so turning
        // back is measured from there.
        if (dx > kSwipeDistance) {
            m_ptAnchor = event->position().toPoint();
            if (state.HasNextStep())
                m_app.ChooseStep(state.CurrentStep() + 1);
        } else if (dx < -kSwipeDistance) {
            m_ptAnchor = event->position().toPoint();
            if (state.HasPreviousStep())
                m_app.ChooseStep(state.CurrentStep() - 1);
        }
        return;
    }
    SetHighlight(HighlightAt(event->position()));
}

void CStepviewView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton)
        m_bSwiping = false;
}

void CStepviewView::wheelEvent(QWheelEvent* event) {
    // Accepted even when nothing happens, so that the event is not passed on to the parent widget.
    event->accept();
    const CStepviewData& state = m_app.Data();
    // Only the sign is used: one wheel event moves one step, whether the delta is 120 or 240.
    const int delta = event->angleDelta().y();
    if (!m_page.enlarged.isEmpty() || delta == 0)
        return;
    // Towards the user (negative) is the next step.
    if (delta < 0 && state.HasNextStep())
        m_app.ChooseStep(state.CurrentStep() + 1);
    else if (delta > 0 && state.HasPreviousStep())
        m_app.ChooseStep(state.CurrentStep() - 1);
}

void CStepviewView::leaveEvent(QEvent* /*event*/) {
    SetHighlight(kHighlightNone);
}

bool CStepviewView::OnPreparePrinting(fw::PrintInfo& info) {
    info.minPage = info.maxPage = 1;
    return fw::DoPreparePrinting(info);
}

void CStepviewView::OnPrint(QPainter& painter, fw::PrintInfo& info) {
    // Paper shows the page and its enlargement, without the pointer's highlight.
    stepview::PageView page = m_page;
    // page is a copy, so the highlight on the screen is kept while printing.
    page.highlight = kHighlightNone;
    // The true combines this with the transform the painter already has, whereas paintEvent
    // replaces it.
    painter.setTransform(PrintTransform(QRectF(info.pageRect)), true);
    DrawStepviewPage(painter, m_app.Data(), page);
}

void CStepviewView::PrintPreview() {
    QPrintPreviewDialog dialog(&fw::AppPrinter(), this);
    dialog.setObjectName(QStringLiteral("dlg_print_preview"));
    // The dialog emits this whenever it needs the page again, for instance after a change of
    // paper, so each call sets up its own painter and PrintInfo. The painter ends with the lambda,
    // which completes the output for the preview.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) {
        QPainter painter(printer);
        fw::PrintInfo info;
        info.printer = printer;
        info.pageRect = QRect(0, 0, printer->width(), printer->height());
        OnPrint(painter, info);
    });
    dialog.exec();
}
