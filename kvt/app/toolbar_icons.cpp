/*
 * Draws the toolbar icons and the calibration cursors in code, so no image files are needed.
 * SetToolbarIcons goes through the actions of a bar and asks CommandIcon for each command id; that
 * looks the id up in kPictures and renders the matching drawing function at two sizes. The drawing
 * functions share a 24-unit grid and a few helpers for shapes, lines, arrows and loops. Pen and
 * brush stay set on the painter between helpers, so each drawing step sets what it depends on. The
 * cursors are painted directly in pixels on their own canvas.
 */
#include "kvt/app/toolbar_icons.h"

#include "framework/command.h"
#include "kvt/app/resource_ids.h"
#include "kvt/views/compare_view.h"
#include "kvt/views/cycle_view.h"
#include "kvt/views/graph_view.h"
#include "framework/std_ids.h"

#include <QAction>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QPolygonF>
#include <QToolBar>
#include <QTransform>
#include <QtMath>

#include <array>
#include <cmath>

namespace {

// Pictures are drawn on a 24×24 grid. One-pixel lines lie on half coordinates and two-pixel
// lines on whole ones, so that both stay sharp at 24 and at 48 pixels.
constexpr int kGrid = 24;

// Neutral colours shared by the pictures; the accents below reach a drawing function through its
// table entry.
const QColor kInk(0x30, 0x30, 0x30);
const QColor kPaper(0xFF, 0xFF, 0xFF);
const QColor kShade(0xDC, 0xDC, 0xDC);
// One accent colour per toolbar.
const QColor kBlue(0x23, 0x6B, 0xC8);   // main window and analysis toolbars
const QColor kGreen(0x2E, 0x9A, 0x48);  // playback
const QColor kOrange(0xE0, 0x78, 0x10); // paths
const QColor kTeal(0x0E, 0x8A, 0x9A);   // calibration

// The default round cap extends a line by half its width at both ends. Flat caps end exactly at
// the given point, which the grid-aligned lines rely on.
QPen Stroke(const QColor& color, qreal width, Qt::PenCapStyle cap = Qt::RoundCap) {
    return QPen(color, width, Qt::SolidLine, cap, Qt::RoundJoin);
}

// Fills `path` and outlines it with a one-pixel ink line.
void Shape(QPainter& p, const QPainterPath& path, const QColor& fill) {
    // The outline is centred on the path and so adds half a unit on each side: a rectangle from
    // 7.5 to 16.5 covers 7 to 17.
    p.setPen(Stroke(kInk, 1.0));
    p.setBrush(fill);
    p.drawPath(path);
}

void Shape(QPainter& p, const QPolygonF& outline, const QColor& fill) {
    QPainterPath path;
    path.addPolygon(outline);
    // addPolygon leaves the outline open when the last point differs from the first; closing it
    // draws the missing edge.
    path.closeSubpath();
    Shape(p, path, fill);
}

QPainterPath Rect(qreal x, qreal y, qreal w, qreal h) {
    QPainterPath path;
    path.addRect(x, y, w, h);
    return path;
}

QPainterPath Circle(QPointF centre, qreal radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

void Line(QPainter& p, QPointF a, QPointF b, const QPen& pen) {
    p.setPen(pen);
    p.drawLine(a, b);
}

void Polyline(QPainter& p, const QPolygonF& points, const QPen& pen) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(points);
}

// A filled arrowhead with its tip at `tip`, pointing along `direction`.
void Head(QPainter& p, QPointF tip, QPointF direction, qreal length, const QColor& color) {
    // Scales the direction to length 1, so callers can pass any vector except a zero one, which
    // would divide by zero. With tip (12, 2), direction (0, -1) and length 5 the base is (12, 7)
    // and the corners are (15, 7) and (9, 7).
    const QPointF unit = direction / QLineF(QPointF(), direction).length();
    const QPointF normal(-unit.y(), unit.x());
    const QPointF base = tip - unit * length;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF{tip, base + normal * length * 0.6, base - normal * length * 0.6});
}

