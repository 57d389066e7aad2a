/*
 * Draws lines, rectangles, ellipses, point marks, arrows and text on a painter the caller
 * supplies, from packed colour values and small style numbers. One helper builds the pens, another
 * chooses between outline and fill, and a third turns the text flags into Qt alignment. Each
 * drawing call saves the painter's state and restores it at the end, itself or through the
 * overload it hands over to, so pens, brushes, fonts and hints do not leak into the caller's later
 * drawing.
 */
#include "outside/tools_draw.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <numbers>

void InstallJapaneseFontSubstitutes() {
    // Qt tries the substitutes in the order given when the requested family is missing. The
    // proportional family lists the proportional IPA font first and the fixed-pitch family the
    // fixed one, each with the other as second choice.
    QFont::insertSubstitutions(QString::fromUtf8(kUiFontFamily),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
    QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"),
                               {QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic")});
}

QColor ColorFromRef(uint32_t rgb) {
    // Red sits in the lowest byte, the reverse of Qt's own QRgb order, so the value cannot be
    // passed to QColor directly. 0xFF8040 gives red 64, green 128, blue 255; the top eight bits
    // are ignored.
    return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>((rgb >> 16) & 0xFF));
}

uint32_t RefFromColor(const QColor& colour) {
    // Alpha is dropped, so a translucent colour comes back opaque after a round trip.
    return static_cast<uint32_t>(colour.red()) | (static_cast<uint32_t>(colour.green()) << 8) |
           (static_cast<uint32_t>(colour.blue()) << 16);
}

namespace {

QPen PenFor(int width, uint32_t colour, int style) {
    QPen pen(ColorFromRef(colour));
    // Width 0 would give Qt's cosmetic pen, which ignores the painter's transformation; the floor
    // of 1 rules that out along with negative widths.
    pen.setWidth(std::max(1, width));
    switch (style) {
    case 1:
        pen.setStyle(Qt::DotLine);
        break;
    case 2:
        pen.setStyle(Qt::DashLine);
        break;
    default:
        pen.setStyle(Qt::SolidLine);
        break;
    }
    return pen;
}

// Outline in the pen of `style`, or filled for style 3.
void SetOutlineOrFill(QPainter& dc, int width, uint32_t colour, int style) {
    // Both branches set pen and brush, because Qt's shapes use whatever is current: a brush left
    // by the caller would fill an outline. Filling ignores the width.
    if (style == 3) {
        dc.setPen(Qt::NoPen);
        dc.setBrush(ColorFromRef(colour));
    } else {
        dc.setPen(PenFor(width, colour, style));
        dc.setBrush(Qt::NoBrush);
    }
}

// Centre wins over right, and vertical centre over bottom, when both flags are set. Format 37 is
// 32 + 4 + 1: centred both ways, without wrapping.
int AlignmentOf(int format) {
    int align = 0;
    if (format & kTextCenter)
        align |= Qt::AlignHCenter;
    else if (format & kTextRight)
        align |= Qt::AlignRight;
    else
        align |= Qt::AlignLeft;
    if (format & kTextVCenter)
        align |= Qt::AlignVCenter;
    else if (format & kTextBottom)
        align |= Qt::AlignBottom;
    else
        align |= Qt::AlignTop;
    if ((format & kTextWordBreak) && !(format & kTextSingleLine))
        align |= Qt::TextWordWrap;
    return align;
}

} // namespace

void CTools::Draw_Line(QPainter& dc, int x1, int y1, int x2, int y2, int width, uint32_t colour,
                       int style1, int style2) {
    dc.save();
    // The two styles collapse to solid or dotted; a dashed line cannot be had here, even with
    // style 2.
    dc.setPen(PenFor(width, colour, (style1 == 0 && style2 == 0) ? 0 : 1));
    dc.drawLine(x1, y1, x2, y2);
    dc.restore();
}

void CTools::DrawRect(QPainter& dc, const QRect& rect, double scale, int width, uint32_t colour,
                      int style) {
    dc.save();
    SetOutlineOrFill(dc, width, colour, style);
    // Width and height are scaled instead of right() and bottom(), which in QRect are one less
    // than left + width and top + height. Left 10 and width 5 at scale 2 span 20 to 30, where
    // right() would give 28.
    dc.drawRect(QRectF(rect.left() * scale, rect.top() * scale, rect.width() * scale,
                       rect.height() * scale));
    dc.restore();
}

void CTools::EllipseF(QPainter& dc, double left, double top, double right, double bottom,
                      double scale, int width, uint32_t colour, int style) {
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing);
    SetOutlineOrFill(dc, width, colour, style);
    dc.drawEllipse(
        QRectF(QPointF(left * scale, top * scale), QPointF(right * scale, bottom * scale)));
    dc.restore();
}

