/*
 * Paints the status lines and the bar from the values passed in, keeping no state between calls.
 * The green width and the percentage both come from Share, so they follow the same measure and
 * both round down.
 */
#include "backup/status_draw.h"

#include "outside/tools_draw.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace {

constexpr uint32_t kBarColour = 51200; // RGB (0, 200, 0)

// The light edges are drawn last and so own the corners they share with the dark ones.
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
    // Keeps the text one pixel clear of the border on each side.
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    shown = QFontMetrics(font, p.device()).elidedText(shown, Qt::ElideMiddle, inner.width());
    CTools::Rect_Text_LF(p, inner, shown, font, 0, kTextSingleLine | kTextVCenter);
}

} // namespace

namespace {

// part × scale ÷ whole, truncated, with part at most whole; never overflows.
uint64_t Share(uint64_t part, uint64_t whole, uint64_t scale) {
    // A count that has run past its total shows as full, not beyond.
    part = std::min(part, whole);
    // Halving both numbers keeps their ratio until the product fits. For 2^62 of 2^63 at scale
    // 100, six halvings leave 2^56 of 2^57, which gives 50. The test for 0 guards the division.
    while (scale != 0 && whole > UINT64_MAX / scale) {
        part >>= 1;
        whole >>= 1;
    }
    // Truncation holds 999 of 1000 at 99%, so 100% appears only when all is done.
    return whole == 0 ? 0 : part * scale / whole;
}

} // namespace

int ProgressBarWidth(int width, uint64_t done, uint64_t total) {
    // A negative width would become a huge number in the unsigned cast below.
    if (total == 0 || width <= 0)
        return 0;
    return static_cast<int>(Share(done, total, static_cast<uint64_t>(width)));
}

void DrawStatusArea(QPainter& p, const StatusAreaRects& rects, const StatusView& status,
                    const QFont& font, const QPalette& palette) {
    DrawLine(p, rects.line1, status.line1, font, palette);
    DrawLine(p, rects.line2, status.line2, font, palette);
    if (status.total == 0)
        return;
    // With three empty files and one copied, the bar counts files and shows 33%.
    const bool bytes = status.bytesTotal != 0;
    const uint64_t done = bytes ? status.bytesDone : status.copied;
    const uint64_t total = bytes ? status.bytesTotal : status.total;
    const QRect& r = rects.bar;
    p.fillRect(r, palette.button());
    p.fillRect(QRect(r.left(), r.top(), ProgressBarWidth(r.width(), done, total), r.height()),
               ColorFromRef(kBarColour));
    DrawSunken(p, r, palette);
    const uint64_t percent = Share(done, total, 100);
    CTools::Rect_Text_LF(p, r, QStringLiteral("%1%").arg(percent), font, 0,
                         kTextSingleLine | kTextCenter | kTextVCenter);
}