// A straight line ending in an arrowhead at `to`.
void Arrow(QPainter& p, QPointF from, QPointF to, qreal width, qreal head, const QColor& color) {
    // The shaft stops 0.8 of a head length before the tip, so its flat end lies inside the head
    // and does not blunt the point. From (19, 2) to (19, 15) with head 5 it ends at y = 11, while
    // the head starts at y = 10. The two points must differ.
    const QPointF unit = (to - from) / QLineF(from, to).length();
    Line(p, from, to - unit * (head * 0.8), Stroke(color, width, Qt::FlatCap));
    Head(p, to, to - from, head, color);
}

// An arc of the ellipse in `bounds` from `start` degrees turning `span` degrees
// (counter-clockwise from 3 o'clock, as QPainter counts), ending in an arrowhead.
void ArcArrow(QPainter& p, const QRectF& bounds, qreal start, qreal span, qreal width, qreal head,
              const QColor& color) {
    const QPointF centre = bounds.center();
    const qreal rx = bounds.width() / 2;
    const qreal ry = bounds.height() / 2;
    const qreal end = qDegreesToRadians(start + span);
    // The sine is negated because angles count counter-clockwise while y grows downwards.
    const QPointF tip = centre + QPointF(rx * std::cos(end), -ry * std::sin(end));
    const qreal turn = span > 0 ? 1 : -1;
    // The tangent of the ellipse at the end angle, reversed for a clockwise arc so that the head
    // points the way the arc runs.
    const QPointF along(-rx * std::sin(end) * turn, -ry * std::cos(end) * turn);
    // Stop the arc under the head so that its end does not show beside the tip.
    const qreal trimmed = span - turn * qRadiansToDegrees(head * 0.7 / ((rx + ry) / 2));
    p.setPen(Stroke(color, width, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // drawArc takes sixteenths of a degree. For bounds of 14 × 16, start -70, span 125 and head
    // 4.5, about 24 degrees are trimmed, so the arc is drawn from -1120 over 1615 units.
    p.drawArc(bounds, qRound(start * 16), qRound(trimmed * 16));
    // The head is pushed half its length past the end point, so it straddles the end of the arc
    // instead of lying wholly on the curve behind it.
    Head(p, tip + along / QLineF(QPointF(), along).length() * (head * 0.5), along, head, color);
}

// One opening and closing loop of the jaw: a drop hanging from `top`, about `width` wide and
// `height` high, its bottom shifted sideways by `lean`.
QPainterPath Loop(QPointF top, qreal width, qreal height, qreal lean) {
    // Two cubic curves, down the right side and back up the left, where the path closes by
    // returning to `top`. The factors are control points, not extents: without lean the curve
    // reaches about 0.44 of the width to the right and 0.5 to the left.
    const QPointF bottom = top + QPointF(lean, height);
    QPainterPath path(top);
    path.cubicTo(top + QPointF(width * 0.4, height * 0.3), bottom + QPointF(width * 0.75, 0),
                 bottom);
    path.cubicTo(bottom - QPointF(width * 0.85, 0), top + QPointF(-width * 0.45, height * 0.35),
                 top);
    return path;
}

void DrawLoop(QPainter& p, const QPainterPath& loop, const QPen& pen) {
    p.setPen(pen);
    // drawPath would otherwise fill the loop with whatever brush the last shape left behind.
    p.setBrush(Qt::NoBrush);
    p.drawPath(loop);
}

// A marked point: accent dot with an ink rim.
void Dot(QPainter& p, QPointF centre, qreal radius, const QColor& accent) {
    Shape(p, Circle(centre, radius), accent);
}

// Plotting axes shared by the two graphs.
void Axes(QPainter& p) {
    Polyline(p, QPolygonF{{3.5, 3}, {3.5, 20.5}, {21, 20.5}}, Stroke(kInk, 1.0, Qt::FlatCap));
}

// --- Main window and analysis toolbars ---------------------------------------------------

void Save(QPainter& p, const QColor& accent) {
    // Painted from back to front: the body first, then the parts that lie on it.
    Shape(p, QPolygonF{{3.5, 3.5}, {17.5, 3.5}, {20.5, 6.5}, {20.5, 20.5}, {3.5, 20.5}}, accent);
    Shape(p, Rect(7.5, 3.5, 9, 6), kShade);
    p.fillRect(QRectF(13, 5, 2, 3), kInk);
    Shape(p, Rect(6.5, 12.5, 11, 8), kPaper);
    p.fillRect(QRectF(8, 15, 8, 1), kShade.darker(130));
    p.fillRect(QRectF(8, 17, 8, 1), kShade.darker(130));
}

void Calibration(QPainter& p, const QColor& accent) {
    Shape(p, Rect(2.5, 12.5, 19, 7), kPaper);
    for (int i = 0; i < 8; ++i) {
        // Eight ticks from x = 4.5 to 18.5, alternately 4 and 2 units long, starting with a long
        // one.
        const qreal x = 4.5 + 2 * i;
        Line(p, {x, 13}, {x, i % 2 == 0 ? 17.0 : 15.0}, Stroke(kInk, 1.0, Qt::FlatCap));
    }
    // The two picked points and the distance between them.
    Line(p, {5.5, 6}, {18.5, 6}, Stroke(accent, 1.0, Qt::FlatCap));
    Line(p, {5.5, 8}, {5.5, 12}, Stroke(accent, 1.0, Qt::FlatCap));
    Line(p, {18.5, 8}, {18.5, 12}, Stroke(accent, 1.0, Qt::FlatCap));
    // The dots come after the lines so that they cover the line ends.
    Dot(p, {5.5, 6}, 2.5, accent);
    Dot(p, {18.5, 6}, 2.5, accent);
}

void PathList(QPainter& p, const QColor& accent) {
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            // Tiles 8 wide at a pitch of 11 span 2.5 to 21.5 with a gap of 3 between them.
            const qreal x = 2.5 + 11 * col;
            const qreal y = 2.5 + 11 * row;
            Shape(p, Rect(x, y, 8, 8), kPaper);
            // The tiles on the main diagonal lean right and the other two left, and the lower row
            // has wider loops, so the four paths look different.
            const qreal lean = col == row ? 0.6 : -0.6;
            DrawLoop(p, Loop({x + 4, y + 1.8}, 4.5 + row, 4.6, lean), Stroke(accent, 1.3));
        }
    }
}

