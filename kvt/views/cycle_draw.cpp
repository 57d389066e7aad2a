/*
 * Draws the cycle window on screen and the analysis pages on paper from one set of routines, with
 * DrawTarget telling them which medium they serve. Layout functions first turn a client area or
 * page size into rectangles, and the drawing functions then work only inside those. A path panel
 * is drawn in two passes: the paths are measured at a start scale, FitStep turns that box into the
 * final scale and centre, and grid and paths are then drawn with these. The thumbnail panel
 * reaches its cycles through a ThumbSource, so a page can supply its own count, validity and
 * pictures. Nothing is kept between calls.
 */
#include "kvt/views/cycle_draw.h"

#include "kvt/appcore/strings.h"
#include "outside/tool.h"
#include "outside/tools_draw.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

// ColorRef holds red in the lowest byte and blue in the highest, so yellow is 0x00FFFF and not
// 0xFFFF00.
constexpr ColorRef kYellow = 0x00FFFF;    // RGB(255,255,0)
constexpr ColorRef kLineGreen = 0x00FF00; // RGB(0,255,0)
constexpr ColorRef kWhite = 0xFFFFFF;
constexpr ColorRef kBlack = 0x000000;
constexpr ColorRef kInvalidGrey = 0x7D7D7D; // RGB(125,125,125)
constexpr ColorRef kFrameGrey = 0x646464;   // RGB(100,100,100)
constexpr ColorRef kButtonFace = 0xF0F0F0;  // the system button face
// Height of the strip under each thumbnail on screen. The number and the tick box use its rows 2
// to 17, and CycleLayout reserves three such strips as its constant 60.
constexpr int kScreenBand = 20;
constexpr int kCentredLine = kTextCenter | kTextVCenter | kTextSingleLine;
constexpr int kLeftCentredLine = kTextLeft | kTextVCenter | kTextSingleLine;

// The measuring arrow's head: 8 pixels long, about 3 pixels to each side of the shaft.
constexpr double kMeasureHeadLength = 8.0;
constexpr double kMeasureHeadAngle = 20.0;

// Rounds toward zero, not down: 2.7 gives 2 and -2.7 gives -2. Callers must rule out infinite or
// NaN values first, because converting those to int is undefined.
int Trunc(double v) {
    return static_cast<int>(v);
}

// (int)(v × u), the page's unit of length.
int U(double v, double u) {
    // Small lengths can truncate to nothing, for example U(5, 0.1) is 0, which is why line widths
    // and dot sizes taken from it are held to a minimum by their callers.
    return static_cast<int>(v * u);
}