void CTools::Spot(QPainter& dc, const CPointD& point, double scale, const QPoint& offset, int size,
                  uint32_t colour, int style) {
    const double cx = point.x * scale + offset.x();
    const double cy = point.y * scale + offset.y();
    const double s = std::max(1, size);
    // The extra 1 counts the centre pixel: size 2 gives a box 5 wide, with two pixels on either
    // side.
    const QRectF box(cx - s, cy - s, 2 * s + 1, 2 * s + 1);
    dc.save();
    switch (style) {
    case 1:
        dc.setRenderHint(QPainter::Antialiasing);
        dc.setPen(Qt::NoPen);
        dc.setBrush(ColorFromRef(colour));
        dc.drawEllipse(box);
        break;
    case 2:
        dc.setPen(PenFor(1, colour, 0));
        dc.drawLine(QPointF(cx - s, cy), QPointF(cx + s, cy));
        dc.drawLine(QPointF(cx, cy - s), QPointF(cx, cy + s));
        break;
    default:
        dc.fillRect(box, ColorFromRef(colour));
        break;
    }
    dc.restore();
}

void CTools::DrawArrowLine(QPainter& dc, const CPointD& from, const CPointD& to, double scale,
                           double headLength, double headAngle, const QPoint& offset, int width,
                           uint32_t colour, int style) {
    const QPointF a(from.x * scale + offset.x(), from.y * scale + offset.y());
    const QPointF b(to.x * scale + offset.x(), to.y * scale + offset.y());
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing);
    dc.setPen(PenFor(width, colour, style));
    dc.drawLine(a, b);
    // A line of no length has no direction to align a head with.
    if (a != b && headLength > 0) {
        // Direction from the tip back along the shaft. For a = (0, 0) and b = (100, 0) it is 180
        // degrees; a head of length 10 and angle 30 then ends at about (91.3, 5) and (91.3, -5).
        // The length is in painter units and is not multiplied by the scale.
        const double shaft = std::atan2(a.y() - b.y(), a.x() - b.x());
        const double open = headAngle * std::numbers::pi / 180.0;
        // The head stays solid when the shaft is dotted or dashed, since gaps could swallow its
        // short sides.
        QPen solid = PenFor(width, colour, 0);
        dc.setPen(solid);
        for (double side : {shaft - open, shaft + open})
            dc.drawLine(b, b + QPointF(std::cos(side) * headLength, std::sin(side) * headLength));
    }
    dc.restore();
}

void CTools::Rect_Text(QPainter& dc, const QRect& rect, const QString& text, int fontHeight,
                       uint32_t colour, int format) {
    QFont font(QString::fromUtf8(kUiFontFamily));
    // Qt accepts only pixel sizes above zero, hence the floor for small zoomed heights.
    font.setPixelSize(std::max(1, fontHeight));
    Rect_Text(dc, rect, text, font, colour, format);
}

void CTools::Rect_Text(QPainter& dc, const QRect& rect, const QString& text, const QFont& font,
                       uint32_t colour, int format) {
    dc.save();
    dc.setFont(font);
    dc.setPen(ColorFromRef(colour));
    QString shown = text;
    // drawText would still break at a newline, so single-line text gets spaces in their place.
    if (format & kTextSingleLine)
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    dc.drawText(rect, AlignmentOf(format), shown);
    dc.restore();
}

void CTools::Rect_Text_LF(QPainter& dc, const QRect& rect, const QString& text, const QFont& font,
                          uint32_t colour, int format) {
    // The single-line flag has to go, not just be joined by word break: it would turn newlines
    // into spaces and switch wrapping off.
    Rect_Text(dc, rect, text, font, colour, (format & ~kTextSingleLine) | kTextWordBreak);
}