void Velocity(QPainter& p, const QColor& accent) {
    Axes(p);
    QPainterPath curve({5, 19});
    // Both curves have their control points level with the peak at (11.5, 5), so they meet there
    // without a kink.
    curve.cubicTo({8.5, 19}, {8.5, 5}, {11.5, 5});
    curve.cubicTo({14.5, 5}, {15, 15}, {21, 16});
    DrawLoop(p, curve, Stroke(accent, 2.0));
}

void Tracking(QPainter& p, const QColor& accent) {
    p.setPen(Stroke(kInk, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 7, 7);
    const QPen hair = Stroke(kInk, 2.0, Qt::FlatCap);
    Line(p, {12, 2}, {12, 8}, hair);
    Line(p, {12, 16}, {12, 22}, hair);
    Line(p, {2, 12}, {8, 12}, hair);
    Line(p, {16, 12}, {22, 12}, hair);
    Dot(p, {12, 12}, 2.5, accent);
}

void FitWindow(QPainter& p, const QColor& accent) {
    Shape(p, Rect(2.5, 2.5, 19, 19), kPaper);
    // Each arrow runs along a diagonal from near the centre to near a corner: for (1, 1) from (14,
    // 14) to (19.5, 19.5).
    for (const QPointF corner : {QPointF(-1, -1), QPointF(1, -1), QPointF(1, 1), QPointF(-1, 1)})
        Arrow(p, QPointF(12, 12) + corner * 2, QPointF(12, 12) + corner * 7.5, 1.6, 4.5, accent);
}

void Grid(QPainter& p, const QColor& accent) {
    Shape(p, Rect(3.5, 3.5, 18, 18), kPaper);
    const QPen cell = Stroke(accent, 1.0, Qt::FlatCap);
    // The frame runs from 3.5 to 21.5, so lines at 9.5 and 15.5 make three cells of 6 units each
    // way; they start and end just inside the outline.
    for (const qreal at : {9.5, 15.5}) {
        Line(p, {at, 4}, {at, 21}, cell);
        Line(p, {4, at}, {21, at}, cell);
    }
}

void Settings(QPainter& p, const QColor& accent) {
    QPainterPath gear = Circle({12, 12}, 7.5);
    for (int i = 0; i < 8; ++i) {
        QTransform turn;
        // QTransform applies the last call first: the tooth is turned about the origin and then
        // moved to the centre. Swapping the two calls would swing the centre itself around.
        turn.translate(12, 12);
        turn.rotate(45.0 * i);
        // A tooth reaches from 5.5 to 10.5 units from the centre, so it overlaps the disc of
        // radius 7.5 and merges with it into one outline.
        gear = gear.united(turn.map(Rect(-2, -10.5, 4, 5)));
    }
    // Subtracting the hub leaves a real hole, through which the toolbar background shows.
    Shape(p, gear.subtracted(Circle({12, 12}, 3)), accent);
}

void PathGraph(QPainter& p, const QColor& accent) {
    Axes(p);
    const QPolygonF points{{6, 17}, {9.5, 10}, {13, 14}, {16.5, 6}, {20, 9}};
    Polyline(p, points, Stroke(kInk, 1.5));
    // The markers go on top of the finished line.
    for (const QPointF& at : points)
        Dot(p, at, 1.8, accent);
}

void About(QPainter& p, const QColor& accent) {
    Shape(p, Circle({12, 12}, 9.5), accent);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(12, 7.5), 1.7, 1.7);
    p.drawRoundedRect(QRectF(10.5, 10.5, 3, 8), 0.8, 0.8);
}