// The right and bottom of a RectI are exclusive, so {0, 0, 10, 10} becomes a QRect of width 10
// that covers pixels 0 to 9.
QRect ToQRect(const RectI& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

RectI Down(const RectI& r, int dy) {
    return {r.left, r.top + dy, r.right, r.bottom + dy};
}

void Fill(QPainter& dc, const RectI& r, ColorRef colour) {
    dc.fillRect(ToQRect(r), ColorFromRef(colour));
}

// A one-pixel frame on the rectangle's inner edge pixels (left … right - 1, top … bottom - 1).
void Frame(QPainter& dc, const RectI& r, ColorRef colour) {
    // The edges below are one pixel thick whatever the rectangle's size, so an empty rectangle
    // would still leave stray lines without this return.
    if (r.isEmpty())
        return;
    const QColor c = ColorFromRef(colour);
    dc.fillRect(QRect(r.left, r.top, r.width(), 1), c);
    dc.fillRect(QRect(r.left, r.bottom - 1, r.width(), 1), c);
    dc.fillRect(QRect(r.left, r.top, 1, r.height()), c);
    dc.fillRect(QRect(r.right - 1, r.top, 1, r.height()), c);
}

// Only the flag value 1 counts as valid. An index outside the flag list is invalid rather than an
// error, so callers may pass an index taken straight from a cycle count.
bool IsValid(const CAnalysisResults& r, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < r.m_arrCycleEnabled.size() &&
           r.m_arrCycleEnabled[static_cast<std::size_t>(i)] == 1;
}

// List i of `lists`; an empty one when the results hold fewer lists than their count says
// (a paint must never fail on inconsistent data).
template <class T>
const std::vector<T>& ListAt(const std::vector<std::vector<T>>& lists, int i) {
    static const std::vector<T> none;
    return i >= 0 && static_cast<std::size_t>(i) < lists.size() ? lists[static_cast<std::size_t>(i)]
                                                                  : none;
}

// A flat tick box: a grey border around a white square (button face when inactive) with a tick.
void DrawCheckBox(QPainter& dc, const RectI& box, bool checked, bool active) {
    // All proportions follow the shorter side, so one routine serves both media: a 16-pixel box
    // gets a 1-pixel border and a 2-pixel tick, a 100-pixel box on paper a 6-pixel border and a
    // 12-pixel tick.
    const int size = std::min(box.width(), box.height());
    if (size <= 2)
        return;
    const int border = std::max(1, size / 16);
    Fill(dc, box, 0x808080);
    Fill(dc, {box.left + border, box.top + border, box.right - border, box.bottom - border},
         active ? kWhite : kButtonFace);
    if (!checked)
        return;
    // Maps fractions of the box to positions, (0, 0) being its top left corner and (1, 1) its
    // bottom right.
    auto at = [&](double fx, double fy) {
        return QPointF(box.left + fx * box.width(), box.top + fy * box.height());
    };
    dc.save();
    QPen pen(ColorFromRef(active ? kBlack : 0x808080), std::max(2, size / 8));
    pen.setJoinStyle(Qt::MiterJoin);
    dc.setPen(pen);
    dc.drawPolyline(QPolygonF({at(0.25, 0.5), at(0.42, 0.7), at(0.76, 0.3)}));
    dc.restore();
}

// A scroll-arrow button: a raised button face with an up or down triangle, embossed grey when
// inactive.
void DrawArrowButton(QPainter& dc, const RectI& rc, bool up, bool active) {
    if (rc.isEmpty())
        return;
    Fill(dc, rc, kButtonFace);
    // Thickness of one bevel ring. The dark outer edges are painted first over their full length
    // and the light ones stop b short of them, so the bottom left and top right corners stay dark;
    // the inner ring is laid out the same way.
    const int b = std::max(1, rc.height() / 16);
    Fill(dc, {rc.left, rc.bottom - b, rc.right, rc.bottom}, 0x696969);
    Fill(dc, {rc.right - b, rc.top, rc.right, rc.bottom}, 0x696969);
    Fill(dc, {rc.left, rc.top, rc.right - b, rc.top + b}, 0xE3E3E3);
    Fill(dc, {rc.left, rc.top, rc.left + b, rc.bottom - b}, 0xE3E3E3);
    Fill(dc, {rc.left + b, rc.bottom - 2 * b, rc.right - b, rc.bottom - b}, 0xA0A0A0);
    Fill(dc, {rc.right - 2 * b, rc.top + b, rc.right - b, rc.bottom - b}, 0xA0A0A0);
    Fill(dc, {rc.left + b, rc.top + b, rc.right - 2 * b, rc.top + 2 * b}, kWhite);
    Fill(dc, {rc.left + b, rc.top + b, rc.left + 2 * b, rc.bottom - 2 * b}, kWhite);

    const double half = std::max(2.0, rc.height() * 0.3);
    const double cx = rc.left + rc.width() / 2.0;
    const double cy = rc.top + rc.height() / 2.0;
    // The sign of tip turns the triangle over: the base lies at cy - tip and the point at cy +
    // tip. For a 20-pixel button half is 6, so an up arrow has its base 3 pixels below the centre
    // and its point 3 above, and is 12 wide.
    const double tip = up ? -half / 2 : half / 2;
    auto triangle = [&](double shift, ColorRef colour) {
        const QPolygonF poly({QPointF(cx - half + shift, cy - tip + shift),
                              QPointF(cx + half + shift, cy - tip + shift),
                              QPointF(cx + shift, cy + tip + shift)});
        dc.setPen(Qt::NoPen);
        dc.setBrush(ColorFromRef(colour));
        dc.drawPolygon(poly);
    };
    dc.save();
    if (active) {
        triangle(0, kBlack);
    } else {
        // The white copy goes down first, shifted by one bevel width to the lower right, so that
        // it shows as a highlight along the grey triangle drawn over it.
        triangle(b, kWhite);
        triangle(0, 0xA0A0A0);
    }
    dc.restore();
}

// The cycle's points in a cell, scaled to the cycle bounds, over a 5 mm grid.
void DrawThumbnail(QPainter& dc, const RectI& cell, const std::vector<PointI>& points,
                   const CycleDrawData& data, const DrawTarget& target, bool centredGrid) {
    const RectI& bounds = data.results->m_rcCycleBounds;
    // m is the total margin along each axis, not the margin per side.
    int m = 20, lw = 1, dot = 1;
    ColorRef dotColour = kYellow;
    if (target.printing) {
        m = U(100, target.u);
        lw = std::max(4, U(5, target.u));
        dot = std::max(4, U(7, target.u));
        dotColour = kBlack;
    }
    const double dx = bounds.right - bounds.left;
    const double dy = bounds.bottom - bounds.top;
    // The smaller ratio wins so that the whole bounds fit. A 120 by 100 cell on screen with bounds
    // of 200 by 100 gives min(100/200, 80/100) = 0.5. If only one extent is zero its ratio becomes
    // infinite and the other axis decides.
    const double s = std::min((cell.width() - m) / dx, (cell.height() - m) / dy);
    if (!std::isfinite(s) || !(s > 0))
        return; // bounds without extent or a cell smaller than its margin
    // The picture is centred across the cell but starts half a margin below its top. In the
    // example above it is 100 wide, so ox lies 10 pixels inside the cell.
    const int ox = cell.left + Trunc((cell.width() - Trunc(s * dx)) * 0.5);
    const int oy = cell.top + m / 2;
    // The velocity window's pictures start their vertical grid lines at the cell's centre.
    const int gx = centredGrid ? cell.left + (cell.right - cell.left) / 2 : ox;
    DrawGrid(dc, cell, gx, oy, s, data.pixelsPerMM, true, target, data.colours);
    auto place = [&](const PointI& p) {
        return QPoint(ox + Trunc((p.x - bounds.left) * s), oy + Trunc((p.y - bounds.top) * s));
    };
    // The first point is joined to the last one, which closes the outline. With an empty list the
    // loop never runs, so points.back() is not reached.
    for (std::size_t j = 0; j < points.size(); ++j) {
        const QPoint pj = place(points[j]);
        const QPoint from = place(j > 0 ? points[j - 1] : points.back());
        CTools::Draw_Line(dc, from.x(), from.y(), pj.x(), pj.y(), lw, kLineGreen, 0, 0);
        CTools::Spot(dc, CPointD(pj.x(), pj.y()), 1.0, QPoint(0, 0), dot, dotColour, 0);
    }
}

} // namespace

