/*
 * Paints a filled-in scene struct onto a QPainter, without reading the document or a widget. Both
 * scene routines fill the background, build a FrameViewport from the scene's zoom and offset, draw
 * the frame through it and place marks and rectangles with the same zoom and offset, so that these
 * stay on the picture when it is zoomed or scrolled. Colours travel as integers and become QColor
 * through ColorFromRef. Painter state is saved on entry and restored at the end, so clips and pens
 * do not leak to the caller.
 */
#include "kvt/tracking/screen_draw.h"

#include "kvt/tracking/colour_model.h"
#include "kvt/video/frame_viewport.h"
#include "outside/tools_draw.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Red is the low byte and blue the high one, the reverse of Qt's QRgb.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kWhite = 0xFFFFFF;
const QColor kWorkspace(0xAB, 0xAB, 0xAB); // the application-workspace grey

QFont LabelFont() {
    QFont font(QString::fromUtf8(kUiFontFamily));
    // A pixel size does not scale with the DPI; the label boxes below are fixed in pixels, 12 or
    // 13 high.
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold); // weight 600
    return font;
}

// A raised frame: the colour on the outer edge and a darker line inside it.
void Frame3D(QPainter& dc, const QRectF& rc, uint32_t colour) {
    const QColor outer = ColorFromRef(colour);
    dc.save();
    dc.setBrush(Qt::NoBrush);
    dc.setPen(QPen(outer, 1));
    // With whole-number edges the half-pixel inset centres the 1 pixel pen on pixel centres, so
    // the line fills the outermost pixels inside rc. The darker line, inset by 1.5, lies directly
    // against it.
    dc.drawRect(rc.adjusted(0.5, 0.5, -0.5, -0.5));
    dc.setPen(QPen(outer.darker(170), 1));
    dc.drawRect(rc.adjusted(1.5, 1.5, -1.5, -1.5));
    dc.restore();
}

// Sample images side by side from `at`, `scale` times their size, 2 pixels apart.
void DrawSamples(QPainter& dc, QPointF at, double scale, const std::vector<QImage>& samples) {
    for (const QImage& s : samples) {
        if (s.isNull())
            continue;
        const QSizeF size(s.width() * scale, s.height() * scale);
        dc.drawImage(QRectF(at, size), s);
        // A null sample takes no room. Samples 10 pixels wide at scale 3 start at x = 0, 32, 64.
        at.rx() += size.width() + 2;
    }
}

} // namespace

// Slots 2 and 3 share one colour while chaseHorz is set. Any slot outside 0 to 3 gets the colour
// that slot 3 has without chaseHorz.
uint32_t HisSlotColour(int slot, bool chaseHorz) {
    switch (slot) {
    case 0:
        return 0x0000FF;
    case 1:
        return 0x400080;
    case 2:
        return chaseHorz ? 0x800080 : 0x00FF00;
    case 3:
        return chaseHorz ? 0x800080 : 0xFF00FF;
    default:
        return 0xFF00FF;
    }
}

