#pragma once
// The host toolkit's drawing primitives over QPainter. Colours are 24-bit values
// red + 256 × green + 65536 × blue; `scale` is the zoom factor applied to the given
// coordinates (and `offset` added after scaling where a function takes one).

#include "outside/tool.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>

class QColor;
class QPainter;

// Family name the programs ask for; InstallJapaneseFontSubstitutes maps it to the
// installed Japanese gothic font.
inline constexpr const char* kUiFontFamily = "ＭＳ Ｐゴシック";
// Maps "ＭＳ Ｐゴシック" and "ＭＳ ゴシック" to the IPA gothic fonts. Call once after the
// application object exists.
void InstallJapaneseFontSubstitutes();

// 24-bit colour value → QColor.
QColor ColorFromRef(uint32_t rgb);
// QColor → 24-bit colour value.
uint32_t RefFromColor(const QColor& colour);

// Text layout flags of Rect_Text (the values the callers pass, e.g. 37 = centred on one
// line in both directions).
enum TextFormat : int {
    kTextLeft = 0x00,
    kTextCenter = 0x01,
    kTextRight = 0x02,
    kTextVCenter = 0x04,
    kTextBottom = 0x08,
    kTextWordBreak = 0x10,
    kTextSingleLine = 0x20,
};

// Line, rectangle and ellipse styles: 0 solid outline, 1 dotted outline, 2 dashed
// outline, 3 filled. Spot styles: 0 filled square, 1 filled circle, 2 cross.
class CTools {
public:
    // A line; style1 and style2 both 0 draw it solid, anything else dotted (grid lines pass
    // their index mod 5 as both, so every fifth line is solid).
    static void Draw_Line(QPainter& dc, int x1, int y1, int x2, int y2, int width, uint32_t colour,
                          int style1, int style2);
    static void DrawRect(QPainter& dc, const QRect& rect, double scale, int width, uint32_t colour,
                         int style);
    static void EllipseF(QPainter& dc, double left, double top, double right, double bottom,
                         double scale, int width, uint32_t colour, int style);
    // A point mark of half-size `size` centred on point × scale + offset.
    static void Spot(QPainter& dc, const CPointD& point, double scale, const QPoint& offset,
                     int size, uint32_t colour, int style);
    // A line from `from` to `to` (× scale + offset) with an arrow head at `to` whose sides
    // are `headLength` long and open by `headAngle` degrees from the shaft.
    static void DrawArrowLine(QPainter& dc, const CPointD& from, const CPointD& to, double scale,
                              double headLength, double headAngle, const QPoint& offset, int width,
                              uint32_t colour, int style);
    // Text in `rect` with the UI font at `fontHeight` pixels, laid out by `format`.
    static void Rect_Text(QPainter& dc, const QRect& rect, const QString& text, int fontHeight,
                          uint32_t colour, int format);
    // Text in `rect` with the font `font`.
    static void Rect_Text(QPainter& dc, const QRect& rect, const QString& text, const QFont& font,
                          uint32_t colour, int format);
    // As Rect_Text with a font, breaking lines at "\n" and at word boundaries.
    static void Rect_Text_LF(QPainter& dc, const QRect& rect, const QString& text,
                             const QFont& font, uint32_t colour, int format);
};