// Adapts the analysis results to a ThumbSource. The callbacks dereference r unchecked; this holds
// because a null result gives a count of 0 and the panel then treats each cell as absent. They
// also capture locals and parameters by reference, so they must not be kept beyond this call.
void DrawThumbPanel(QPainter& dc, const ThumbLayout& lay, const CycleViewState& state,
                    const CycleDrawData& data, const DrawTarget& target, bool centredGrid) {
    const CAnalysisResults* r = data.results;
    ThumbSource source;
    source.count = r ? r->m_nCycleCount : 0;
    source.valid = [r](int i) { return IsValid(*r, i); };
    source.picture = [&](QPainter& p, const RectI& cell, int i, const DrawTarget& t) {
        DrawThumbnail(p, cell, ListAt(r->m_pCyclePoints, i), data, t, centredGrid);
    };
    DrawThumbPanel(dc, lay, state, source, target);
}

// Cells past the last cycle are still framed but get no number, tick box or picture. The grey of
// an invalid cycle must be filled first, as it covers both cell and band and would hide whatever
// was drawn before it.
void DrawThumbPanel(QPainter& dc, const ThumbLayout& lay, const CycleViewState& state,
                    const ThumbSource& source, const DrawTarget& target) {
    const int n = source.count;
    const int e = lay.bandHeight;
    const double u = target.u;
    for (int c = 0; c < kThumbsPerPage; ++c) {
        const RectI& cell = lay.cells[static_cast<std::size_t>(c)];
        const RectI withBand{cell.left, cell.top, cell.right, cell.bottom + e};
        const int i = state.m_nFirstThumb + c;
        const bool present = i >= 0 && i < n;
        // A source without a validity callback makes its present cycles invalid, so they appear
        // grey and unticked.
        const bool valid = present && source.valid && source.valid(i);
        if (present && !valid)
            Fill(dc, withBand, kInvalidGrey);
        if (target.printing)
            CTools::DrawRect(dc, ToQRect(cell), 1.0, 3, kBlack, 0);
        else
            Frame(dc, cell, kFrameGrey);
        if (present) {
            if (source.picture)
                source.picture(dc, cell, i, target);
            const QString number = QString::number(i + 1);
            if (target.printing) {
                CTools::Rect_Text(dc,
                                  ToQRect({cell.left, cell.bottom, cell.right, cell.bottom + e}),
                                  number, U(80, u), kBlack, kCentredLine);
                // Validity is passed both as the tick and as the active state, so an invalid cycle
                // shows an empty box in the inactive colour.
                DrawCheckBox(dc, {cell.left, cell.bottom, cell.left + e, cell.bottom + e}, valid,
                             valid);
            } else {
                CTools::Rect_Text(
                    dc, ToQRect({cell.left, cell.bottom + 2, cell.right, cell.bottom + 18}), number,
                    12, kWhite, kCentredLine);
                DrawCheckBox(dc, {cell.left + 2, cell.bottom + 2, cell.left + 18, cell.bottom + 18},
                             valid, valid);
            }
        }
        // The test against n stops a selection left over from a longer list from highlighting an
        // empty cell: with 5 cycles, a selection of 7 marks nothing.
        const bool selected = i == state.m_nSelCycle && state.m_nSelCycle < n;
        if (!target.printing)
            Frame(dc, withBand, selected ? kYellow : kFrameGrey);
        else if (selected)
            CTools::DrawRect(dc,
                             ToQRect({withBand.left + 3, withBand.top + 3, withBand.right - 3,
                                      withBand.bottom - 3}),
                             1.0, 6, OnPaper(kYellow, target), 0);
        else
            CTools::DrawRect(dc, ToQRect(withBand), 1.0, 3, kBlack, 0);
    }
    // An arrow is greyed when there is nothing to scroll to in its direction. With the first
    // thumbnail at 0 and exactly kThumbsPerPage cycles, both are grey.
    DrawArrowButton(dc, lay.previous, true, state.m_nFirstThumb != 0);
    DrawArrowButton(dc, lay.next, false, state.m_nFirstThumb + kThumbsPerPage < n);
}

namespace {

// Places cells row by row, four to a row, each row followed by its band, so cell index 5 is the
// second cell of the second row. The two buttons sit on the panel's bottom edge; callers must
// choose ch so that three rows of ch + band leave room for the arrow height.
ThumbLayout MakeThumbLayout(const RectI& panel, int cw, int ch, int band, int arrow) {
    ThumbLayout lay;
    lay.bandHeight = band;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) {
            const int top = panel.top + row * (ch + band);
            lay.cells[static_cast<std::size_t>(row * 4 + col)] =
                RectI(panel.left + col * cw, top, panel.left + (col + 1) * cw, top + ch);
        }
    lay.previous = RectI(panel.left, panel.bottom - arrow, panel.left + 2 * cw, panel.bottom);
    // Ends at the panel's right edge and not at 4 * cw, so it takes up the pixels lost when the
    // width was divided by four: a 403-pixel panel has cells up to 400 and this button from 200 to
    // 403.
    lay.next = RectI(panel.left + 2 * cw, panel.bottom - arrow, panel.right, panel.bottom);
    return lay;
}

