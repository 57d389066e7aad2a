/*
 * Turns velocity samples into axis ranges and into the picture of speed against distance, on
 * screen and on paper. ComputeVelocityRanges settles how many mm/s and mm the graph spans.
 * DrawVelocityScreen and DrawVelocityPage divide their graph rectangle by those ranges to get the
 * scales ex and ey, and DrawVelocityGraph paints grid, labels and curves with them. Scales and
 * ranges must come from the same VelocityRanges, or ticks and labels no longer fit the rectangle.
 */
#include "kvt/views/velocity_draw.h"

#include "kvt/appcore/strings.h"
#include "outside/tools_draw.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A ColorRef holds red in its low byte, so this is full red and green without blue. OnPaper turns
// it into gold when the selected cycle is printed.
constexpr ColorRef kYellow = 0x00FFFF;
const QColor kButtonFace(240, 240, 240);

// Passes width and height, since the right and bottom edges are exclusive here while QRect's
// two-corner constructor would include them.
QRect ToQRect(const RectI& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// A cycle that has no entry in m_arrCycleEnabled counts as not valid, so the drawing loop needs no
// length check of its own.
bool IsValid(const CAnalysisResults& r, int i) {
    return i >= 0 && static_cast<size_t>(i) < r.m_arrCycleEnabled.size() &&
           r.m_arrCycleEnabled[size_t(i)] == 1;
}

// Text whose top-left (or top-right) corner is at the point, in lines of the axis font.
void TextAt(QPainter& dc, const QFont& font, QPointF at, const QString& text, bool right,
            ColorRef colour) {
    // Measured for the device being painted: the font is set in points, so its pixel size depends
    // on the device's resolution.
    const QFontMetrics metrics(font, dc.device());
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const QRect box(static_cast<int>(right ? at.x() - width : at.x()), static_cast<int>(at.y()),
                    width + 1, metrics.height() * static_cast<int>(lines.size()));
    dc.save();
    dc.setFont(font);
    dc.setPen(ColorFromRef(colour));
    dc.drawText(box, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, text);
    dc.restore();
}

// Plots (speed, distance) points from the zero point (xc, y0): distance runs downwards, speed to
// the right for opening and to the left for closing. With ex = 2 a speed of 30 lands at xc + 60 or
// xc - 60. The mirroring happens here, so closing speeds have to arrive as positive numbers.
void Curve(QPainter& dc, const std::vector<CPointD>& points, double xc, double y0, double ex,
           double ey, bool opening, ColorRef colour, int width) {
    if (points.size() < 2)
        return;
    QPolygonF line;
    line.reserve(static_cast<int>(points.size()));
    for (const CPointD& p : points)
        line << QPointF(opening ? xc + ex * p.x : xc - ex * p.x, y0 + ey * p.y);
    dc.save();
    dc.setPen(QPen(ColorFromRef(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    dc.drawPolyline(line);
    dc.restore();
}

} // namespace

// Widens the largest samples to whole grid steps. A maximum of 120 mm/s gives trunc(2.4) = 2 and a
// range of 300, so each side reaches 150. A maximum of 32 mm gives trunc(6.4) = 6 and a range of
// 40, of which 5 mm lie above the closed position and 35 below it.
VelocityRanges ComputeVelocityRanges(const CAnalysisResults& r) {
    VelocityRanges v;
    if (r.m_pVelOpen.empty() || r.m_pVelClose.empty())
        return v;
    for (const auto* lists : {&r.m_pVelOpen, &r.m_pVelClose})
        for (const std::vector<CPointD>& cycle : *lists)
            for (const CPointD& p : cycle) {
                // Both maxima start at 0, so negative speeds and distances do not widen the
                // ranges.
                v.m_dMaxSpeed = std::max(v.m_dMaxSpeed, p.x);
                v.m_dMaxDistance = std::max(v.m_dMaxDistance, p.y);
            }
    // A maximum exactly on a step moves to the next one, which keeps the curve off the edge: 100
    // mm/s gives 300, not 200.
    v.m_nSpeedRange = 100 + 100 * static_cast<int>(std::trunc(v.m_dMaxSpeed / 50));
    v.m_nDistRange = 10 + 5 * static_cast<int>(std::trunc(v.m_dMaxDistance / 5));
    return v;
}

// Paints back to front: grid, axes with ticks, labels, then either the reason text or the curves.
// ex and ey must be the rectangle's size divided by the ranges, because the ticks are placed by
// the scales while the centre axis is simply the middle of the rectangle.
void DrawVelocityGraph(QPainter& dc, const RectI& g, double ex, double ey,
                       const CycleViewState& state, const VelocityDrawData& data,
                       const DrawTarget& target) {
    const ViewColours& colours = data.cycle.colours;
    const double u = target.u;
    // On paper the sizes grow with the print unit, but lines and ticks keep at least 4 device
    // pixels so that they do not vanish on a small page.
    const double thin = target.printing ? std::max(4.0, 3 * u) : 1.0;
    const int thick = target.printing ? std::max(4, static_cast<int>(8 * u)) : 2;
    const int h = target.printing ? std::max(4, static_cast<int>(10 * u)) : 3;
    const double hl = target.printing ? static_cast<int>(120 * u) : 20;
    // The zero-distance line lies 5 mm below the top edge, which leaves room for samples slightly
    // above the closed position.
    const double y0 = g.top + 5 * ey;
    const double xc = g.left + (g.right - g.left) * 0.5;
    const int speedRange = data.ranges.m_nSpeedRange;
    const int distRange = data.ranges.m_nDistRange;

    dc.save();
    const QColor grid = ColorFromRef(colours.gridLine);
    const QPen thinPen(grid, thin, Qt::SolidLine, Qt::FlatCap);
    const QPen thickPen(grid, thick, Qt::SolidLine, Qt::FlatCap);
    dc.setPen(thinPen);
    // A rectangle smaller than its margins gives a scale of zero or less, and stepping by that
    // would never reach the far edge.
    if (ex > 0)
        for (double x = g.left; x <= g.right; x += 50 * ex)
            dc.drawLine(QPointF(x, g.top), QPointF(x, g.bottom));
    if (ey > 0)
        for (double y = g.top; y <= g.bottom; y += ey)
            dc.drawLine(QPointF(g.left, y), QPointF(g.right, y));
    dc.setPen(thickPen);
    dc.drawLine(QPointF(g.left, y0), QPointF(g.right, y0));
    // The speed range is a multiple of 100, so one tick meets the centre axis: a range of 300 has
    // ticks k = 0 … 6, and k = 3 is the centre.
    for (int k = 0; k <= speedRange / 50; ++k) {
        const double x = g.left + k * 50 * ex;
        dc.drawLine(QPointF(x, y0 - h), QPointF(x, y0 + h));
    }
    dc.drawLine(QPointF(xc, g.top), QPointF(xc, g.bottom));
    for (int k = 0; k <= distRange / 5; ++k) {
        const double y = g.top + k * 5 * ey;
        dc.drawLine(QPointF(xc - h, y), QPointF(xc + h, y));
    }
    dc.restore();

    QFont font(QString::fromUtf8(kUiFontFamily));
    font.setPointSize(9);
    const ColorRef text = target.printing ? 0x000000 : colours.text;
    const int half = speedRange / 2;
    TextAt(dc, font, {double(g.left), y0}, QStringLiteral("Close"), false, text);
    TextAt(dc, font, {double(g.left), y0 - hl}, QString::asprintf("%d", half), false, text);
    TextAt(dc, font, {double(g.right), y0}, QStringLiteral("Open"), true, text);
    TextAt(dc, font, {double(g.right), y0 - 1.5 * hl}, QString::asprintf("(mm/sec)\n%d", half), true,
           text);
    TextAt(dc, font, {xc + h, double(g.top)}, QStringLiteral("Up"), false, text);
    TextAt(dc, font, {xc - h, double(g.top)}, QStringLiteral("5"), true, text);
    TextAt(dc, font, {xc + h, g.bottom - hl / 2}, QStringLiteral("Down(mm)"), false, text);
    // 5 mm of the range lie above the axis, so a range of 40 ends at -35.
    TextAt(dc, font, {xc - h, g.bottom - hl / 2}, QString::asprintf("-%d", distRange - 5), true, text);

    if (!data.noVelocityReason.isEmpty()) {
        // No frame rate, so no velocities: say why instead of drawing empty curves.
        CTools::Rect_Text_LF(dc, ToQRect({g.left + 20, g.top + g.height() / 3, g.right - 20, g.bottom}),
                             data.noVelocityReason, font, text, kTextCenter | kTextWordBreak);
        return;
    }
    const CAnalysisResults* r = data.cycle.results;
    if (!r || r->m_nCycleCount <= 0)
        return;
    const int n = r->m_nCycleCount;
    const int width = target.printing ? std::max(4, static_cast<int>(8 * u)) : 2;
    // Draws both halves of one entry of the mean lists. The index check lets a list shorter than
    // the cycle count drop that curve instead of reading past its end.
    const auto curves = [&](int i, ColorRef open, ColorRef close) {
        if (i < 0 || size_t(i) >= r->m_pVelOpenMean.size() || size_t(i) >= r->m_pVelCloseMean.size())
            return;
        Curve(dc, r->m_pVelOpenMean[size_t(i)], xc, y0, ex, ey, true, OnPaper(open, target),
              width);
        Curve(dc, r->m_pVelCloseMean[size_t(i)], xc, y0, ex, ey, false, OnPaper(close, target),
              width);
    };
    dc.save();
    // The curves may run beyond the rectangle, for example more than 5 mm above the axis; the clip
    // keeps them off the margin and the thumbnails.
    dc.setClipRect(ToQRect(g));
    dc.setRenderHint(QPainter::Antialiasing);
    // Later curves cover earlier ones, so the selected cycle stays visible over the valid ones and
    // the mean over both.
    if (state.m_bShowValid)
        for (int i = 0; i < n; ++i)
            if (IsValid(*r, i))
                curves(i, colours.cycleOpen, colours.cycleClose);
    if (state.m_bShowSelected && state.m_nSelCycle >= 0 && state.m_nSelCycle < n)
        curves(state.m_nSelCycle, kYellow, kYellow);
    // Entries 0 … n - 1 belong to the cycles; the mean over the cycles is the extra entry at index
    // n.
    if (state.m_bShowMean && r->m_nEnabledCycles > 0)
        curves(n, colours.meanOpen, colours.meanClose);
    dc.restore();
}

// The button-face fill comes first and the panels are painted over it, so it shows only where no
// panel lies. The graph keeps 10 pixels clear on every side of its panel, and the scales are taken
// from that smaller rectangle.
void DrawVelocityScreen(QPainter& dc, const RectI& client, int arrow, const CycleViewState& state,
                        const VelocityDrawData& data) {
    const CycleScreenLayout lay = CycleLayout(client, arrow);
    dc.fillRect(ToQRect(client), kButtonFace);
    dc.fillRect(ToQRect(lay.pathPanel), ColorFromRef(data.cycle.colours.background));
    const RectI g(lay.pathPanel.left + 10, lay.pathPanel.top + 10, lay.pathPanel.right - 10,
                  lay.pathPanel.bottom - 10);
    const double ex = double(g.right - g.left) / data.ranges.m_nSpeedRange;
    const double ey = double(g.bottom - g.top) / data.ranges.m_nDistRange;
    DrawVelocityGraph(dc, g, ex, ey, state, data, DrawTarget{});
    dc.fillRect(ToQRect(lay.thumbPanel), Qt::black);
    DrawThumbPanel(dc, lay.thumbs, state, data.cycle, DrawTarget{}, true);
}

double DrawVelocityPage(QPainter& dc, int hp, int vp, const CycleViewState& state,
                        const VelocityDrawData& data, const CyclePageHeader& header) {
    const AnalysisPageKind kind{{263, 264, 265}, 248, true};
    return DrawAnalysisPage(
        dc, hp, vp, state, data.cycle, header, kind,
        [&](QPainter& p, const CyclePageLayout& lay, const DrawTarget& paper) {
            const RectI& G = lay.graph;
            // The graph takes the right half of the area, less 100 device pixels on each side. The
            // 200 subtracted below are these two margins: an area 4000 wide gives a graph of 1800,
            // and a range of 300 then makes ex = 6. Changing a margin means changing both places.
            const RectI g(G.left + (G.right - G.left) / 2 + 100, G.top + 100, G.right - 100,
                          G.bottom - 100);
            const double halfWidth = G.right - (G.left + (G.right - G.left) / 2);
            const double ex = (halfWidth - 200) / data.ranges.m_nSpeedRange;
            const double ey = double(G.bottom - G.top - 200) / data.ranges.m_nDistRange;
            DrawVelocityGraph(p, g, ex, ey, state, data, paper);
        });
}
