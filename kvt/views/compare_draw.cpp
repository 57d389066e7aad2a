/*
 * Draws two or four panels side by side, each with a grid, a closed path and its measures, for the
 * screen or a printed page. CompareLayoutFor divides the area, CompareScale then derives one scale
 * for all panels so that the paths can be compared by eye, and DrawComparePanels draws frame,
 * grid, path and texts in that order, later ones over earlier ones. Grid and path of a panel share
 * the same origin row. Hit testing repeats the screen layout, so a click finds the panel that was
 * drawn there.
 */
#include "kvt/views/compare_draw.h"

#include "kvt/appcore/qt_strings.h"
#include "kvt/appcore/strings.h"
#include "outside/tool.h"
#include "outside/tools_draw.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

// The longer side of the drawing area divided by this gives u, the unit of the printed margins,
// line widths and text heights; a side of 6774 pixels makes u equal to 1.
constexpr double kUnitDivisor = 6774.0;
constexpr ColorRef kBlack = 0;
constexpr ColorRef kYellow = 0x00FFFF; // RGB(255, 255, 0)
// Grid lines per direction at most: a tiny scale (a huge GraphSize) still ends at once.
constexpr int kMaxGridLines = 100000;

// The arrows of the measures: a head 8 pixels long on screen (50 u on paper), its sides
// opening 20 degrees from the shaft.
constexpr double kArrowHeadLength = 8.0;
constexpr double kArrowHeadAngle = 20.0;

QRect ToQRect(const RectI& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Formats twice: the first pass only measures, the second writes. The first uses up `args`, hence
// the copy. The string has one byte more for the terminator, cut off at the end; a format error
// gives an empty string.
std::string Fmt(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, again);
    va_end(again);
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return out;
}