// Bounding box of screen points, starting at (10000, 10000, 0, 0).
struct Box {
    double minX = 10000, minY = 10000, maxX = 0, maxY = 0;
    // Tells whether any point was added; the numbers alone cannot, since they hold their start
    // values until then. FitPanel and PathRow both depend on it.
    bool empty = true;
    void Add(const QPoint& p) {
        empty = false;
        minX = std::min<double>(minX, p.x());
        minY = std::min<double>(minY, p.y());
        maxX = std::max<double>(maxX, p.x());
        maxY = std::max<double>(maxY, p.y());
    }
};

// Screen position of a doubled-pixel point relative to `o` at scale s around (cx, cy).
QPoint Place(const CPointD& p, const CPointD& o, double s, double cx, double cy) {
    // Path points are stored at twice the pixel resolution, hence the factor 0.5. A point 40 units
    // right of o at scale 2 lands 40 screen pixels right of cx.
    return QPoint(Trunc(cx + (p.x - o.x) * 0.5 * s), Trunc(cy + (p.y - o.y) * 0.5 * s));
}

std::vector<QPoint> PlaceAll(const std::vector<CPointD>& points, const CPointD& o, double s,
                             double cx, double cy) {
    std::vector<QPoint> out;
    out.reserve(points.size());
    for (const CPointD& p : points)
        out.push_back(Place(p, o, s, cx, cy));
    return out;
}

// The fit of a path panel. Without calibration the scale still fits the paths (the
// millimetres cancel out), but GraphSize cannot apply. An empty box (nothing to draw but a
// fixed-size grid or an invalid selected cycle) keeps the centre: centring on the box's
// start values would put the origin thousands of pixels off the panel.
FitResult FitPanel(const Box& box, double s0, double cx, double cy, const RectI& panel,
                   const CycleDrawData& data) {
    const double ppm = data.pixelsPerMM != 0 ? data.pixelsPerMM : 1.0;
    const int graphSize = data.pixelsPerMM != 0 ? data.colours.graphSize : 0;
    // 5 * ppm * s0 is the length of 5 mm on screen at the start scale, the same scale at which the
    // box was measured. The two must agree for the fit to be meaningful.
    FitResult fit = FitStep(box.minX, box.minY, box.maxX, box.maxY, 5 * ppm * s0, cx, cy, panel,
                            graphSize, ppm);
    if (box.empty)
        fit.cx = cx;
    return fit;
}

// The row of the reference point on screen. A box reaching above the origin row (paths that
// close higher than the reference) is moved down by its overhang at the fitted scale, so that
// its top lands on the origin row and, the fit having sized the box to the panel, its bottom
// stays inside. On paper the reference stays on the origin row.
int PathRow(const Box& box, double s0, double s, int cy, const DrawTarget& target) {
    if (target.printing || box.empty || !(box.minY < cy))
        return cy;
    // The overhang was measured at s0 and is converted to the final scale. With cy 40, minY 10, s0
    // 1 and s 2 the reference moves to 40 + 30 * 2 = 100, and the topmost point, now 60 above it,
    // lands on row 40.
    return Trunc(cy + (cy - box.minY) * s / s0);
}

int PathWidth(const DrawTarget& target) {
    // Printed lines scale with the page but never drop below 4 device pixels: u = 1 gives 8, u =
    // 0.25 gives 4 instead of 2.
    return target.printing ? std::max(4, U(8, target.u)) : 2;
}

