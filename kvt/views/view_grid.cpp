/*
 * Supplies the colours, line widths and shapes that the analysis views paint with. DrawGrid picks
 * pens through GridPensFor and passes them to DrawGridWithPens, which steps outwards from the
 * origin in millimetres. FitStep works out the scale such a grid is drawn at and returns 0 when
 * there is none, a value for which the grid draws nothing. The polygon and cross routines take
 * integer pixels that the caller has already scaled.
 */
#include "kvt/views/view_grid.h"

#include "outside/tools_draw.h"

#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>

ViewColours ViewColours::From(const CKvtSettings& settings) {
    ViewColours c;
    c.cycleOpen = settings.m_clrOfCycleOpen;
    c.cycleClose = settings.m_clrOfCycleClose;
    c.meanOpen = settings.m_clrOfMeanCycleOpen;
    c.meanClose = settings.m_clrOfMeanCycleClose;
    c.background = settings.m_clrOfCycleBk;
    c.text = settings.m_clrOfText;
    c.gridLine = settings.m_clrOfGridLine;
    c.gridUnit = settings.m_nGridUnit;
    c.graphSize = settings.m_nGraphSize;
    return c;
}

// Light yellow means red and green of at least 200 with blue of at most 120. 0x00FFFF (255, 255,
// 0) qualifies and prints gold, while white (255, 255, 255) stays white because of its blue.
ColorRef OnPaper(ColorRef colour, const DrawTarget& target) {
    const int red = static_cast<int>(colour & 0xFF);
    const int green = static_cast<int>((colour >> 8) & 0xFF);
    const int blue = static_cast<int>((colour >> 16) & 0xFF);
    const bool lightYellow = red >= 200 && green >= 200 && blue <= 120;
    return target.printing && lightYellow ? kPaperGold : colour;
}

// On screen the defaults of GridPens stay and only the text colour is set. On paper sizes follow
// the print unit with a minimum of 4 pixels: u = 1 gives thin 4 (3 raised) and thick 8, while a
// thumbnail gets 4 for both.
GridPens GridPensFor(const RectI& area, bool thumbnail, const DrawTarget& target,
                 const ViewColours& colours) {
    GridPens pens;
    if (!target.printing) {
        pens.textColour = colours.text;
        return pens;
    }
    const double u = target.u;
    pens.textHeight = static_cast<int>(80 * u);
    pens.thin = std::max(4, static_cast<int>((thumbnail ? 2 : 3) * u));
    pens.thick = std::max(4, static_cast<int>((thumbnail ? 4 : 8) * u));
    pens.fifth = pens.thick;
    pens.textColour = 0;
    pens.bandTop = area.top;
    pens.bandBottom = area.top + static_cast<int>(80 * u);
    return pens;
}

namespace {

QRect ToQRect(int l, int t, int r, int b) {
    return QRect(l, t, r - l, b - t);
}

constexpr int kCentredLine = kTextCenter | kTextVCenter | kTextSingleLine;
constexpr int kLeftLine = kTextLeft | kTextSingleLine;

} // namespace

void DrawGrid(QPainter& dc, const RectI& area, int gx, int gy, double scale, double pixelsPerMM,
              bool thumbnail, const DrawTarget& target, const ViewColours& colours) {
    DrawGridWithPens(dc, area, gx, gy, scale, pixelsPerMM, thumbnail, colours,
                     GridPensFor(area, thumbnail, target, colours));
}