// Cuts toward zero, so 7.9 gives 7 and -7.9 gives -7. The limit leaves room in an int for the
// difference of two results.
int Trunc(double v) {
    // Coordinates far outside any device would overflow int.
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

// The panel texts' font: string 191 at 8 points.
QFont TextFont() {
    QFont font(QString::fromUtf8(kUiFontFamily));
    font.setPointSizeF(8.0);
    return font;
}

// The x mapping of a panel: the centre of (l, r) shifted so that the path's lateral extent
// is centred up to the truncation of its width in pixels.
double CentreX(int l, int r, double s, const CompareSlot& slot) {
    // With l = 0, r = 300, s = 2 and a width of 50.3, the path is 100.6 pixels wide, h is 100 and
    // the result is 100 + 50.3 = 150.3. A path point with x = 0 is drawn there.
    const double w = std::fabs(slot.m_dSlotBounds[2] - slot.m_dSlotBounds[0]);
    const int h = Trunc(s * w);
    return l + ((r - l) - h) * 0.5 + s * w * 0.5;
}

struct Pens {
    int thin = 1;
    int thick = 2;
    int labelHeight = 12;
    ColorRef text = 0;
    int pathWidth = 2;
    int arrowWidth = 1;
    double arrowHead = kArrowHeadLength;
};

// The defaults of Pens serve the screen; on paper the sizes follow u. Grid and arrow lines get at
// least 4 pixels: with u = 1 the thin line is raised from 3 to 4, while the thick one has its 6.
Pens PensFor(const CompareLayout& lay, const ViewColours& colours) {
    Pens p;
    const double u = lay.u;
    if (lay.printing) {
        p.thin = std::max(4, Trunc(3 * u));
        p.thick = std::max(4, Trunc(6 * u));
        p.labelHeight = Trunc(80 * u);
        p.text = kBlack;
        p.pathWidth = Trunc(8 * u);
        p.arrowWidth = std::max(4, Trunc(9 * u));
        p.arrowHead = 50 * u;
    } else {
        p.text = colours.text;
    }
    return p;
}

void DrawPanelGrid(QPainter& dc, const RectI& in, double s, double oy, const CompareLayout& lay,
                   const ViewColours& colours, const Pens& pens) {
    // Written as a negation so that a NaN scale is refused too. A scale of 0 would put all lines
    // on one spot and run each loop to its limit.
    if (in.isEmpty() || !(s > 0))
        return;
    // Millimetres between lines. At 5 every line is a multiple of 5, so each vertical one is thick
    // and labelled; at 1 this holds for every fifth.
    const double g = colours.gridUnit != 0 ? 5.0 : 1.0;
    const double d = g * s;
    const ColorRef grid = colours.gridLine;
    const int l = in.left, t = in.top, r = in.right, b = in.bottom;
    const double u = lay.u;
    const int labelTop = lay.printing ? t - Trunc(100 * u) : t - 12;
    const int labelLeft = lay.printing ? l - Trunc(200 * u) : l - 20;
    constexpr int kColumnLabel = kTextCenter | kTextVCenter | kTextSingleLine;
    constexpr int kRowLabel = kTextLeft | kTextVCenter | kTextSingleLine;

    const double xc = l + (r - l) * 0.5;
    // Vertical lines, rightwards from the centre (labelled "%2d") then leftwards ("-%2d").
    for (int side = 0; side < 2; ++side) {
        // The leftward pass starts at 1, so that the centre line is not drawn again with the label
        // "-0".
        for (int i = side; i < kMaxGridLines; ++i) {
            const double x = side == 0 ? xc + i * d : xc - i * d;
            if (side == 0 ? x > r : x < l)
                break;
            const int xi = Trunc(x);
            CTools::Draw_Line(dc, xi, t, xi, b, i == 0 ? pens.thick : pens.thin, grid, 0, 0);
            const int v = static_cast<int>(i * g);
            if (v % 5 == 0) {
                CTools::Draw_Line(dc, xi, t, xi, b, pens.thick, grid, 0, 0);
                const RectI box(Trunc(x - 5 * s), labelTop, Trunc(x + 5 * s), t);
                CTools::Rect_Text(dc, ToQRect(box), Q(Fmt(side == 0 ? "%2d" : "-%2d", v)),
                                  pens.labelHeight, pens.text, kColumnLabel);
            }
        }
    }
    // Horizontal lines, downwards from the origin row (labelled " %2d") then upwards.
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < kMaxGridLines; ++i) {
            const double y = side == 0 ? oy + i * d : oy - i * d;
            if (side == 0 ? y > b : y < t)
                break;
            const int yi = Trunc(y);
            CTools::Draw_Line(dc, l, yi, r, yi, i == 0 ? pens.thick : pens.thin, grid, 0, 0);
            const int v = static_cast<int>(i * g);
            if (side == 0 && v % 5 == 0) {
                CTools::Draw_Line(dc, l, yi, r, yi, pens.thick, grid, 0, 0);
                // The box is 10 mm high around its line and starts in the left margin. It reaches
                // to the right edge, but the text is left-aligned and so stays beside the grid.
                const RectI box(labelLeft, Trunc(y - 5 * s), r, Trunc(y + 5 * s));
                CTools::Rect_Text(dc, ToQRect(box), Q(Fmt(" %2d", v)), pens.labelHeight,
                                  pens.text, kRowLabel);
            }
        }
    }
}

void DrawPanelPath(QPainter& dc, const RectI& in, double s, double oy, const CompareSlot& slot,
                   const ViewColours& colours, const Pens& pens) {
    // With cx = 150, oy = 40 and s = 4, the point (-3, 10) is drawn at (138, 80). Using the grid's
    // oy puts y = 0 of the path on the grid's 0 row.
    const double cx = CentreX(in.left, in.right, s, slot);
    auto map = [&](const CPointD& p) { return QPoint(Trunc(cx + s * p.x), Trunc(oy + s * p.y)); };
    std::vector<QPoint> open, close;
    open.reserve(slot.m_arrSlotOpen.size());
    close.reserve(slot.m_arrSlotClose.size());
    for (const CPointD& p : slot.m_arrSlotOpen)
        open.push_back(map(p));
    for (const CPointD& p : slot.m_arrSlotClose)
        close.push_back(map(p));
    DrawClosedPolygon(dc, open, close, ColorFromRef(colours.meanOpen),
                      ColorFromRef(colours.meanClose), pens.pathWidth);
}