// Draws the cycle paths and their mean, and returns the scale used, or 0 if nothing could be
// fitted. List index n, one past the last cycle, holds the mean path. The caller must have checked
// that data.results is set.
double DrawNormalPanel(QPainter& dc, const RectI& panel, double s0, const CycleViewState& state,
                       const CycleDrawData& data, const DrawTarget& target) {
    const CAnalysisResults& r = *data.results;
    const int n = r.m_nCycleCount;
    const int lw = PathWidth(target);
    double cx = panel.left + panel.width() * 0.5;
    int cy = panel.top + 40;
    auto open = [&](int i) -> const std::vector<CPointD>& {
        return ListAt(r.m_pPathOpen, i);
    };
    auto close = [&](int i) -> const std::vector<CPointD>& {
        return ListAt(r.m_pPathClose, i);
    };

    // Common reference for all the paths in the panel: the first opening point of the first valid
    // cycle that has one. Otherwise the stored origin is used, doubled to match the units of the
    // path points.
    CPointD o(2.0 * r.m_ptOrigin.x, 2.0 * r.m_ptOrigin.y);
    for (int i = 0; i < n; ++i)
        if (IsValid(r, i) && !open(i).empty()) {
            o = open(i).front();
            break;
        }
    // The upper bound also keeps index n, the mean path, from being drawn as a selected cycle.
    const bool drawSelected =
        state.m_bShowSelected && state.m_nSelCycle >= 0 && state.m_nSelCycle < n;
    const bool drawMean = r.m_nEnabledCycles >= 1 && state.m_bShowMean && n >= 1;
    Box box;
    // Measures both halves of a path at the start scale. cx and cy are captured by reference, so
    // every call has to come before they are replaced by the fitted values further down.
    auto take = [&](int i) {
        for (const auto* half : {&open(i), &close(i)})
            for (const CPointD& p : *half)
                box.Add(Place(p, o, s0, cx, cy));
    };
    // Valid cycles are measured even while m_bShowValid is off, so hiding them does not change the
    // scale.
    for (int i = 0; i < n; ++i)
        if (IsValid(r, i))
            take(i);
    // Every cycle drawn fits the panel: an excluded selected cycle may reach deeper than the
    // valid ones. Without a valid cycle nothing is fitted (the panel stays as it was).
    if (!box.empty) {
        if (drawSelected)
            take(state.m_nSelCycle);
        if (drawMean)
            take(n);
    }
    const FitResult fit = FitPanel(box, s0, cx, cy, panel, data);
    const double s = fit.scale;
    // Written as a negation so that a NaN scale is rejected too.
    if (!(s > 0))
        return 0;
    cx = fit.cx;
    // The grid keeps the fixed row panel.top + 40. Only afterwards is cy replaced by the row of
    // the reference point, which may lie lower on screen.
    DrawGrid(dc, panel, Trunc(cx), panel.top + 40, s, data.pixelsPerMM, false, target,
             data.colours);
    cy = PathRow(box, s0, s, cy, target);

    // Converts with the fitted s, cx and cy, which it captures by reference; calling it before the
    // fit would draw at the wrong place.
    auto polygon = [&](int i, ColorRef openColour, ColorRef closeColour) {
        DrawClosedPolygon(dc, PlaceAll(open(i), o, s, cx, cy), PlaceAll(close(i), o, s, cx, cy),
                          ColorFromRef(OnPaper(openColour, target)),
                          ColorFromRef(OnPaper(closeColour, target)), lw);
    };
    const ViewColours& colours = data.colours;
    // The order sets what stays visible: valid cycles at the bottom, the selected one over them,
    // the mean on top.
    if (state.m_bShowValid)
        for (int i = 0; i < n; ++i)
            if (IsValid(r, i))
                polygon(i, colours.cycleOpen, colours.cycleClose);
    if (drawSelected)
        polygon(state.m_nSelCycle, kYellow, kYellow);
    if (drawMean)
        polygon(n, colours.meanOpen, colours.meanClose);
    return s;
}

// Draws the mean path with a deviation cross at each level, and returns the scale used, or 0 if
// none could be found. Only the mean is measured for the fit, so crosses reaching beyond it do not
// influence the scale.
double DrawSdPanel(QPainter& dc, const RectI& panel, double s0, const CycleViewState& state,
                   const CycleDrawData& data, const DrawTarget& target) {
    const CAnalysisResults& r = *data.results;
    const CycleSdValues& sd = state.sd;
    const int n = r.m_nCycleCount;
    const int lw = PathWidth(target);
    const int cxi = panel.left + Trunc(panel.width() * 0.5);
    double cx = panel.left + panel.width() * 0.5;
    int cy = panel.top + 40;

    // Both lists stay empty when the mean is hidden or no cycle is enabled. The box is then empty
    // as well, and FitPanel keeps the panel's own centre.
    std::vector<CPointD> meanOpen, meanClose;
    if (r.m_nEnabledCycles >= 1 && state.m_bShowMean && n >= 1) {
        meanOpen = ListAt(r.m_pPathOpen, n);
        meanClose = ListAt(r.m_pPathClose, n);
    }
    Box box;
    for (const auto* half : {&meanOpen, &meanClose})
        for (const CPointD& p : *half)
            box.Add(Place(p, sd.m_ptRef, s0, cxi, cy));
    const FitResult fit = FitPanel(box, s0, cx, cy, panel, data);
    double s = fit.scale;
    // The reduction comes before the grid is drawn, so grid, path and crosses on paper share one
    // scale.
    if (target.printing)
        s *= 0.85;
    if (!(s > 0))
        return 0;
    cx = fit.cx;
    DrawGrid(dc, panel, Trunc(cx), panel.top + 40, s, data.pixelsPerMM, false, target,
             data.colours);
    cy = PathRow(box, s0, s, cy, target);

    const ViewColours& colours = data.colours;
    DrawClosedPolygon(dc, PlaceAll(meanOpen, sd.m_ptRef, s, cx, cy),
                      PlaceAll(meanClose, sd.m_ptRef, s, cx, cy),
                      ColorFromRef(OnPaper(colours.meanOpen, target)),
                      ColorFromRef(OnPaper(colours.meanClose, target)), lw);
    if (r.m_nEnabledCycles <= 0)
        return s;
    // The level means are already relative to the reference point, unlike the path points, so
    // m_ptRef is not subtracted here. Deviations are in doubled pixels too and take the same
    // factor 0.5. The highlight colour is for the screen only.
    auto marker = [&](const CPointD& mean, const CPointD& dev, bool highlighted, ColorRef colour) {
        const ColorRef c = highlighted && !target.printing ? kYellow : colour;
        const int x = Trunc(mean.x * 0.5 * s + cx);
        const int y = Trunc(mean.y * 0.5 * s + cy);
        DrawSdCross(dc, x, y, Trunc(dev.x * 0.5 * s), Trunc(dev.y * 0.5 * s), ColorFromRef(c),
                    target);
        CTools::Spot(dc, CPointD(x, y), 1.0, QPoint(0, 0), lw, c, 1);
    };
    for (int k = 0; k < CycleSdValues::kLevels; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        marker(sd.m_ptMeanOpen[kk], sd.m_ptSDOpen[kk], state.m_nSDRow == k, colours.meanOpen);
        // Opening levels are rows counted up from 0 and closing levels are rows counted down from
        // 20, so closing level 0 is row 20 and level 9 is row 11. At k = 10 both formulas would
        // name row 10, which is left to the opening level.
        if (k <= 9)
            marker(sd.m_ptMeanClose[kk], sd.m_ptSDClose[kk], state.m_nSDRow == 20 - k,
                   colours.meanClose);
    }
    return s;
}

} // namespace