// --- Playback toolbar ----------------------------------------------------------------------

void StandBy(QPainter& p, const QColor& accent) {
    // The ring starts at 125 degrees and turns 290, ending at 55, which leaves a gap of 70 degrees
    // centred on the top for the accent bar.
    p.setPen(Stroke(kInk, 2.2));
    p.setBrush(Qt::NoBrush);
    // Ring open at the top (angles in sixteenths of a degree, counter-clockwise from 3 o'clock).
    p.drawArc(QRectF(4.5, 5, 15, 15), 125 * 16, 290 * 16);
    Line(p, {12, 3}, {12, 11.5}, Stroke(accent, 2.6));
}

void Play(QPainter& p, const QColor& accent) {
    Shape(p, QPolygonF{{6.5, 4}, {20, 12}, {6.5, 20}}, accent);
}

void Pause(QPainter& p, const QColor& accent) {
    Shape(p, Rect(5.5, 4.5, 5, 15), accent);
    Shape(p, Rect(13.5, 4.5, 5, 15), accent);
}

void Stop(QPainter& p, const QColor& accent) {
    Shape(p, Rect(5.5, 5.5, 13, 13), accent);
}

void Image(QPainter& p, const QColor& accent) {
    Shape(p, Rect(2.5, 4.5, 19, 15), kPaper);
    Shape(p, QPolygonF{{3, 19}, {9, 11}, {13, 16}, {16, 13}, {21, 19}}, accent);
    Dot(p, {16.5, 8.5}, 2, kPaper);
}

void CorrectedPath(QPainter& p, const QColor& accent) {
    DrawLoop(p, Loop({11, 4.5}, 10, 16, 2.5), Stroke(kInk, 1.8));
    Dot(p, {11, 4.5}, 2.5, accent);
}

// --- Paths toolbar -------------------------------------------------------------------------

void AllPaths(QPainter& p, const QColor& accent) {
    DrawLoop(p, Loop({10, 3}, 11, 16, -1.5), Stroke(kInk, 1.4));
    DrawLoop(p, Loop({14, 3.5}, 11, 17, 1.5), Stroke(kInk, 1.4));
    // The accent loop is drawn last so that it lies over the two ink loops.
    DrawLoop(p, Loop({12, 4}, 12, 16, 0), Stroke(accent, 1.8));
}

void Correction(QPainter& p, const QColor& accent) {
    DrawLoop(p, Loop({9, 4}, 10, 15, -2.5), Stroke(kInk, 1.8));
    // A turning arrow beside the path: the path is turned upright.
    ArcArrow(p, QRectF(8, 4, 14, 16), -70, 125, 2.0, 4.5, accent);
}

// --- Calibration toolbar -------------------------------------------------------------------

void Confirm(QPainter& p, const QColor& accent) {
    Polyline(p, QPolygonF{{4.5, 12.5}, {9.5, 17.5}, {19.5, 6.5}}, Stroke(accent, 3.2));
}