void DrawPanelTexts(QPainter& dc, const ComparePanelRects& rects, double s,
                    const CompareSlot& slot, const CompareLayout& lay, const CompareStyle& style,
                    const Pens& pens) {
    const QFont font = TextFont();
    const ColorRef colour = lay.printing ? kBlack : style.colours.text;
    const RectI& f = rects.frame;

    // Header in the top strip.
    const int headerLeft = f.left + (lay.printing ? Trunc(200 * lay.u) : 10);
    CTools::Rect_Text(dc, ToQRect(RectI(headerLeft, f.top, f.right, rects.top.bottom)),
                      Q(CompareHeaderText(slot, style.birthDate)), font, colour,
                      kTextLeft | kTextVCenter | kTextSingleLine);

    // Lateral amplitude in the bottom strip, with the panel's edges as the x mapping's range.
    const int t2 = rects.bottom.top;
    const int ya = Trunc(t2 + (f.bottom - t2) * 0.25);
    // The path was centred between the inner edges instead. While the left and right margins are
    // equal both ranges have the same centre, so the arrow's ends stand below the path's extremes.
    const double cx = CentreX(f.left, f.right, s, slot);
    const double minX = slot.m_dSlotBounds[0], maxX = slot.m_dSlotBounds[2];
    CTools::DrawArrowLine(dc, CPointD(Trunc(cx + s * minX), ya), CPointD(Trunc(cx + s * maxX), ya),
                          1.0, pens.arrowHead, kArrowHeadAngle, QPoint(0, 0), pens.arrowWidth,
                          colour, 0);
    CTools::Rect_Text(dc, ToQRect(RectI(f.left, ya, f.right, f.bottom)),
                      Q(CompareAmplitudeText(slot)), font, colour,
                      kTextCenter | kTextVCenter | kTextSingleLine);

    // Vertical range in the right strip, the text turned to read downwards.
    const RectI& rs = rects.right;
    const int xa = rs.left + (rs.right - rs.left) / 4;
    // The strip begins at the height of the inner rectangle, and the 5 repeats the offset of the
    // origin row, so the arrow runs beside the path. With a strip top of 100, s = 4 and a range of
    // 2 to 60, it goes from 128 to 360.
    const double top = rs.top + (slot.m_dSlotMinY + 5) * s;
    const int ys = Trunc(top);
    const int ye = Trunc(top + s * (slot.m_dSlotMaxY - slot.m_dSlotMinY));
    CTools::DrawArrowLine(dc, CPointD(xa, ys), CPointD(xa, ye), 1.0, pens.arrowHead,
                          kArrowHeadAngle, QPoint(0, 0), pens.arrowWidth, colour, 0);
    const QPointF centre(rs.left + (rs.right - rs.left) * 0.5, top + (ye - ys) * 0.5);
    dc.save();
    dc.translate(centre);
    dc.rotate(90);
    dc.setFont(font);
    dc.setPen(ColorFromRef(colour));
    // After the shift and turn the origin is the text's centre. A huge rectangle around it lets
    // AlignCenter place the text without the strip's narrow width limiting it.
    constexpr int kHalf = 100000;
    dc.drawText(QRect(-kHalf, -kHalf, 2 * kHalf, 2 * kHalf), Qt::AlignCenter | Qt::TextSingleLine,
                Q(CompareRangeText(slot)));
    dc.restore();
}

} // namespace

CompareLayout CompareLayoutFor(const RectI& rect, int screens, bool printing) {
    CompareLayout lay;
    lay.printing = printing;
    lay.count = screens == 4 ? 4 : 2;
    int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    lay.u = std::max(r - l, b - t) / kUnitDivisor;
    int x0 = l, y0 = t;
    if (printing) {
        const double u = lay.u;
        // On paper the top and bottom of `rect` serve only to find u and the page height; the
        // panels themselves start at 350 u, below the page header.
        const int vp = b + 200; // the page rectangle ends 200 device pixels above the bottom
        t = Trunc(350 * u);
        b = Trunc(vp - 200 * u);
        x0 = l;
        y0 = t;
        l += 5;
        t += 5;
        r -= 5;
        b -= 5;
        lay.marginLeft = lay.marginRight = lay.marginBottom = Trunc(200 * u);
        lay.marginTop = Trunc(300 * u);
        lay.frameWidth = std::max(4, Trunc(5 * u));
        lay.frameColour = kBlack;
    }
    // The sizes come from the area reduced by 5 on each side, but the panels start at the corner
    // kept in x0 and y0. A width of 5000 from 0 gives hw = 4990 / 2 = 2495, and the second panel
    // ends at 4990.
    lay.hw = (r - l) / 2;
    lay.ch = lay.count == 2 ? b - t : (b - t) / 2;
    // Panels count from left to right, then down. All four are filled in even when two are shown;
    // the second row then lies below the area, so users of the layout must stop at lay.count.
    for (int k = 0; k < 4; ++k) {
        const int c = k % 2, row = k / 2;
        ComparePanelRects& p = lay.panels[static_cast<size_t>(k)];
        p.frame = RectI(x0 + c * lay.hw, y0 + row * lay.ch, x0 + (c + 1) * lay.hw,
                        y0 + (row + 1) * lay.ch);
        const RectI& f = p.frame;
        p.inner = RectI(f.left + lay.marginLeft, f.top + lay.marginTop, f.right - lay.marginRight,
                        f.bottom - lay.marginBottom);
        p.top = RectI(f.left, f.top, f.right, f.top + lay.marginTop);
        p.bottom = RectI(f.left, f.bottom - lay.marginBottom, f.right, f.bottom);
        p.right = RectI(f.right - lay.marginRight, f.top + lay.marginTop, f.right,
                        f.bottom - lay.marginBottom);
    }
    return lay;
}

