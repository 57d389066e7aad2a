/*
 * Draws the horizontal data on screen and on paper, as a path view and as a velocity view. Each
 * view computes a layout, derives one scale in pixels per millimetre or per unit of the velocity
 * ranges, draws the large graph and then the thumbnails through the shared cycle drawing routines.
 * Index N of the path and velocity lists is the mean, so the same helpers draw single cycles and
 * the mean. Extents and scales are checked before use, so that empty or degenerate data leads to a
 * default size or to no drawing.
 */
#include "kvt/horizontal/views/horz_draw.h"

#include "kvt/appcore/strings.h"
#include "outside/tools_draw.h"

#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>

namespace {

// Colours are written with blue in the high byte and red in the low byte, so full red and green
// give 0x00FFFF.
constexpr ColorRef kYellow = 0x00FFFF;    // RGB(255, 255, 0)
constexpr ColorRef kLineGreen = 0x00FF00; // RGB(0, 255, 0)
constexpr ColorRef kBlack = 0x000000;
constexpr ColorRef kButtonFace = 0xF0F0F0;
constexpr int kTopLeftLine = kTextLeft | kTextSingleLine;
constexpr int kCentredLine = kTextCenter | kTextVCenter | kTextSingleLine;
// The measuring arrow as the cycle window draws it.
constexpr double kMeasureHeadLength = 8.0;
constexpr double kMeasureHeadAngle = 20.0;
// Grid lines per direction at most, whatever the scale.
constexpr int kMaxGridLines = 10000;

// Cuts towards zero, so 2.7 becomes 2 and -2.7 becomes -2. Non-finite values give 0 and large ones
// are limited to one thousand million either way, because casting a value outside the range of int
// is undefined.
int Trunc(double v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

QRect ToQRect(const RectI& r) {
    // Right and bottom are taken as exclusive edges, so a rectangle from 10 to 30 is 20 wide.
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void Fill(QPainter& dc, const RectI& r, ColorRef colour) {
    dc.fillRect(ToQRect(r), ColorFromRef(colour));
}

// The flags cover the cycles only, so the mean's index N is out of range and gives false.
bool IsValid(const HorzData& d, int i) {
    return i >= 0 && static_cast<size_t>(i) < d.cycleValid.size() &&
           d.cycleValid[static_cast<size_t>(i)] == 1;
}

template <class T>
const std::vector<T>& ListAt(const std::vector<std::vector<T>>& lists, int i) {
    // The function returns a reference, so the empty list for a bad index must outlive the call;
    // hence the static.
    static const std::vector<T> none;
    return i >= 0 && static_cast<size_t>(i) < lists.size() ? lists[static_cast<size_t>(i)] : none;
}

// The mapping of one panel: a point in millimetres to pixels.
struct Mapping {
    double ox = 0, oy = 0, s = 0, minX = 0, minY = 0;
    QPoint operator()(const CPointD& p) const {
        // The smallest x and y land on (ox, oy). With ox = 100, s = 10 and minX = -2, a point at x
        // = 1 is drawn at 130. Larger y values lie further down.
        return QPoint(Trunc(ox + s * (p.x - minX)), Trunc(oy + s * (p.y - minY)));
    }
    std::vector<QPoint> All(const std::vector<CPointD>& points) const {
        std::vector<QPoint> out;
        out.reserve(points.size());
        for (const CPointD& p : points)
            out.push_back((*this)(p));
        return out;
    }
};

// The path panel's origin: the drawn width centred, the closed position 5 mm below the top.
Mapping PanelMapping(const RectI& panel, double s, const HorzData& doc) {
    const HorzExtent e = HorzExtentOf(doc.viewBounds);
    Mapping m;
    m.s = s;
    m.minX = doc.viewBounds.minX;
    m.minY = doc.viewBounds.minY;
    // With a panel 500 pixels wide, s = 40 and an extent of 10 mm, the drawing takes 400 pixels
    // and starts 50 from the left.
    m.ox = panel.left + Trunc((panel.width() - Trunc(s * e.dx)) / 2.0);
    // Adding s * minY cancels the minY that the mapping subtracts, so y = 0 is drawn 5 mm below
    // the top whatever the bounds are. With s = 40 and minY = -1, oy is top + 160 and y = 0 lands
    // on top + 200.
    m.oy = Trunc(panel.top + s * doc.viewBounds.minY + 5 * s);
    return m;
}

void Polygon(QPainter& dc, const Mapping& m, const HorzData& doc, int i, ColorRef open,
             ColorRef close, int width) {
    const std::vector<CPointD>& o = ListAt(doc.openingPaths, i);
    const std::vector<CPointD>& c = ListAt(doc.closingPaths, i);
    // A cycle with only one half is still passed on; only one with neither is skipped.
    if (o.empty() && c.empty())
        return;
    DrawClosedPolygon(dc, m.All(o), m.All(c), ColorFromRef(open), ColorFromRef(close), width);
}

// Polygon in the colours `target` draws them in (a dark gold for yellow on paper).
void PolygonFor(QPainter& dc, const Mapping& m, const HorzData& doc, int i, ColorRef open,
                ColorRef close, int width, bool printing) {
    const DrawTarget target{printing, 1.0};
    Polygon(dc, m, doc, i, OnPaper(open, target), OnPaper(close, target), width);
}

// A thumbnail of the path window (lines and dots) or of the velocity window (dots only).
void DrawThumb(QPainter& dc, const RectI& cell, int i, const HorzData& doc,
               const ViewColours& colours, bool printing, bool lines) {
    const int g = printing ? 100 : 10;
    const int lw = printing ? 5 : 1;
    const int dot = printing ? 7 : 1;
    const ColorRef dotColour = printing ? kBlack : kYellow;
    const HorzExtent e = HorzExtentOf(doc.viewBounds);
    // The smaller of the two ratios keeps the millimetre equal in both directions and leaves g
    // pixels free in total. On screen, a cell of 110 by 60 with an extent of 10 by 10 mm gives
    // min(50 / 10, 100 / 10) = 5.
    const double v = std::min((cell.height() - g) / e.dy, (cell.width() - g) / e.dx);
    // Written as a negation so that NaN is rejected along with zero and negative scales, which
    // occur when the cell is smaller than the margin.
    if (!(v > 0))
        return;
    const int ox = cell.left + Trunc((cell.width() - Trunc(v * e.dx)) / 2.0);
    const int oy = cell.top + Trunc((cell.height() - Trunc(v * e.dy)) / 2.0);
    DrawHorzGrid(dc, cell, oy, v, true, printing, colours);
    // The grid is already drawn at this point, so a cell past the last cycle shows an empty grid.
    if (i >= doc.cycleCount)
        return;
    std::vector<QPoint> points;
    // Both halves go into one list, opening first, so the line runs on from the last opening point
    // to the first closing point.
    for (const auto* half : {&ListAt(doc.openingPaths, i), &ListAt(doc.closingPaths, i)})
        for (const CPointD& p : *half)
            points.emplace_back(ox + Trunc((p.x - doc.viewBounds.minX) * v),
                                oy + Trunc((p.y - doc.viewBounds.minY) * v));
    for (size_t j = 0; j < points.size(); ++j) {
        if (lines) {
            // The first point is joined to the last one, which closes the outline.
            const QPoint& from = j > 0 ? points[j - 1] : points.back();
            CTools::Draw_Line(dc, from.x(), from.y(), points[j].x(), points[j].y(), lw, kLineGreen,
                              0, 0);
        }
        CTools::Spot(dc, CPointD(points[j].x(), points[j].y()), 1.0, QPoint(0, 0), dot, dotColour,
                     0);
    }
}

// The callbacks hold references to doc and colours, so the returned object may be used only while
// both exist. The drawing functions below pass it straight to the call that uses it.
ThumbSource Thumbs(const HorzData& doc, const ViewColours& colours, bool lines) {
    ThumbSource t;
    t.count = std::max(doc.cycleCount, 0);
    t.valid = [&doc](int i) { return IsValid(doc, i); };
    t.picture = [&doc, &colours, lines](QPainter& dc, const RectI& cell, int i,
                                        const DrawTarget& target) {
        DrawThumb(dc, cell, i, doc, colours, target.printing, lines);
    };
    return t;
}

// The cycle results the velocity graph reads: flags and curves, entry N the mean.
CAnalysisResults VelocityResults(const HorzData& doc) {
    CAnalysisResults r;
    r.m_nCycleCount = std::max(doc.cycleCount, 0);
    r.m_arrCycleEnabled = doc.cycleValid;
    r.m_nEnabledCycles = doc.validCycleCount;
    // The complete lists go into the mean fields, single cycles included, so the graph can pick
    // cycle i or the mean at N by index.
    r.m_pVelOpenMean = doc.openingVelocity;
    r.m_pVelCloseMean = doc.closingVelocity;
    return r;
}

} // namespace

HorzExtent HorzExtentOf(const HorzBounds& b) {
    HorzExtent e;
    // The absolute value makes the result independent of the order of the bounds.
    const double dx = std::fabs(b.maxX - b.minX);
    const double dy = std::fabs(b.maxY - b.minY);
    const bool okX = std::isfinite(dx) && dx > 0;
    const bool okY = std::isfinite(dy) && dy > 0;
    // One extent missing: a square of the other.
    e.dx = okX ? dx : okY ? dy : 10;
    e.dy = okY ? dy : okX ? dx : 10;
    return e;
}

// Draws lines outwards from the row oy and from the vertical centre line of the area, each
// direction until it leaves the area.
void DrawHorzGrid(QPainter& dc, const RectI& area, int oy, double s, bool thumbnail,
                  bool printing, const ViewColours& colours) {
    // A positive, finite scale is needed for the loops below to move on from line to line.
    if (area.isEmpty() || !(s > 0) || !std::isfinite(s))
        return;
    // Grid step in millimetres: 5 for thumbnails or a grid unit other than 0, else 1. With s = 12
    // the lines are 60 or 12 pixels apart.
    const double g = thumbnail || colours.gridUnit != 0 ? 5 : 1;
    const double d = g * s;
    int thin = 1, thick = 2, text = 12, bandTop = 2, bandBottom = 12;
    ColorRef textColour = colours.text;
    // Printing uses thicker lines and larger text. The band for the column labels then starts at
    // the top of the area, while on screen it has fixed coordinates.
    if (printing) {
        thin = thumbnail ? 2 : 3;
        thick = thumbnail ? 4 : 8;
        text = 80;
        bandTop = area.top;
        bandBottom = area.top + 80;
        textColour = kBlack;
    }
    const ColorRef line = colours.gridLine;
    const bool labelled = !thumbnail;
    // The remainder passed on is 0 for lines on a multiple of 5 mm and not 0 for those between.
    auto horizontal = [&](int y, int width, int v) {
        CTools::Draw_Line(dc, area.left, y, area.right, y, width, line, v % 5, v % 5);
    };
    auto vertical = [&](int x, int width, int v) {
        CTools::Draw_Line(dc, x, area.top, x, area.bottom, width, line, v % 5, v % 5);
    };
    // The label's box begins at the line and reaches 5 mm down, the distance to the next labelled
    // line, so labels do not overlap.
    auto rowLabel = [&](double y, const QString& label) {
        CTools::Rect_Text(dc, ToQRect({area.left - 20, Trunc(y), area.right, Trunc(y + 5 * s)}),
                          label, text, textColour, kTopLeftLine);
    };
    // The box reaches 5 mm to either side of the line, which centres the label on it.
    auto columnLabel = [&](double x, const QString& label) {
        CTools::Rect_Text(dc, ToQRect({Trunc(x - 5 * s), bandTop, Trunc(x + 5 * s), bandBottom}),
                          label, text, textColour, kCentredLine);
    };

    // Downwards from the origin row, labelled " %2d".
    for (int k = 0; k < kMaxGridLines; ++k) {
        // The position is computed from k, so the cut to whole pixels in one line does not shift
        // the following ones.
        const double y = oy + k * d;
        if (y > area.bottom)
            break;
        const int v = static_cast<int>(k * g);
        horizontal(Trunc(y), k == 0 ? thick : thin, v);
        // A line on a multiple of 5 mm is drawn again in the thick width and gets its label. In
        // thumbnails only the origin lines are thick.
        if (labelled && v % 5 == 0) {
            horizontal(Trunc(y), thick, v);
            rowLabel(y, QString::asprintf(" %2d", v));
        }
    }
    // Upwards, the origin line thick, labelled " -%2d" except the origin line.
    for (int k = 0; k < kMaxGridLines; ++k) {
        // Starts at 0 again, so the origin row is drawn a second time, but its label is left to
        // the loop above.
        const double y = oy - k * d;
        if (y < area.top)
            break;
        const int v = static_cast<int>(k * g);
        horizontal(Trunc(y), k == 0 ? thick : thin, v);
        if (labelled && k > 0 && v % 5 == 0) {
            horizontal(Trunc(y), thick, v);
            rowLabel(y, QString::asprintf(" -%2d", v));
        }
    }
    // Vertical lines from the rectangle's centre: rightwards (line 0 thick), then leftwards
    // from one step left of it.
    const double xc = area.left + (area.right - area.left) * 0.5;
    for (int k = 0; k < kMaxGridLines; ++k) {
        const double x = xc + k * d;
        if (x > area.right)
            break;
        const int v = static_cast<int>(k * g);
        vertical(Trunc(x), k == 0 ? thick : thin, v);
        if (labelled && v % 5 == 0) {
            vertical(Trunc(x), thick, v);
            columnLabel(x, QString::asprintf("%2d", v));
        }
    }
    // Starts at 1 because the centre line has already been drawn. In an area 400 wide with s = 20,
    // the 5 mm lines lie at 300 and 100 from the left edge.
    for (int k = 1; k < kMaxGridLines; ++k) {
        const double x = xc - k * d;
        if (x < area.left)
            break;
        const int v = static_cast<int>(k * g);
        vertical(Trunc(x), thin, v);
        if (labelled && v % 5 == 0) {
            vertical(Trunc(x), thick, v);
            columnLabel(x, QString::asprintf("-%2d", v));
        }
    }
}

RectI HorzPathPanel(const RectI& client, int arrow) {
    const CycleScreenLayout lay = CycleLayout(client, arrow);
    const RectI& half = lay.pathPanel;
    // Leaves 20 pixels free on each side of the path area.
    return RectI(half.left + 20, half.top + 20, half.right - 20, half.bottom - 20);
}

// Returns pixels per millimetre, or 0 when nothing can be drawn, which DrawHorzPathPanel takes as
// a sign to return. A panel of 650 by 450 with an extent of 10 by 8 mm gives min(400 / 8, 600 /
// 10) = 50.
double HorzScreenScale(const RectI& panel, const HorzData& doc) {
    const HorzExtent e = HorzExtentOf(doc.viewBounds);
    const double s = std::min((panel.height() - 50) / e.dy, (panel.width() - 50) / e.dx);
    return std::isfinite(s) && s > 0 ? s : 0;
}

void DrawHorzPathPanel(QPainter& dc, const RectI& panel, double s, const CycleViewState& state,
                       const HorzData& doc, const ViewColours& colours, bool printing) {
    if (!(s > 0))
        return;
    const Mapping m = PanelMapping(panel, s, doc);
    DrawHorzGrid(dc, panel, Trunc(m.oy), s, false, printing, colours);
    const int n = doc.cycleCount;
    const int width = printing ? 8 : 2;
    // The mean is drawn only if at least one cycle is valid; its paths are at index n.
    const bool mean = doc.validCycleCount > 0 && state.m_bShowMean && n > 0;
    // Later polygons cover earlier ones, so the selected cycle lies over the valid ones and the
    // mean over both. The selected cycle is drawn even if it is not valid.
    if (!state.m_bSDMode) {
        if (state.m_bShowValid)
            for (int i = 0; i < n; ++i)
                if (IsValid(doc, i))
                    PolygonFor(dc, m, doc, i, colours.cycleOpen, colours.cycleClose, width,
                               printing);
        if (state.m_bShowSelected && state.m_nSelCycle >= 0 && state.m_nSelCycle < n)
            PolygonFor(dc, m, doc, state.m_nSelCycle, kYellow, kYellow, width, printing);
        if (mean)
            PolygonFor(dc, m, doc, n, colours.meanOpen, colours.meanClose, width, printing);
        return;
    }
    // In this mode single cycles are left out, and the mean comes first so that the crosses and
    // dots lie on top of it.
    if (mean)
        PolygonFor(dc, m, doc, n, colours.meanOpen, colours.meanClose, width, printing);
    if (doc.validCycleCount <= 0 || n <= 0)
        return;
    const std::vector<CPointD>& levels = ListAt(doc.pathLevels, n);
    const DrawTarget target{printing, 1.0};
    // The loop is limited by the levels present, and pathLevelSD is read with the same index, so
    // it needs an entry for each level drawn.
    for (int k = 0; k < kPathLevelPoints && static_cast<size_t>(k) < levels.size(); ++k) {
        const CPointD& p = levels[static_cast<size_t>(k)];
        const CPointD& sd = doc.pathLevelSD[static_cast<size_t>(k)];
        const double x = s * (p.x - m.minX) + m.ox;
        const double y = s * (p.y - m.minY) + m.oy;
        // Levels 0 to 9 take the opening colour and the later ones the closing colour. The
        // selected row is highlighted on screen only.
        const ColorRef c = !printing && state.m_nSDRow == k ? kYellow
                           : k <= 9                         ? colours.meanOpen
                                                            : colours.meanClose;
        // The deviations are lengths, so they are scaled but not shifted by the origin.
        DrawSdCross(dc, Trunc(x), Trunc(y), Trunc(s * sd.x), Trunc(s * sd.y), ColorFromRef(c),
                    target);
        CTools::Spot(dc, CPointD(x, y), 1.0, QPoint(0, 0), width, c, 1);
    }
}

// Returns the scale used for the paths in pixels per millimetre, or 0 if no paths were drawn.
// Backgrounds are filled first because each fill covers what lies below it.
double DrawHorzScreen(QPainter& dc, const RectI& client, int arrow, const CycleViewState& state,
                      const HorzData& doc, const ViewColours& colours) {
    const CycleScreenLayout lay = CycleLayout(client, arrow);
    Fill(dc, client, kButtonFace);
    Fill(dc, lay.pathPanel, colours.background);
    const RectI panel = HorzPathPanel(client, arrow);
    const double s = HorzScreenScale(panel, doc);
    DrawHorzPathPanel(dc, panel, s, state, doc, colours, false);
    const QPoint& a = state.m_ptDragStart;
    const QPoint& b = state.m_ptDragEnd;
    // A coordinate of -1 stands for an unset end, so the arrow needs both ends complete and drag
    // state 1.
    if (state.m_nDragState == 1 && a.x() != -1 && a.y() != -1 && b.x() != -1 && b.y() != -1)
        CTools::DrawArrowLine(dc, CPointD(a.x(), a.y()), CPointD(b.x(), b.y()), 1.0,
                              kMeasureHeadLength, kMeasureHeadAngle, QPoint(0, 0), 1, colours.text,
                              0);
    // Filled after the arrow, so any part of the arrow that reaches into the thumbnail area is
    // covered.
    Fill(dc, lay.thumbPanel, kBlack);
    DrawThumbPanel(dc, lay.thumbs, state, Thumbs(doc, colours, true), DrawTarget{});
    return s;
}

void DrawHorzPage(QPainter& dc, int hp, int vp, const CycleViewState& state, const HorzData& doc,
                  const ViewColours& colours, const CyclePageHeader& header) {
    const CyclePageLayout lay = CyclePageLayoutFor(hp, vp, 1.0, 0);
    const AnalysisPageKind kind{{198, 199, 200}, 201, false};
    DrawAnalysisPage(
        dc, hp, lay, 0, state, colours, header, kind,
        [&](QPainter& p, const CyclePageLayout& l, const DrawTarget&) {
            const RectI& G = l.graph;
            // The graph uses the right half of the area: edges at 100 and 2100 give a half
            // starting at 1100.
            const RectI half(G.left + (G.right - G.left) / 2, G.top, G.right, G.bottom);
            const HorzExtent e = HorzExtentOf(doc.viewBounds);
            // Keeps 600 units free in each direction; a scale that is not usable is turned into 0
            // below, and then nothing is drawn.
            const double s = std::min((G.bottom - G.top - 600) / e.dy, (half.width() - 600) / e.dx);
            // Saving and restoring the painter confines the clipping to this graph, so what is
            // painted afterwards is not cut off.
            p.save();
            p.setClipRect(ToQRect(half));
            DrawHorzPathPanel(p, half, std::isfinite(s) && s > 0 ? s : 0, state, doc, colours,
                              true);
            p.restore();
        },
        Thumbs(doc, colours, true));
}

VelocityRanges ComputeHorzVelocityRanges(const HorzData& doc) {
    CAnalysisResults r;
    const size_t n = static_cast<size_t>(std::max(doc.cycleCount, 0));
    if (doc.openingVelocity.empty() || doc.closingVelocity.empty())
        return ComputeVelocityRanges(r);
    // Copies the first n curves and leaves out the mean at index n: with 10 cycles the list has 11
    // entries and 10 are taken. The minimum guards against a list shorter than the cycle count.
    r.m_pVelOpen.assign(doc.openingVelocity.begin(),
                        doc.openingVelocity.begin() +
                            static_cast<std::ptrdiff_t>(std::min(n, doc.openingVelocity.size())));
    r.m_pVelClose.assign(doc.closingVelocity.begin(),
                         doc.closingVelocity.begin() +
                             static_cast<std::ptrdiff_t>(std::min(n, doc.closingVelocity.size())));
    // Without a cycle the lists hold nothing to measure: the defaults stay.
    if (r.m_pVelOpen.empty() || r.m_pVelClose.empty())
        return VelocityRanges{};
    return ComputeVelocityRanges(r);
}

VelocityDrawData HorzVelocityData(const HorzData& doc, const CAnalysisResults& results,
                                  const ViewColours& colours, const VelocityRanges& ranges) {
    VelocityDrawData data;
    // Only the address is stored, so the results must live as long as the returned data. The
    // callers keep them in a local variable for that reason.
    data.cycle.results = &results;
    data.cycle.colours = colours;
    data.ranges = ranges;
    // Velocities need the sagittal movie's frame rate; say so where the curves would be.
    if (!(doc.sagittalFrameRate > 0))
        data.noVelocityReason = QString::fromStdString(LoadResourceString(kStrNoVelocity));
    return data;
}

void DrawHorzTimeScreen(QPainter& dc, const RectI& client, int arrow, const CycleViewState& state,
                        const HorzData& doc, const ViewColours& colours,
                        const VelocityRanges& ranges) {
    const CycleScreenLayout lay = CycleLayout(client, arrow);
    Fill(dc, client, kButtonFace);
    Fill(dc, lay.pathPanel, colours.background);
    const CAnalysisResults results = VelocityResults(doc);
    const VelocityDrawData data = HorzVelocityData(doc, results, colours, ranges);
    const RectI g(lay.pathPanel.left + 10, lay.pathPanel.top + 10, lay.pathPanel.right - 10,
                  lay.pathPanel.bottom - 10);
    // Pixels per unit of speed across and of distance down. The cast avoids an integer division,
    // and both ranges must not be 0. A graph 600 pixels wide with a speed range of 200 gives 3.
    const double ex = double(g.right - g.left) / ranges.m_nSpeedRange;
    const double ey = double(g.bottom - g.top) / ranges.m_nDistRange;
    DrawVelocityGraph(dc, g, ex, ey, state, data, DrawTarget{});
    Fill(dc, lay.thumbPanel, kBlack);
    DrawThumbPanel(dc, lay.thumbs, state, Thumbs(doc, colours, false), DrawTarget{});
}

void DrawHorzTimePage(QPainter& dc, int hp, int vp, const CycleViewState& state,
                      const HorzData& doc, const ViewColours& colours, const VelocityRanges& ranges,
                      const CyclePageHeader& header) {
    const CyclePageLayout lay = CyclePageLayoutFor(hp, vp, 1.0, 0);
    const AnalysisPageKind kind{{263, 264, 265}, 248, true};
    const CAnalysisResults results = VelocityResults(doc);
    const VelocityDrawData data = HorzVelocityData(doc, results, colours, ranges);
    DrawAnalysisPage(
        dc, hp, lay, 0, state, colours, header, kind,
        [&](QPainter& p, const CyclePageLayout& l, const DrawTarget& paper) {
            const RectI& G = l.graph;
            // The right half of the area, 100 units smaller on each side. The 200 subtracted below
            // is the sum of two such margins, so the scales match this rectangle: a half from 1000
            // to 2000 gives a graph from 1100 to 1900, 800 wide.
            const RectI g(G.left + (G.right - G.left) / 2 + 100, G.top + 100, G.right - 100,
                          G.bottom - 100);
            const double halfWidth = G.right - (G.left + (G.right - G.left) / 2);
            const double ex = (halfWidth - 200) / ranges.m_nSpeedRange;
            const double ey = double(G.bottom - G.top - 200) / ranges.m_nDistRange;
            // The target for paper is handed on, whereas the screen version passes a default one.
            DrawVelocityGraph(p, g, ex, ey, state, data, paper);
        },
        Thumbs(doc, colours, false));
}