// The accent is not used, but the parameter must stay: every entry of the picture table has the
// same function type.
void Cancel(QPainter& p, const QColor&) {
    const QPen pen = Stroke(kInk, 3.0);
    Line(p, {6, 6}, {18, 18}, pen);
    Line(p, {18, 6}, {6, 18}, pen);
}

void MoveImage(QPainter& p, const QColor& accent) {
    const QPen pen = Stroke(kInk, 2.0, Qt::FlatCap);
    // The shafts run from 6 to 18 and the heads are 5 long from tips at 2 and 22, so shaft and
    // head overlap by one unit and show no seam.
    Line(p, {12, 6}, {12, 18}, pen);
    Line(p, {6, 12}, {18, 12}, pen);
    Head(p, {12, 2}, {0, -1}, 5, kInk);
    Head(p, {12, 22}, {0, 1}, 5, kInk);
    Head(p, {2, 12}, {-1, 0}, 5, kInk);
    Head(p, {22, 12}, {1, 0}, 5, kInk);
    Dot(p, {12, 12}, 2.5, accent);
}

void TwoPoints(QPainter& p, const QColor& accent) {
    Line(p, {5.5, 18.5}, {18.5, 5.5}, Stroke(kInk, 2.0));
    Dot(p, {5.5, 18.5}, 3, accent);
    Dot(p, {18.5, 5.5}, 3, accent);
}


// --- Cycle window toolbar --------------------------------------------------------------------

void Printer(QPainter& p, const QColor& accent) {
    // The order gives the depth: the body covers the foot of the upper sheet, and the lower sheet
    // covers the front of the body.
    Shape(p, Rect(6.5, 2.5, 11, 7), kPaper);
    Shape(p, Rect(2.5, 8.5, 19, 9), kShade);
    Shape(p, Rect(6.5, 14.5, 11, 7), kPaper);
    p.fillRect(QRectF(8, 17, 8, 1), kInk);
    p.fillRect(QRectF(8, 19, 6, 1), kInk);
    Dot(p, {18, 11.5}, 1.2, accent);
}

// Draws the box for both the valid and the invalid command; the accent is used for the tick, while
// the cross is in ink.
void TickBox(QPainter& p, bool ticked, const QColor& accent) {
    Shape(p, Rect(3.5, 3.5, 17, 17), kPaper);
    if (ticked)
        Polyline(p, QPolygonF{{7, 12}, {10.5, 16}, {17.5, 7}}, Stroke(accent, 2.5));
    else
        for (const auto& [a, b] : {std::pair{QPointF(7.5, 7.5), QPointF(16.5, 16.5)},
                                   std::pair{QPointF(16.5, 7.5), QPointF(7.5, 16.5)}})
            Line(p, a, b, Stroke(kInk, 2.0));
}

void AllValid(QPainter& p, const QColor& accent) {
    TickBox(p, true, accent);
}

void AllInvalid(QPainter& p, const QColor& accent) {
    TickBox(p, false, accent);
}

void SdMode(QPainter& p, const QColor& accent) {
    DrawLoop(p, Loop({12, 2.5}, 12, 17, 0.5), Stroke(kShade.darker(140), 1.5));
    for (const QPointF c : {QPointF(9.5, 8), QPointF(14, 16)}) {
        const QPen pen = Stroke(accent, 1.5, Qt::FlatCap);
        // Each of the two markers is a cross reaching 4 units sideways and 3 up and down, with end
        // caps on the horizontal line.
        Line(p, c - QPointF(4, 0), c + QPointF(4, 0), pen);
        Line(p, c - QPointF(0, 3), c + QPointF(0, 3), pen);
        Line(p, c + QPointF(-4, -1.5), c + QPointF(-4, 1.5), pen);
        Line(p, c + QPointF(4, -1.5), c + QPointF(4, 1.5), pen);
    }
}

void ShowSelected(QPainter& p, const QColor&) {
    // Uses a fixed colour of its own, so changing the accent in the table has no effect on this
    // picture.
    DrawLoop(p, Loop({12, 2.5}, 13, 18, 0.5), Stroke(QColor(0xE0, 0xB0, 0x00), 2.5));
}