double CompareScale(const CompareLayout& lay, const CompareSlots& slotList, int graphSize) {
    if (graphSize != 0) {
        // A set graph size is the length that has to fit the shorter inner side: 400 x 600 pixels
        // with a size of 100 gives 4 pixels per unit.
        const int w = lay.hw - lay.marginLeft - lay.marginRight;
        const int h = lay.ch - lay.marginTop - lay.marginBottom;
        return static_cast<double>(std::min(w, h)) / graphSize;
    }
    double s = 0;
    double smallest = 0; // 0: no product yet
    for (int k = 0; k < lay.count; ++k) {
        const CompareSlot& slot = slotList[static_cast<size_t>(k)];
        if (!slot.m_bSlotLoaded)
            continue;
        const RectI& in = lay.panels[static_cast<size_t>(k)].inner;
        const auto& bounds = slot.m_dSlotBounds;
        // The height has to hold the path once, the width twice its lateral extent. An inner area
        // of 300 x 400 and a path 50 wide and 80 high give min(5, 3) = 3.
        const double sk = std::min(in.height() / std::fabs(bounds[3] - bounds[1]),
                                   in.width() / (2 * std::fabs(bounds[2] - bounds[0])));
        // The product only decides which slot wins; the scale returned is that slot's own. With sk
        // = 4 and a slot scale of 1 against sk = 3 and a slot scale of 2, the products are 4 and
        // 6, so the result is 4.
        const double pk = sk * slot.m_dSlotScale;
        if (smallest == 0 || pk < smallest) {
            s = sk;
            smallest = pk;
        }
    }
    // Without a loaded slot s is still 0. A path without any extent divides by zero and gives
    // infinity, which is turned into 0 as well.
    return std::isfinite(s) ? s : 0;
}

int CompareHitTest(const RectI& client, int screens, QPoint p) {
    const CompareLayout lay = CompareLayoutFor(client, screens, false);
    for (int k = 0; k < lay.count; ++k) {
        const RectI& f = lay.panels[static_cast<size_t>(k)].frame;
        // Right and bottom edges are excluded, so a point on the border between two panels belongs
        // to just one of them.
        if (p.x() >= f.left && p.x() < f.right && p.y() >= f.top && p.y() < f.bottom)
            return k;
    }
    return -1;
}

std::string CompareHeaderText(const CompareSlot& slot, const std::string& birthDate) {
    // No age without a birth date or a shooting date (a file outside a patient's folder).
    int years = 0, months = 0;
    const std::string head =
        Fmt("%s %s : %s", PlaneName(slot.m_nSlotPlane).c_str(), LoadResourceString(188).c_str(),
            MakeDate(slot.m_strSlotDate, 0).c_str());
    if (!CaclAge(birthDate, slot.m_strSlotDate, &years, &months))
        return head;
    return head + Fmt(" (%s: %dy%dm)", LoadResourceString(189).c_str(), years, months);
}

