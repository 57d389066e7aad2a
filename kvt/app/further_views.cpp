/*
 * Provides a view that paints its caption centred on black, and a frame that keeps its template
 * number.
 */
#include "kvt/app/further_views.h"

#include "outside/tools_draw.h"

#include <QPainter>

CStandInView::CStandInView(fw::Document* doc, QString caption)
    : fw::View(doc), m_strCaption(std::move(caption)) {
    setMinimumSize(240, 160);
}

void CStandInView::paintEvent(QPaintEvent* /*event*/) {
    QPainter dc(this);
    dc.fillRect(rect(), Qt::black);
    CTools::Rect_Text(dc, rect(), m_strCaption, 25, 0xC8C8C8,
                      kTextCenter | kTextVCenter | kTextSingleLine);
}

CStandInFrame::CStandInFrame(fw::MainFrame* main, fw::Document* doc, int templateId)
    : fw::ChildFrame(main, doc), m_nTemplateId(templateId) {
    // The number makes the frame findable by object name: template 130 gives "frame_130".
    setObjectName(QStringLiteral("frame_%1").arg(templateId));
}