void ShowValid(QPainter& p, const QColor&) {
    // Both loops have this fixed green instead of the accent from the table.
    const QColor green(0x00, 0x96, 0x00);
    DrawLoop(p, Loop({10, 2.5}, 11, 17, -1), Stroke(green, 1.5));
    DrawLoop(p, Loop({14, 3.5}, 11, 17, 1), Stroke(green, 1.5));
}

void ShowMean(QPainter& p, const QColor&) {
    DrawLoop(p, Loop({12, 2.5}, 13, 18, 0), Stroke(QColor(0xE0, 0x20, 0x20), 2.5));
}

void ShowPoints(QPainter& p, const QColor& accent) {
    const QPolygonF path{{4, 4}, {9, 9}, {7, 15}, {12, 20}, {18, 14}, {20, 6}};
    Polyline(p, path, Stroke(kShade.darker(150), 1.5));
    for (const QPointF& point : path)
        Dot(p, point, 1.8, accent);
}

void PrintPreview(QPainter& p, const QColor& accent) {
    Shape(p, QPolygonF{{3.5, 2.5}, {13.5, 2.5}, {17.5, 6.5}, {17.5, 21.5}, {3.5, 21.5}}, kPaper);
    p.setPen(Stroke(kInk, 1.5));
    p.setBrush(kShade);
    p.drawEllipse(QPointF(13, 13), 4.5, 4.5);
    // The handle starts on the rim of the lens: 13 + 4.5 × 0.707 is about 16.2 in both directions.
    Line(p, {16.2, 16.2}, {21, 21}, Stroke(accent, 3.0));
}

// --- Comparison window toolbar -------------------------------------------------------------

// Panels of the comparison window, each with a small path.
void Panels(QPainter& p, int rows, const QColor& accent) {
    // A single row gets panels 15 high, from 4.5 to 19.5. Two rows get panels 8.5 high starting at
    // 2.5 and 12.5, a pitch of 10.
    const qreal h = rows == 1 ? 15 : 8.5;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < 2; ++col) {
            const qreal x = 2.5 + 10 * col;
            const qreal y = (rows == 1 ? 4.5 : 2.5) + 10 * row;
            Shape(p, Rect(x, y, 9, h), kPaper);
            DrawLoop(p, Loop({x + 4.5, y + 1.5}, h - 3, 4, col == 0 ? 0.5 : -0.5),
                     Stroke(accent, 1.2));
        }
    }
}

void TwoPanels(QPainter& p, const QColor& accent) {
    Panels(p, 1, accent);
}

void FourPanels(QPainter& p, const QColor& accent) {
    Panels(p, 2, accent);
}

void InsertData(QPainter& p, const QColor& accent) {
    Shape(p, Rect(2.5, 6.5, 13, 15), kPaper);
    p.fillRect(QRectF(5, 10, 8, 1), kShade.darker(130));
    p.fillRect(QRectF(5, 13, 8, 1), kShade.darker(130));
    p.fillRect(QRectF(5, 16, 6, 1), kShade.darker(130));
    // An arrow into the panel.
    Arrow(p, {19, 2}, {19, 15}, 2.0, 5, accent);
}

void ClearPanel(QPainter& p, const QColor& accent) {
    Shape(p, Rect(3.5, 3.5, 17, 17), kPaper);
    DrawLoop(p, Loop({10, 5.5}, 12, 6, 0.5), Stroke(kShade.darker(140), 1.5));
    const QPen cross = Stroke(accent, 2.5);
    Line(p, {13, 13}, {20, 20}, cross);
    Line(p, {20, 13}, {13, 20}, cross);
}

// Ties a command id to its drawing function and accent; the accent is a pointer to one of the
// colours above, which live as long as the program.
struct Picture {
    int id;
    void (*draw)(QPainter&, const QColor&);
    const QColor* accent;
};