std::string CompareAmplitudeText(const CompareSlot& slot) {
    const double a = std::fabs(slot.m_dSlotBounds[0]);
    const double b = std::fabs(slot.m_dSlotBounds[2]);
    // The left extent carries its minus sign unless it shows as 0.0.
    const std::string left = Fmt("%0.1f", a);
    // Bounds of -12.34 and 8.5 give "20.8mm (-12.3mm,8.5mm)" after the label. A left bound of
    // -0.04 rounds to "0.0" and gets no sign.
    return Fmt("%s: %0.1fmm (%s%smm,%0.1fmm)", LoadResourceString(190).c_str(), a + b,
               left == "0.0" ? "" : "-", left.c_str(), b);
}

std::string CompareRangeText(const CompareSlot& slot) {
    return Fmt("%s: %0.1fmm", LoadResourceString(192).c_str(),
               slot.m_dSlotMaxY - slot.m_dSlotMinY);
}

double DrawComparePanels(QPainter& dc, const RectI& rect, const CompareViewState& state,
                         const CompareSlots& slotList, const CompareStyle& style, bool printing) {
    const CompareLayout lay = CompareLayoutFor(rect, state.m_nScreens, printing);
    const double s = CompareScale(lay, slotList, style.colours.graphSize);
    const Pens pens = PensFor(lay, style.colours);
    for (int k = 0; k < lay.count; ++k) {
        const ComparePanelRects& p = lay.panels[static_cast<size_t>(k)];
        CTools::DrawRect(dc, ToQRect(p.frame), 1.0, lay.frameWidth, lay.frameColour, 0);
        const CompareSlot& slot = slotList[static_cast<size_t>(k)];
        if (!slot.m_bSlotLoaded)
            continue;
        // Leaves 5 units of the grid above the path's y = 0.
        const double oy = p.inner.top + 5 * s;
        DrawPanelGrid(dc, p.inner, s, oy, lay, style.colours, pens);
        DrawPanelPath(dc, p.inner, s, oy, slot, style.colours, pens);
        DrawPanelTexts(dc, p, s, slot, lay, style, pens);
    }
    return lay.u;
}

void DrawCompareScreen(QPainter& dc, const RectI& client, const CompareViewState& state,
                       const CompareSlots& slotList, const CompareStyle& style) {
    dc.fillRect(ToQRect(client), ColorFromRef(style.colours.background));
    DrawComparePanels(dc, client, state, slotList, style, false);
    // The selection may name a panel that the current screen count does not show, such as 2 with
    // two panels; no mark is drawn then. The mark comes last so that the panels do not cover it.
    if (state.m_nSelPanel >= 0 && state.m_nSelPanel < (state.m_nScreens == 4 ? 4 : 2)) {
        const CompareLayout lay = CompareLayoutFor(client, state.m_nScreens, false);
        const RectI& f = lay.panels[static_cast<size_t>(state.m_nSelPanel)].frame;
        CTools::DrawRect(dc, ToQRect(RectI(f.left, f.top, f.right - 2, f.bottom - 2)), 1.0, 3,
                         kYellow, 0);
    }
}

void DrawComparePage(QPainter& dc, int hp, int vp, const CompareViewState& state,
                     const CompareSlots& slotList, const CompareStyle& style) {
    // The same u as in the printed layout, whose rectangle below is vp - 550 high, so the header
    // band ends exactly where the panels begin. With hp = 4800 and vp = 7324, u is 1 and both meet
    // at 350.
    const double u = std::max(hp, vp - 550) / kUnitDivisor;
    const int headerBottom = Trunc(350 * u);
    CTools::Rect_Text(dc, ToQRect(RectI(0, 0, hp, Trunc(headerBottom - 10 * u))),
                      Q(Fmt("%s : %s %s : %s", LoadResourceString(185).c_str(),
                            style.patientId.c_str(), LoadResourceString(186).c_str(),
                            style.patientName.c_str())),
                      Trunc(90 * u), kBlack, kTextLeft | kTextBottom | kTextSingleLine);
    // The title shares the band with the patient line: one is centred, the other stands at the
    // lower left.
    CTools::Rect_Text(dc, ToQRect(RectI(0, 0, hp, headerBottom)), Q(LoadResourceString(187)),
                      Trunc(180 * u), kBlack, kTextCenter | kTextVCenter | kTextSingleLine);
    DrawComparePanels(dc, RectI(0, 350, hp, vp - 200), state, slotList, style, true);
}
