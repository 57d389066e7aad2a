#include "backup/status_draw.h"

#include "outside/tools_draw.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

constexpr uint32_t kBarColour = 51200; // RGB (0, 200, 0)

void DrawSunken(QPainter& p, const QRect& r, const QPalette& palette) {
    p.save();
    p.setPen(palette.color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette.color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.restore();
}

void DrawLine(QPainter& p, const QRect& rect, const QString& text, const QFont& font,
              const QPalette& palette) {
    p.fillRect(rect, palette.button());
    DrawSunken(p, rect, palette);
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    shown = QFontMetrics(font, p.device()).elidedText(shown, Qt::ElideMiddle, inner.width());
    CTools::Rect_Text_LF(p, inner, shown, font, 0, kTextSingleLine | kTextVCenter);
}

} // namespace

int ProgressBarWidth(int width, uint32_t copied, uint32_t total) {
    if (total == 0 || width <= 0)
        return 0;
    const int64_t w = static_cast<int64_t>(width) * copied / total;
    return static_cast<int>(std::min<int64_t>(w, width));
}

void DrawStatusArea(QPainter& p, const StatusAreaRects& rects, const StatusView& status,
                    const QFont& font, const QPalette& palette) {
    DrawLine(p, rects.line1, status.line1, font, palette);
    DrawLine(p, rects.line2, status.line2, font, palette);
    if (status.total == 0)
        return;
    const QRect& r = rects.bar;
    p.fillRect(r, palette.button());
    p.fillRect(QRect(r.left(), r.top(), ProgressBarWidth(r.width(), status.copied, status.total),
                     r.height()),
               ColorFromRef(kBarColour));
    DrawSunken(p, r, palette);
    const uint64_t percent = static_cast<uint64_t>(status.copied) * 100 / status.total;
    CTools::Rect_Text_LF(p, r, QStringLiteral("%1%").arg(percent), font, 0,
                         kTextSingleLine | kTextCenter | kTextVCenter);
}
