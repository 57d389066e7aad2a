/*
 * Reduces track records to a lower-jaw path with the upper jaw's own movement taken out, then
 * paints that path over a grid in a window or on a printed page. ComputeMGraph runs first, and its
 * MGraphData is what the drawing functions get of the track. The screen and page functions each
 * derive a scale from the data's bounds and hand it to DrawMGraph, which hangs the path from its
 * topmost point. The margins they reserve and the offsets DrawMGraph applies for screen and paper
 * must therefore stay in step.
 */
#include "kvt/views/graph_draw.h"

#include "kvt/appcore/qt_strings.h"
#include "kvt/appcore/strings.h"
#include "outside/tool.h"
#include "outside/tools_draw.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The right and bottom passed in are exclusive while QRect's corner points are inclusive, hence
// the minus one: 200 to 400 covers pixels 200 to 399.
QRect ToQRect(int l, int t, int r, int b) {
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

// The span's share of the scale; no share at all (infinite) when the points do not spread.
double Ratio(double room, double span) {
    // Infinity loses in std::min, so a purely vertical path is still fitted by its height.
    return span > 0 ? room / span : std::numeric_limits<double>::infinity();
}

// min(a, b) that stays usable: 1 when neither span spreads.
double ScaleOf(double a, double b) {
    // Zero or less comes from an area no larger than its margins; it also falls back to 1, so the
    // path is neither collapsed nor mirrored.
    const double s = std::min(a, b);
    return std::isfinite(s) && s > 0 ? s : 1.0;
}

// The font of string 191 at `points`.
QFont GraphFont(double points) {
    QFont font(QString::fromUtf8(kUiFontFamily));
    font.setPointSizeF(points);
    return font;
}

} // namespace

// Three passes run over the records: the upper-jaw reference, then the bounds and topmost
// corrected point, then the path. The reference must be complete before any point is corrected.
// Without a usable frame the bounds stay at -1 and the path stays empty.
MGraphData ComputeMGraph(const std::vector<CTrackObject>& track, int startFrame, int endFrame) {
    MGraphData d;
    const int records = static_cast<int>(track.size());
    const int first = std::max(startFrame, 0);
    // endFrame is inclusive, so the bound is one past it, cut to the records that exist.
    const int bound = std::min(endFrame + 1, records);
    for (int i = first; i < bound; ++i) {
        const PointI u = track[size_t(i)].m_ptUpper;
        if (u.x == -1 || u.y == -1)
            continue;
        // The strict comparison keeps the earliest frame when several share the smallest y. An x
        // of -1 means no reference has been taken yet.
        if (d.m_ptUpperRef.x == -1 || u.y < d.m_ptUpperRef.y)
            d.m_ptUpperRef = u;
    }
    const auto corrected = [&](int i, PointI& out) {
        const CTrackObject& r = track[size_t(i)];
        const PointI lower = r.m_ptLower[0];
        const PointI upper = r.m_ptUpper;
        if (lower.x == -1 || lower.y == -1 || upper.x == -1 || upper.y == -1)
            return false;
        // The lower marker is shifted back by as much as the upper one has strayed from the
        // reference. With reference (100, 50), upper (103, 54) and lower (210, 300) the result is
        // (207, 296).
        out = PointI(lower.x + d.m_ptUpperRef.x - upper.x, lower.y + d.m_ptUpperRef.y - upper.y);
        return true;
    };
    bool any = false;
    for (int i = first; i < bound; ++i) {
        PointI c;
        if (!corrected(i, c))
            continue;
        if (!any) {
            // The first usable point seeds the bounds, since the -1 defaults would win every
            // minimum. right and bottom hold the largest coordinates themselves, so a single point
            // spans 0.
            d.m_rcBounds = RectI(c.x, c.y, c.x, c.y);
            d.m_ptTop = c;
            any = true;
            continue;
        }
        d.m_rcBounds.left = std::min(d.m_rcBounds.left, c.x);
        d.m_rcBounds.top = std::min(d.m_rcBounds.top, c.y);
        d.m_rcBounds.right = std::max(d.m_rcBounds.right, c.x);
        d.m_rcBounds.bottom = std::max(d.m_rcBounds.bottom, c.y);
        if (c.y < d.m_ptTop.y)
            d.m_ptTop = c;
    }
    // The line leaves out the last two frames of the range; they still bound the graph.
    const int pathBound = std::min(endFrame - 1, records);
    // With endFrame 99 and 100 records the path stops at frame 97. With 60 records it runs to
    // frame 59, because the cut counts from endFrame and not from the last record. Skipped frames
    // leave no gap; the points around them are joined.
    for (int i = first; i < pathBound; ++i) {
        PointI c;
        if (corrected(i, c))
            d.path.push_back(c);
    }
    return d;
}