// Splits the client area into thumbnails on the left and paths on the right, with a 4-pixel strip
// between them: a width of 1000 gives 0 to 499 and 503 to 1000.
CycleScreenLayout CycleLayout(const RectI& client, int arrow) {
    const int mid = client.left + (client.right - client.left) / 2;
    CycleScreenLayout lay;
    lay.thumbPanel = RectI(client.left, client.top, mid - 1, client.bottom);
    lay.pathPanel = RectI(mid + 3, client.top, client.right, client.bottom);
    const int cw = lay.thumbPanel.width() / 4;
    // What remains after the arrow buttons and three 20-pixel bands is shared by three rows. A
    // height of 700 with an arrow of 40 gives cells 200 high; the last band then ends at 660,
    // exactly where the buttons begin.
    const int ch = (client.bottom - client.top - arrow - 60) / 3;
    lay.thumbs = MakeThumbLayout(lay.thumbPanel, cw, ch, kScreenBand, arrow);
    return lay;
}

CyclePageLayout CyclePageLayoutFor(int hp, int vp) {
    // The longer side of the page always measures 6754 units, so portrait and landscape output of
    // one paper size use the same unit.
    const double u = std::max(hp, vp) / 6754.0;
    return CyclePageLayoutFor(hp, vp, u, U(350, u));
}

// The shift moves only the top of the graph area down, to make room for a header moved by the same
// amount. Anyone drawing the header must therefore use the same shift.
CyclePageLayout CyclePageLayoutFor(int hp, int vp, double u, int shift) {
    CyclePageLayout lay;
    lay.u = u;
    lay.graph = RectI(U(10, u), U(410, u) + shift, hp - U(20, u), vp - U(200, u));
    const RectI& g = lay.graph;
    const int half = (g.right - g.left) / 2;
    lay.thumbHalf = RectI(g.left, g.top, g.left + half - 1, g.bottom);
    lay.pathPanel = RectI(g.left + half, g.top, g.right, g.bottom);
    const int e = U(100, u);
    const int cw = lay.thumbHalf.width() / 4;
    // The 400 units are three bands of 100 and the arrow buttons' 100. With u = 1 and a graph 3740
    // high, ch is 1113 and the rows end 1 pixel above the buttons.
    const int ch = Trunc(g.bottom - g.top - 400 * u) / 3;
    lay.thumbs = MakeThumbLayout(lay.thumbHalf, cw, ch, e, U(100, u));
    return lay;
}

// Gives the scale at which paths are first measured. Zero extents or a panel smaller than its
// margins can make it infinite, NaN, zero or negative; DrawCyclePathPanel filters those out.
double CycleStartScale(const RectI& panel, const CycleViewState& state,
                       const CAnalysisResults& results, const DrawTarget& target) {
    const double dx = results.m_rcCycleBounds.right - results.m_rcCycleBounds.left;
    const double dy = results.m_rcCycleBounds.bottom - results.m_rcCycleBounds.top;
    if (target.printing)
        return std::min((panel.height() - 600) / dy, (panel.width() - 600) / (2 * dx));
    const double w = panel.width() - 80;
    const double h = panel.height() - 80;
    // With cycles present, or in SD mode, twice the bounds' width must fit. A 480 by 480 panel
    // with bounds of 200 by 100 starts at min(400/400, 400/100) = 1, and at 2 without cycles.
    if (results.m_nCycleCount > 0 || state.m_bSDMode)
        return std::min(w / (2 * dx), h / dy);
    return std::min(w / dx, h / dy);
}

// Clips to the panel so that paths or grid lines running past it cannot touch its neighbours, and
// restores the painter on the way out. The background is filled on screen only. The result is the
// scale of the drawn paths, or 0 when nothing was fitted.
double DrawCyclePathPanel(QPainter& dc, const RectI& panel, double startScale,
                          const CycleViewState& state, const CycleDrawData& data,
                          const DrawTarget& target) {
    dc.save();
    dc.setClipRect(ToQRect(panel));
    if (!target.printing)
        Fill(dc, panel, data.colours.background);
    double s = 0;
    // A start scale without a finite positive value (no cycle extent) fits nothing.
    if (data.results && std::isfinite(startScale) && startScale > 0)
        s = state.m_bSDMode ? DrawSdPanel(dc, panel, startScale, state, data, target)
                            : DrawNormalPanel(dc, panel, startScale, state, data, target);
    dc.restore();
    return s;
}

