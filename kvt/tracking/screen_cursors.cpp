#include "kvt/tracking/screen_cursors.h"

#include "kvt/tracking/marker_rect_edit.h"
#include "kvt/tracking/screen_ids.h"

#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kSize = 32;
constexpr int kHot = 15; // hot spot: the centre of the crosshair

// A white-edged black crosshair with a gap at the centre, so the pixel under the hot spot
// stays visible on any frame.
void Crosshair(QPainter& p) {
    for (const auto& [pen, width] : {std::pair{QColor(Qt::white), 3}, {QColor(Qt::black), 1}}) {
        p.setPen(QPen(pen, width, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(kHot + 0.5, 1), QPointF(kHot + 0.5, kHot - 3));
        p.drawLine(QPointF(kHot + 0.5, kHot + 4), QPointF(kHot + 0.5, 2 * kHot));
        p.drawLine(QPointF(1, kHot + 0.5), QPointF(kHot - 3, kHot + 0.5));
        p.drawLine(QPointF(kHot + 4, kHot + 0.5), QPointF(2 * kHot, kHot + 0.5));
    }
}

QCursor Draw(int id) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    Crosshair(p);
    switch (id) {
    case hisid::kCursorOverMarker: // a ring that fits round a marker
        p.setPen(QPen(Qt::white, 3));
        p.drawEllipse(QPointF(kHot + 0.5, kHot + 0.5), 8, 8);
        p.setPen(QPen(QColor(0xD0, 0x20, 0x20), 1.5));
        p.drawEllipse(QPointF(kHot + 0.5, kHot + 0.5), 8, 8);
        break;
    case hisid::kCursorDragMarker: // the ring filled: the marker is held
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(QColor(0xD0, 0x20, 0x20, 150));
        p.drawEllipse(QPointF(kHot + 0.5, kHot + 0.5), 8, 8);
        break;
    default: // a small rectangle below right of the crosshair: draw a new one
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 3));
        p.drawRect(QRect(kHot + 5, kHot + 5, 10, 8));
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(QRect(kHot + 5, kHot + 5, 10, 8));
        break;
    }
    p.end();
    return QCursor(pixmap, kHot, kHot);
}

} // namespace

QCursor MarkerCursor(int id) {
    switch (id) {
    case hisid::kCursorOverMarker:
    case hisid::kCursorDragMarker:
    case setmarkerid::kCursorNewRect:
        return Draw(id);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

QCursor RectHitCursor(int16_t kind) {
    switch (kind) {
    case kHitNew:
        return MarkerCursor(setmarkerid::kCursorNewRect);
    case kHitInside:
        return QCursor(Qt::SizeAllCursor);
    case kHitTopLeft:
    case kHitBottomRight:
        return QCursor(Qt::SizeFDiagCursor);
    case kHitTop:
    case kHitBottom:
        return QCursor(Qt::SizeVerCursor);
    case kHitTopRight:
    case kHitBottomLeft:
        return QCursor(Qt::SizeBDiagCursor);
    case kHitRight:
    case kHitLeft:
        return QCursor(Qt::SizeHorCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}