// The origin should lie inside the area, since each loop tests only the edge it walks towards.
// Positions add up as doubles and are cut to whole pixels only for drawing, so steps do not drift:
// from 0 with p = 3.6 the lines fall at 0, 3, 7 and 10.
void DrawGridWithPens(QPainter& dc, const RectI& area, int gx, int gy, double scale,
                      double pixelsPerMM, bool thumbnail, const ViewColours& colours,
                      const GridPens& pens) {
    if (pixelsPerMM == 0 || !(scale > 0))
        return;
    // g is the step in millimetres, p the same step in pixels and q always 5 mm in pixels, used to
    // size the label boxes. With 8 pixels per mm, scale 0.5 and 1 mm steps, p = 4 and q = 20.
    const double g = thumbnail || colours.gridUnit != 0 ? 5 : 1;
    const double p = g * pixelsPerMM * scale;
    const double q = 5 * pixelsPerMM * scale;
    // A negative calibration would step away from the area for ever.
    if (!std::isfinite(p) || !(p > 0))
        return;
    const ColorRef line = colours.gridLine;
    const bool labelled = !thumbnail;
    // Every line passes its millimetre value mod 5 as the style: the 5 mm lines are solid.
    auto horizontal = [&](int y, int width, int v) {
        CTools::Draw_Line(dc, area.left, y, area.right, y, width, line, v % 5, v % 5);
    };
    auto vertical = [&](int x, int width, int v) {
        CTools::Draw_Line(dc, x, area.top, x, area.bottom, width, line, v % 5, v % 5);
    };
    // The box reaches 5 mm to either side of the line, which centres the number on it.
    auto columnLabel = [&](double x, const QString& text) {
        CTools::Rect_Text(dc,
                          ToQRect(static_cast<int>(x - q), pens.bandTop, static_cast<int>(x + q),
                                  pens.bandBottom),
                          text, pens.textHeight, pens.textColour, kCentredLine);
    };

    double y = gy;
    for (int k = 0; y <= area.bottom; ++k, y += p) {
        const int v = static_cast<int>(k * g);
        const int yi = static_cast<int>(y);
        horizontal(yi, k == 0 ? pens.thick : pens.thin, v);
        if (labelled && v % 5 == 0) {
            // The labelled line is drawn a second time, in the fifth width over the first stroke.
            // Its label box starts at the line and reaches 5 mm down, so the number stands below
            // the line.
            horizontal(yi, pens.fifth, v);
            CTools::Rect_Text(dc, ToQRect(area.left, yi, area.right, static_cast<int>(y + q)),
                              QString::asprintf(" %2d", v), pens.textHeight, pens.textColour,
                              kLeftLine);
        }
    }
    double x = gx;
    for (int k = 0; x <= area.right; ++k, x += p) {
        const int v = static_cast<int>(k * g);
        vertical(static_cast<int>(x), k == 0 ? pens.thick : pens.thin, v);
        if (labelled && v % 5 == 0) {
            vertical(static_cast<int>(x), k == 0 ? pens.thick : pens.fifth, v);
            columnLabel(x, QString::asprintf("%2d", v));
        }
    }
    // Starts one step left of the origin, whose line the loop before has drawn. The minus sign is
    // part of the format, so 5 reads "- 5" and 10 reads "-10".
    x = gx - p;
    for (int k = 1; x >= area.left; ++k, x -= p) {
        const int v = static_cast<int>(k * g);
        vertical(static_cast<int>(x), pens.thin, v);
        if (labelled && v % 5 == 0) {
            vertical(static_cast<int>(x), pens.fifth, v);
            columnLabel(x, QString::asprintf("-%2d", v));
        }
    }
    y = gy;
    // Starts at the origin again, but in a thumbnail with the thick pen. Lines above the origin
    // stay thin and carry no label, even at 5 mm.
    for (int k = 0; y >= area.top; ++k, y -= p) {
        const int v = static_cast<int>(k * g);
        horizontal(static_cast<int>(y), thumbnail && k == 0 ? pens.thick : pens.thin, v);
    }
}

// hU and vU count the 5 mm units the panel must hold, and k is the pixels per unit on the tighter
// side. A box of 360 by 160 with q0 = 50 needs 8 by 4 units including the 40 pixel margin. A panel
// of 800 by 600 then gives k = min(100, 150) = 100, and at 10 pixels per mm the scale is 100 / 50
// = 2.
FitResult FitStep(double minX, double minY, double maxX, double maxY, double q0, double cx,
                  double cy, const RectI& panel, int graphSize, double pixelsPerMM) {
    double hU = (maxX - minX + 40) / q0;
    double vU = (maxY - minY + 40) / q0;
    if (graphSize != 0)
        hU = vU = (graphSize + 4) / 5;
    const double k = std::min(panel.width() / hU, panel.height() / vU);
    FitResult fit;
    fit.scale = k / (5 * pixelsPerMM);
    if (!std::isfinite(fit.scale))
        fit.scale = 0;
    const double d = (minX + maxX) / 2 - cx;
    fit.cx = cx + ((panel.right - maxX - d) - (d + minX - panel.left)) / 2;
    // When the box reaches above cy, y is that reach plus the 40 pixel margin: cy = 100 and minY =
    // 70 give 70.
    fit.y = minY < cy ? cy - minY + 40 : cy;
    return fit;
}

void DrawClosedPolygon(QPainter& dc, const std::vector<QPoint>& open,
                       const std::vector<QPoint>& close, QColor openColour, QColor closeColour,
                       int width) {
    const std::size_t no = open.size();
    const std::size_t n = no + close.size();
    // Reads the two lists as one, closing points following the opening points, without copying
    // them.
    auto at = [&](std::size_t i) { return i < no ? open[i] : close[i - no]; };
    const ColorRef openRef = RefFromColor(openColour);
    const ColorRef closeRef = RefFromColor(closeColour);
    // Without points the loop does not run, so k % n is never evaluated for n = 0. At k = n the
    // remainder is 0, which closes the polygon.
    for (std::size_t k = 1; k <= n; ++k) {
        const QPoint a = at(k - 1);
        const QPoint b = at(k % n);
        CTools::Draw_Line(dc, a.x(), a.y(), b.x(), b.y(), width, k <= no ? openRef : closeRef, 0,
                          0);
    }
}

// Line width and tick length on paper are fixed device pixels, not multiples of u. The colour is
// used as given, so a caller that wants the paper gold has to apply OnPaper first.
void DrawSdCross(QPainter& dc, int x, int y, int a, int h, QColor colour,
                 const DrawTarget& target) {
    const int width = target.printing ? 5 : 1;
    const int t = target.printing ? 10 : 3;
    const ColorRef c = RefFromColor(colour);
    CTools::Draw_Line(dc, x - a, y, x + a, y, width, c, 0, 0);
    for (int xe : {x - a, x + a})
        CTools::Draw_Line(dc, xe, y - t, xe, y + t, width, c, 0, 0);
    CTools::Draw_Line(dc, x, y - h, x, y + h, width, c, 0, 0);
    for (int ye : {y - h, y + h})
        CTools::Draw_Line(dc, x - t, ye, x + t, ye, width, c, 0, 0);
}