// Paints the whole window and returns the scale of the path panel, 0 when there are no results or
// nothing fits.
double DrawCycleScreen(QPainter& dc, const RectI& client, int arrow, const CycleViewState& state,
                       const CycleDrawData& data) {
    const CycleScreenLayout lay = CycleLayout(client, arrow);
    Fill(dc, client, kButtonFace);
    const DrawTarget screen;
    const double s0 =
        data.results ? CycleStartScale(lay.pathPanel, state, *data.results, screen) : 0;
    const double s = DrawCyclePathPanel(dc, lay.pathPanel, s0, state, data, screen);
    const QPoint& a = state.m_ptDragStart;
    const QPoint& b = state.m_ptDragEnd;
    // A coordinate of -1 marks an end of the measuring line that is not set, so the arrow appears
    // only once both ends are known.
    if (state.m_nDragState == 1 && a.x() != -1 && a.y() != -1 && b.x() != -1 && b.y() != -1)
        CTools::DrawArrowLine(dc, CPointD(a.x(), a.y()), CPointD(b.x(), b.y()), 1.0,
                              kMeasureHeadLength, kMeasureHeadAngle, QPoint(0, 0), 1,
                              data.colours.text, 0);
    // Filled after the measuring arrow, which is not clipped, so any part of the arrow reaching
    // into the left half is covered.
    Fill(dc, lay.thumbPanel, kBlack);
    DrawThumbPanel(dc, lay.thumbs, state, data, screen, false);
    return s;
}

// Builds the page layout and a thumbnail source from the results, then hands over to the general
// overload. It returns the page unit u, not a path scale.
double DrawAnalysisPage(QPainter& dc, int hp, int vp, const CycleViewState& state,
                        const CycleDrawData& data, const CyclePageHeader& header,
                        const AnalysisPageKind& kind, const RightHalfDrawer& drawRight) {
    const CyclePageLayout lay = CyclePageLayoutFor(hp, vp);
    const CAnalysisResults* r = data.results;
    ThumbSource thumbs;
    thumbs.count = r ? r->m_nCycleCount : 0;
    thumbs.valid = [r](int i) { return IsValid(*r, i); };
    thumbs.picture = [&](QPainter& p, const RectI& cell, int i, const DrawTarget& t) {
        DrawThumbnail(p, cell, ListAt(r->m_pCyclePoints, i), data, t, kind.centredThumbGrid);
    };
    // The shift of 350 units has to equal the one built into CyclePageLayoutFor(hp, vp), or the
    // header would no longer line up with the top of the graph.
    DrawAnalysisPage(dc, hp, lay, U(350, lay.u), state, data.colours, header, kind, drawRight,
                     thumbs);
    return lay.u;
}

// Draws a complete page in a layout supplied by the caller. Header lines and legend move down by
// shift, while the title keeps its place at the top of the page. The frames come last so that they
// lie over the contents of both halves.
void DrawAnalysisPage(QPainter& dc, int hp, const CyclePageLayout& lay, int shift,
                      const CycleViewState& state, const ViewColours& colours,
                      const CyclePageHeader& header, const AnalysisPageKind& kind,
                      const RightHalfDrawer& drawRight, const ThumbSource& thumbs) {
    const double u = lay.u;
    const DrawTarget paper{true, u};
    const int text = U(90, u);
    auto str = [](int id) { return QString::fromStdString(LoadResourceString(id)); };
    auto q = [](const std::string& s) { return QString::fromStdString(s); };

    // Header: patient, shooting date with age, comment.
    CTools::Rect_Text(dc, ToQRect(Down({U(50, u), U(100, u), hp, U(200, u)}, shift)),
                      str(185) + " : " + q(header.patientId) + " " + str(186) + " : " +
                          q(header.patientName),
                      text, kBlack, kTextLeft);
    // No age without a birth date or a shooting date (a file outside a patient's folder).
    int years = 0, months = 0;
    // years and months are used only when this returns true; otherwise the date is printed without
    // brackets.
    const bool hasAge = CaclAge(header.birthDate, header.date, &years, &months);
    CTools::Rect_Text(dc, ToQRect(Down({U(50, u), U(200, u), hp, U(300, u)}, shift)),
                      str(188) + ": " + q(MakeDate(header.date, 0)) +
                          (hasAge ? " (" + str(189) + QString::asprintf(": %dy%dm)", years, months)
                                  : QString()),
                      text, kBlack, kLeftCentredLine);
    CTools::Rect_Text(dc, ToQRect(Down({U(50, u), U(300, u), hp, U(400, u)}, shift)),
                      str(195) + ": " + q(header.comment), text, kBlack, kLeftCentredLine);

    // Legend: column heads, then one row of close and open swatches per path kind.
    const PageLegendColumns legend = PageLegendColumnsFor(hp, u, dc.device());
    for (const auto& [head, column] : {std::pair{QStringLiteral("Close"), legend.close},
                                       std::pair{QStringLiteral("Open"), legend.open}})
        CTools::Rect_Text(dc,
                          ToQRect(Down({column.headLeft, U(20, u), column.headRight, U(100, u)},
                                       shift)),
                          head, U(80, u), kBlack, kCentredLine);
    const ViewColours& c = colours;
    // Each row pairs the colours of one path kind with its label id. The first is yellow in both
    // columns because DrawNormalPanel draws both halves of the selected cycle in that colour.
    const struct {
        int ya;
        ColorRef close, open;
        int label;
    } rows[] = {{U(100, u), kYellow, kYellow, kind.legend[0]},
                {U(200, u), c.cycleClose, c.cycleOpen, kind.legend[1]},
                {U(300, u), c.meanClose, c.meanOpen, kind.legend[2]}};
    for (const auto& row : rows) {
        // Centres a swatch 20 units high in its row of 100 units, level with the label beside it.
        const int top = row.ya + U(40, u);
        const int bottom = row.ya + U(60, u);
        for (const auto& [column, colour] :
             {std::pair{legend.close, row.close}, std::pair{legend.open, row.open}}) {
            const QRect swatch =
                ToQRect(Down({column.swatchLeft, top, column.swatchRight, bottom}, shift));
            CTools::DrawRect(dc, swatch, 1.0, 1, OnPaper(colour, paper), 3);
            CTools::DrawRect(dc, swatch, 1.0, 1, kBlack, 0);
        }
        CTools::Rect_Text(
            dc, ToQRect(Down({legend.labelLeft, row.ya, hp, row.ya + U(100, u)}, shift)),
            str(row.label), text, kBlack, kLeftCentredLine);
    }

    // Not moved by shift: at u = 1 the title is centred on row 200, while a shift of 350 starts
    // the patient line at row 450.
    CTools::Rect_Text(dc, ToQRect({0, 0, hp, U(400, u)}),
                      q(PlaneName(header.direction)) + " " + str(kind.title), 2 * text, kBlack,
                      kCentredLine);

    // The right half is left to the callback, which gets the layout and the paper target. The unit
    // caption follows it so that it stays on top.
    drawRight(dc, lay, paper);

    const RectI& g = lay.graph;
    CTools::Rect_Text(dc, ToQRect({g.left, g.bottom - U(100, u), g.right - U(50, u), g.bottom}),
                      "(" + str(202) + ": mm)", text, kBlack,
                      kTextRight | kTextBottom | kTextSingleLine);

    DrawThumbPanel(dc, lay.thumbs, state, thumbs, paper);

    const RectI& h = lay.thumbHalf;
    CTools::DrawRect(dc, ToQRect({h.left - 3, h.top - 4, h.right + 3, h.bottom + 4}), 1.0, 6,
                     kBlack, 0);
    CTools::DrawRect(dc, ToQRect({g.left - 3, g.top - 3, g.right + 3, g.bottom + 3}), 1.0, 6,
                     kBlack, 0);
}