void DrawMGraph(QPainter& dc, const RectI& rect, double s, const MGraphData& data,
                const MGraphStyle& style, const DrawTarget& target) {
    // The topmost point lands at (cx, gy), and the rest of the path is placed relative to it.
    const int cx = static_cast<int>(rect.left + (rect.right - rect.left) * 0.5);
    const int gy = rect.top + (target.printing ? 200 : 50);
    GridPens pens;
    if (target.printing) {
        pens.thin = 2;
        pens.thick = 10;
        pens.fifth = 8;
        pens.textHeight = 80;
        pens.bandTop = rect.top;
        pens.bandBottom = rect.top + 80;
        pens.textColour = 0x000000;
    } else {
        pens.thin = 1;
        pens.thick = 2;
        pens.fifth = style.colours.gridUnit != 0 ? 1 : 2;
        pens.textHeight = 12;
        pens.bandTop = 2;
        pens.bandBottom = 12;
        pens.textColour = style.colours.text;
    }
    DrawGridWithPens(dc, rect, cx, gy, s, style.pixelsPerMM, false, style.colours, pens);

    // Without a path the grid is still drawn.
    if (data.path.empty())
        return;
    QPolygonF points;
    points.reserve(static_cast<int>(data.path.size()));
    for (const PointI& c : data.path)
        points << QPointF(static_cast<int>(s * (c.x - data.m_ptTop.x) + cx),
                          static_cast<int>(s * (c.y - data.m_ptTop.y) + gy));
    if (style.showPoints) {
        // Black on paper; on screen whichever of black and white stands out from the
        // background the settings chose.
        const ColorRef bg = style.colours.background;
        // Red sits in the low byte. Pure red gives 299 * 255 / 1000 = 76 and a white dot, pure
        // green gives 149 and a black one.
        const int luma = (299 * static_cast<int>(bg & 0xFF) +
                          587 * static_cast<int>((bg >> 8) & 0xFF) +
                          114 * static_cast<int>((bg >> 16) & 0xFF)) /
                         1000;
        const ColorRef dot = target.printing || luma >= 128 ? 0x000000 : 0xFFFFFF;
        for (const QPointF& p : points)
            CTools::Spot(dc, CPointD(p.x(), p.y()), 1.0, QPoint(), target.printing ? 10 : 2, dot,
                         0);
    }
    // The line goes over the dots. Saving the painter keeps the antialiasing and pen from leaking
    // into later drawing.
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing);
    dc.setPen(QPen(ColorFromRef(style.colours.cycleOpen), target.printing ? 10.0 : 1.0,
                   Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    dc.setBrush(Qt::NoBrush);
    dc.drawPolyline(points);
    dc.restore();
}

double DrawMGraphScreen(QPainter& dc, const RectI& client, const MGraphData& data,
                        const MGraphStyle& style) {
    dc.fillRect(ToQRect(client.left, client.top, client.right, client.bottom),
                ColorFromRef(style.colours.background));
    const RectI& b = data.m_rcBounds;
    // The 100 is the 50 above the topmost point and as much below the lowest. The width counts
    // twice because the topmost point is centred and the path may lie wholly to one side of it. A
    // 600 by 500 client with a path 100 wide and 200 high gives min(400 / 200, 500 / 200) = 2, so
    // the lowest point is at y 450.
    const double s = ScaleOf(Ratio(client.height() - 100, b.bottom - b.top),
                             Ratio(client.width() - 100, 2.0 * (b.right - b.left)));
    DrawMGraph(dc, client, s, data, style, DrawTarget{});
    return s;
}

void DrawMGraphPage(QPainter& dc, int hp, int vp, const MGraphData& data, const MGraphStyle& style,
                    const CyclePageHeader& header) {
    const int right = hp - 200;
    // Fonts are given in points; on the printer they scale with its resolution. The title
    // names the plane, the header line the patient and the analysis (date and comment).
    CTools::Rect_Text(dc, ToQRect(200, 200, right, 400),
                      QString::fromStdString(PlaneName(header.direction)) + QLatin1Char(' ') +
                          Res(157),
                      GraphFont(14), 0x000000, kTextCenter | kTextVCenter | kTextSingleLine);
    // No age without a birth date or a shooting date (a file outside a patient's folder).
    int years = 0;
    int months = 0;
    const bool hasAge = CaclAge(header.birthDate, header.date, &years, &months);
    const QString age = hasAge ? QString::asprintf(" (%s: %dy%dm)", LoadResourceString(189).c_str(),
                                                   years, months)
                               : QString();
    // The format widths are minimums, so a long ID or name pushes the rest along and is not cut.
    // The strings behind the c_str() calls may be temporaries, which last until this statement
    // ends.
    QString line = QString::asprintf("ID: %-20s %s: %-30s\t%s: %s",
                                     header.patientId.c_str(), LoadResourceString(235).c_str(),
                                     header.patientName.c_str(), LoadResourceString(188).c_str(),
                                     MakeDate(header.date).c_str()) +
                   age;
    if (!header.comment.empty())
        line += QStringLiteral("    ") + QString::fromStdString(LoadResourceString(195)) +
                QStringLiteral(": ") + QString::fromStdString(header.comment);
    CTools::Rect_Text(dc, ToQRect(200, 400, right, 600), line, GraphFont(10), 0x000000,
                      kTextLeft | kTextVCenter | kTextSingleLine);

    // The graph over the rest of the printable area, the path fitted with the same margins.
    const RectI graph(200, 600, right, std::max(800, vp - 200));
    const RectI& b = data.m_rcBounds;
    // The 400 is twice the 200 that DrawMGraph leaves above the path on paper. On a very short
    // page the graph is still 200 high, the room turns negative and the scale becomes 1.
    const double s = ScaleOf(Ratio(graph.height() - 400, b.bottom - b.top),
                             Ratio(graph.width() - 400, 2.0 * (b.right - b.left)));
    DrawMGraph(dc, graph, s, data, style, DrawTarget{true, 1.0});
    // Outlines one pixel apart merge into a solid border, drawn last so that it covers the edge of
    // the grid.
    dc.save();
    dc.setPen(QPen(Qt::black, 1));
    dc.setBrush(Qt::NoBrush);
    // Three frames just outside the graph, five from its edge inwards.
    for (int k = -3; k <= 4; ++k)
        dc.drawRect(QRect(QPoint(graph.left + k, graph.top + k),
                          QPoint(graph.right - 1 - k, graph.bottom - 1 - k)));
    dc.restore();
}