// The order does not matter for the lookup, but if an id appeared twice the first entry would win.
// A command without an entry gets an empty icon, so a new toolbar button needs a line here.
const std::array kPictures{
    Picture{kvtid::kCmdSettings, Settings, &kBlue},
    Picture{kvtid::kCmdSave, Save, &kBlue},
    Picture{kvtid::kCmdPathList, PathList, &kBlue},
    Picture{kvtid::kCmdVelocity, Velocity, &kBlue},
    Picture{kvtid::kCmdPathGraph, PathGraph, &kBlue},
    Picture{kvtid::kCmdTracking, Tracking, &kBlue},
    Picture{kvtid::kCmdAbout, About, &kBlue},
    Picture{kvtid::kCmdCalibration, Calibration, &kBlue},
    Picture{kvtid::kCmdFitWindow, FitWindow, &kBlue},
    Picture{kvtid::kCmdGrid, Grid, &kBlue},
    Picture{kvtid::kCmdStandBy, StandBy, &kGreen},
    Picture{kvtid::kCmdPlay, Play, &kGreen},
    Picture{kvtid::kCmdPause, Pause, &kGreen},
    Picture{kvtid::kCmdStop, Stop, &kGreen},
    Picture{kvtid::kCmdImage, Image, &kGreen},
    Picture{kvtid::kCmdCorrectedPath, CorrectedPath, &kGreen},
    Picture{kvtid::kCmdAllPaths, AllPaths, &kOrange},
    Picture{kvtid::kCmdCorrection, Correction, &kOrange},
    Picture{kvtid::kCmdCalibOk, Confirm, &kTeal},
    Picture{kvtid::kCmdCalibCancel, Cancel, &kTeal},
    Picture{kvtid::kCmdMoveImage, MoveImage, &kTeal},
    Picture{kvtid::kCmdTwoPoints, TwoPoints, &kTeal},
    Picture{cycleid::kCmdPrint, Printer, &kBlue},
    Picture{fw::kIdFilePrintPreview, PrintPreview, &kBlue},
    Picture{cycleid::kCmdAllValid, AllValid, &kGreen},
    Picture{cycleid::kCmdAllInvalid, AllInvalid, &kGreen},
    Picture{cycleid::kCmdSdMode, SdMode, &kOrange},
    Picture{cycleid::kCmdShowSelected, ShowSelected, &kOrange},
    Picture{cycleid::kCmdShowValid, ShowValid, &kOrange},
    Picture{cycleid::kCmdShowMean, ShowMean, &kOrange},
    Picture{graphid::kCmdShowPoints, ShowPoints, &kOrange},
    Picture{compareid::kCmdTwoPanels, TwoPanels, &kBlue},
    Picture{compareid::kCmdFourPanels, FourPanels, &kBlue},
    Picture{compareid::kCmdInsertData, InsertData, &kGreen},
    Picture{compareid::kCmdClear, ClearPanel, &kOrange},
};

QPixmap Render(const Picture& picture, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before anything is drawn.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit grid to the pixel size; at 48 the factor is 2, and the picture is redrawn
    // at that size instead of being enlarged from pixels.
    p.scale(qreal(size) / kGrid, qreal(size) / kGrid);
    picture.draw(p, *picture.accent);
    // Painting must be finished before the image is converted.
    p.end();
    return QPixmap::fromImage(image);
}

// --- Cursors -------------------------------------------------------------------------------

constexpr int kCursorSize = 32;