QImage SampleImage(const tagTrackPoint& tp) {
    // The sign tests come first, so a negative size never reaches the unsigned product. A sample
    // 10 wide and 8 high with stride 32 needs 256 bytes.
    if (tp.nWidth <= 0 || tp.nHeight <= 0 || tp.nStride < tp.nWidth * 3 ||
        tp.hImage.size() < static_cast<size_t>(tp.nStride) * tp.nHeight)
        return {};
    QImage image(tp.nWidth, tp.nHeight, QImage::Format_RGB888);
    for (int y = 0; y < tp.nHeight; ++y) {
        // Rows are stored bottom-up: with a height of 8, y = 0 reads row 7. Red and blue change
        // places for RGB888.
        const uint8_t* src = tp.hImage.data() + static_cast<size_t>(tp.nHeight - 1 - y) * tp.nStride;
        uint8_t* dst = image.scanLine(y);
        for (int x = 0; x < tp.nWidth; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return image;
}

void DrawHisPicture(QPainter& dc, const QRect& area, const HisPictureScene& s) {
    dc.save();
    // Filled before the clip is set, because the fill reaches one pixel past the area on the left
    // and right.
    dc.fillRect(area.adjusted(-1, 0, 1, 0), kWorkspace);
    dc.setClipRect(area);
    if (!s.frame.isNull()) {
        const FrameViewport view{s.frame.size(), s.zoom, area.topLeft() + s.offset};
        dc.drawImage(view.DrawRect(), s.frame);
        const QPoint at = view.offset;
        if (s.runMarks) {
            // The run's search windows, clipped to the ellipse inscribed in the area.
            dc.save();
            QPainterPath ellipse;
            ellipse.addEllipse(QRectF(area));
            // Intersecting keeps the area's own clip in force. The inner save and restore drop the
            // ellipse again, so the spots are not cut by it.
            dc.setClipPath(ellipse, Qt::IntersectClip);
            for (size_t i = 0; i < s.runWindows.size(); ++i) {
                const RectI& w = s.runWindows[i];
                if (w.isEmpty())
                    continue;
                Frame3D(dc, view.FrameToScreen(w), i % 2 == 0 ? kRed : kBlue);
            }
            dc.restore();
            for (size_t i = 0; i < s.positions.size() && i < s.runSpots.size(); ++i) {
                const PointI p = s.positions[i];
                if (p.isSet())
                    CTools::Spot(dc, CPointD(p.x, p.y), s.zoom, at, 3, s.runSpots[i], 0);
            }
        } else {
            const QFont font = LabelFont();
            for (size_t i = 0; i < s.positions.size(); ++i) {
                const PointI p = s.positions[i];
                const uint32_t colour = HisSlotColour(static_cast<int>(i), s.chaseHorz);
                CTools::Spot(dc, CPointD(p.x, p.y), s.zoom, at, 3, colour, 0);
                // The label box hangs on the rounded screen position of the mark: x = 100 at zoom
                // 1.5 with the frame at 20 gives 170, so the box runs from 120 to 238.
                const int x = static_cast<int>(std::lround(p.x * s.zoom)) + at.x();
                const int y = static_cast<int>(std::lround(p.y * s.zoom)) + at.y();
                const QString label = i < s.labels.size() ? s.labels[i] : QString();
                CTools::Rect_Text(dc, QRect(QPoint(x - 50, y - 16), QPoint(x + 68, y - 4)), label,
                                  font, colour, kTextCenter | kTextBottom | kTextSingleLine);
            }
        }
        // Starts at the frame's corner with the frame's zoom, so the samples move and scale with
        // the picture.
        DrawSamples(dc, QPointF(at), s.zoom, s.samples);
    }
    dc.restore();
}

void DrawMarkerPreview(QPainter& dc, const QRect& client, const MarkerPreviewScene& s) {
    dc.save();
    dc.fillRect(client, Qt::black);
    dc.setClipRect(client);
    if (!s.frame.isNull()) {
        const FrameViewport view{s.frame.size(), s.zoom, client.topLeft() + s.origin};
        dc.drawImage(view.DrawRect(), s.frame);
        const QFont font = LabelFont();
        const auto toClient = [&](const RectI& r) { return view.FrameToScreen(r); };
        // Slots from `drawn` upwards have no rectangle to show yet.
        for (int i = 0; i < s.drawn && i < static_cast<int>(s.rects.size()); ++i) {
            const RectI& r = s.rects[static_cast<size_t>(i)];
            const bool selected = i == s.selected;
            const uint32_t colour = selected ? kWhite : (i % 2 == 0 ? kRed : kBlue);
            const QRectF rc = toClient(r);
            const QString label = i < static_cast<int>(s.labels.size()) ? s.labels[size_t(i)] : QString();
            // Rounding down keeps the label's box above the frame line when the edge falls between
            // two pixels.
            const int top = static_cast<int>(std::floor(rc.top()));
            CTools::Rect_Text(dc,
                              QRect(QPoint(static_cast<int>(rc.left()) - 50, top - 12),
                                    QPoint(static_cast<int>(rc.right()) + 50, top - 1)),
                              label, font, colour, kTextCenter | kTextBottom | kTextSingleLine);
            Frame3D(dc, rc, colour);
            if (s.samplePurpose && !r.isEmpty()) {
                const QRectF circle = toClient(SampleCircleSquare(r));
                dc.save();
                dc.setRenderHint(QPainter::Antialiasing);
                dc.setBrush(Qt::NoBrush);
                dc.setPen(QPen(ColorFromRef(colour), 1));
                dc.drawEllipse(circle);
                dc.restore();
            }
            if (selected) {
                // Eight handles: the corners just outside the rectangle, the edge centres.
                const double cx = rc.center().x();
                const double cy = rc.center().y();
                // Handle centres lie 3 pixels outside the rectangle, a fixed screen distance at
                // any zoom.
                const QPointF handles[] = {{rc.left() - 3, rc.top() - 3},  {cx, rc.top() - 3},
                                           {rc.right() + 3, rc.top() - 3}, {rc.right() + 3, cy},
                                           {rc.right() + 3, rc.bottom() + 3}, {cx, rc.bottom() + 3},
                                           {rc.left() - 3, rc.bottom() + 3}, {rc.left() - 3, cy}};
                for (const QPointF& h : handles)
                    dc.fillRect(QRectF(h.x() - 2.5, h.y() - 2.5, 5, 5), Qt::white);
            }
        }
    }
    // Outside the frame test and at a fixed scale of 3, so the samples stay in the client corner
    // whatever the zoom or scroll position.
    if (s.samplePurpose)
        DrawSamples(dc, QPointF(client.topLeft()), 3.0, s.samples);
    dc.restore();
}