// Supplies the string ids and a right half that draws the cycle paths. The path scale is dropped
// here; what the caller gets back is the page unit.
double DrawCyclePage(QPainter& dc, int hp, int vp, const CycleViewState& state,
                     const CycleDrawData& data, const CyclePageHeader& header) {
    const AnalysisPageKind kind{{198, 199, 200}, 201, false};
    return DrawAnalysisPage(dc, hp, vp, state, data, header, kind,
                            [&](QPainter& p, const CyclePageLayout& lay, const DrawTarget& paper) {
                                const double s0 = data.results ? CycleStartScale(lay.pathPanel, state,
                                                                                 *data.results, paper)
                                                               : 0;
                                DrawCyclePathPanel(p, lay.pathPanel, s0, state, data, paper);
                            });
}

// Places the legend's columns from the measured widths of their heads, since font metrics differ
// between devices and fixed positions could let the two words run into each other.
PageLegendColumns PageLegendColumnsFor(int hp, double u, QPaintDevice* device) {
    QFont font(QString::fromUtf8(kUiFontFamily));
    // A very small page can truncate the size to 0, which Qt does not accept as a pixel size.
    font.setPixelSize(std::max(1, U(80, u)));
    const QFontMetrics metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
    const int closeWidth = metrics.horizontalAdvance(QStringLiteral("Close"));
    const int openWidth = metrics.horizontalAdvance(QStringLiteral("Open"));
    // At least a quarter of the heads' height between the two words.
    const int gap = std::max(U(20, u), U(80, u) / 4);
    const int half = U(50, u); // half a swatch
    PageLegendColumns columns;
    const int openCentre = hp - U(1050, u);
    // The Close column normally stands 150 units left of Open and moves further left when the
    // words need it. With hp 6754, u = 1 and assumed widths of 200 and 190, openCentre is 5704 and
    // the words need 195 + 20, so the centre becomes 5489 instead of 5554.
    const int closeCentre =
        std::min(hp - U(1200, u), openCentre - (closeWidth + openWidth + 1) / 2 - gap);
    auto column = [half](int centre, int width) {
        PageLegendColumns::Column c;
        // One spare pixel on each side of the word; the two halves round differently so that an
        // odd width is still covered in full.
        c.headLeft = centre - width / 2 - 1;
        c.headRight = centre + (width + 1) / 2 + 1;
        c.swatchLeft = centre - half;
        c.swatchRight = centre + half;
        return c;
    };
    columns.close = column(closeCentre, closeWidth);
    columns.open = column(openCentre, openWidth);
    // Labels start 850 units from the right edge, or further right if the Open head or its swatch
    // would otherwise come closer than the gap.
    columns.labelLeft = std::max(hp - U(850, u), std::max(columns.open.headRight,
                                                          columns.open.swatchRight) + gap);
    return columns;
}