// Cleared to transparent for the same reason as the icon image; what is not painted stays
// see-through.
QImage CursorCanvas() {
    QImage image(kCursorSize, kCursorSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Crosshair on pixel (15, 15), its centre left open so that the picked point stays visible.
QCursor PickPointCursor() {
    QImage image = CursorCanvas();
    QPainter p(&image);
    constexpr int kCentre = 15;
    constexpr int kGap = 3;
    constexpr int kArm = 13;
    // Paints the four arms, each grown by `widen` pixels on every side. With 0 the upper arm
    // covers rows 2 to 11 and the lower one rows 19 to 28, which leaves three free pixels on
    // either side of the centre; with 1 they cover rows 1 to 12 and 18 to 29.
    const auto arms = [&](int widen, const QColor& color) {
        const int inner = kGap + 1 - widen;
        const int len = kArm - kGap + 2 * widen;
        const int across = kCentre - widen;
        const int thick = 1 + 2 * widen;
        p.fillRect(across, kCentre - inner - len + 1, thick, len, color); // up
        p.fillRect(across, kCentre + inner, thick, len, color);           // down
        p.fillRect(kCentre - inner - len + 1, across, len, thick, color); // left
        p.fillRect(kCentre + inner, across, len, thick, color);           // right
    };
    // The wider white arms go first and leave a rim around the black ones, so the cross can be
    // seen on dark and bright images.
    arms(1, Qt::white);
    arms(0, Qt::black);
    p.end();
    // The hot spot is the open centre, so the click lands on the pixel the user sees between the
    // arms.
    return QCursor(QPixmap::fromImage(image), kCentre, kCentre);
}

// A rounded stroke from `a` to `b`: one finger or the thumb.
QPainterPath Digit(QPointF a, QPointF b, qreal width) {
    QPainterPath line(a);
    line.lineTo(b);
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    // Returns the outline of the stroke as an area, which can be united with the palm; a bare line
    // could not be.
    return stroker.createStroke(line);
}

// Hand seen from the back, fingers up; `closed` curls the fingers and tucks in the thumb.
QCursor HandCursor(bool closed) {
    QPainterPath hand;
    // Both palms end at y = 26.5; the closed one starts higher, at 12.5 instead of 14.
    hand.addRoundedRect(QRectF(9.5, closed ? 12.5 : 14, 14, closed ? 14 : 12.5), 4, 4);
    // With a pitch of 3.6 and strokes 3 wide, 0.6 units stay free between neighbouring curled
    // fingers.
    constexpr std::array<qreal, 4> kFingerX{11.2, 14.8, 18.4, 22.0};
    std::array<QPainterPath, 4> fingers;
    if (closed) {
        for (size_t i = 0; i < kFingerX.size(); ++i)
            fingers[i] = Digit({kFingerX[i], 15}, {kFingerX[i], 10.5}, 3.0);
        hand = hand.united(Digit({10, 22}, {7.5, 17}, 3.4));
    } else {
        constexpr std::array<QPointF, 4> kTips{QPointF(10.6, 6.5), QPointF(14.8, 4.5),
                                               QPointF(18.8, 5.5), QPointF(22.8, 8.5)};
        // The fingers start at y = 17, inside the palm, and fan out towards tips of different
        // heights.
        for (size_t i = 0; i < kFingerX.size(); ++i)
            fingers[i] = Digit({kFingerX[i], 17}, kTips[i], 3.0);
        hand = hand.united(Digit({11, 22.5}, {5, 15}, 3.4));
    }
    // Each finger joins the palm but not its neighbours, so the outline shows them apart.
    for (const QPainterPath& finger : fingers)
        hand = hand.united(finger);

    QImage image = CursorCanvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The first pass leaves a white border around the black outline of the second, so the hand
    // stands out on any background. The white brush stays set for both passes.
    p.setPen(QPen(Qt::white, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    p.setPen(QPen(Qt::black, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(hand);
    p.end();
    // The hot spot lies in the palm and moves up by one pixel for the closed hand.
    return QCursor(QPixmap::fromImage(image), 16, closed ? 19 : 20);
}

} // namespace

// Renders anew on each call and caches nothing; an id without a picture gives a null icon.
QIcon CommandIcon(int id) {
    for (const Picture& picture : kPictures) {
        if (picture.id != id)
            continue;
        QIcon icon;
        // The second pixmap, at double size, lets QIcon serve high-density screens without
        // enlarging the small one.
        icon.addPixmap(Render(picture, kGrid));
        icon.addPixmap(Render(picture, 2 * kGrid));
        return icon;
    }
    return QIcon();
}

// An id outside the three calibration cursors gives the ordinary arrow.
QCursor CalibrationCursor(int id) {
    switch (id) {
    case kCursorPickPoint:
        return PickPointCursor();
    case kCursorHandOpen:
        return HandCursor(false);
    case kCursorHandClosed:
        return HandCursor(true);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

// Works on the actions the bar holds at the time of the call, so it has to run after the bar is
// filled. A null bar is ignored.
void SetToolbarIcons(QToolBar* bar) {
    if (!bar)
        return;
    bar->setIconSize(QSize(24, 24));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (QAction* action : bar->actions()) {
        // An action with command id 0 is skipped and keeps its icon. An id that has no picture
        // replaces the action's icon with an empty one.
        if (const int id = fw::CommandIdOf(action))
            action->setIcon(CommandIcon(id));
    }
}
