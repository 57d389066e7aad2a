/*
 * Paints the movie view from a MovieScene. DrawMovieScene sends calibration to its own routine and
 * otherwise takes one scale and offset from FrameLayout, which the image, grid and marker helpers
 * share so that they line up. Layers go from back to front: frame image, grid, paths, current
 * markers. In the corrected displays each point is shifted by how far its frame's upper point lies
 * from a common reference. Nothing is kept between calls; what is drawn follows from the scene and
 * rectangle passed in.
 */
#include "kvt/video/movie_draw.h"

#include "kvt/appcore/strings.h"
#include "kvt/video/frame_source.h"
#include "outside/tools_draw.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace movieview;

namespace {

// Frames whose side points are drawn with the lower-jaw markers.
constexpr int kFourSlots = 4;

// Unset points are dropped here, so callers can pass record fields and results of Corrected()
// unchecked.
void SpotAt(QPainter& dc, const MovieLayout& layout, PointI p, uint32_t colour) {
    if (!p.isSet())
        return;
    CTools::Spot(dc, CPointD(p.x, p.y), layout.scale, layout.offset, kSpotSize, colour, 0);
}

// p − (upper − reference), per axis; unset when p, the frame's upper point or the
// reference is unset.
PointI Corrected(PointI p, PointI upper, PointI reference) {
    if (!p.isSet() || !upper.isSet() || !reference.isSet())
        return {-1, -1};
    // With p (100, 200), upper (50, 60) and reference (48, 55) the head has moved by (2, 5), and
    // the result is (98, 195).
    return {p.x - (upper.x - reference.x), p.y - (upper.y - reference.y)};
}

// Draws the lower-jaw point and, with four slots, the side points of `rec`, corrected when
// `correct` is set.
void SpotLowerAndSides(QPainter& dc, const MovieLayout& layout, const CTrackObject& rec,
                       const MovieScene& s, bool correct, uint32_t colour) {
    auto put = [&](PointI p) {
        SpotAt(dc, layout, correct ? Corrected(p, rec.m_ptUpper, s.reference) : p, colour);
    };
    put(rec.m_ptLower[0]);
    if (s.slotCount == kFourSlots) {
        put(rec.m_ptUpperRight);
        put(rec.m_ptUpperLeft);
    }
}

void DrawGrid(QPainter& dc, const QRect& area, const MovieScene& s, double scale) {
    if (area.isEmpty() || !s.grid || s.pixelsPerMM == 0)
        return;
    // Grid lines lie 10 mm apart: 4 pixels per mm at scale 0.5 give 20 screen pixels.
    const double step = s.pixelsPerMM * 10.0 * scale;
    // A grid finer than a pixel (or a nonsensical calibration) shows nothing useful.
    if (!std::isfinite(step) || std::abs(step) < 2.0)
        return;
    // At least 2 from here on, so each step of i moves the line and the open-ended loops below do
    // reach the edge of the area.
    const double spacing = std::abs(step);
    const int cx = area.left() + area.width() / 2;
    const int cy = area.top() + area.height() / 2;
    for (int dir : {1, -1}) {
        for (int i = 0;; ++i) {
            // Rounding the product instead of adding a rounded step keeps the error under a pixel:
            // a spacing of 20.4 gives 20, 41, 61, not 20, 40, 60.
            const int x = cx + dir * static_cast<int>(std::lround(i * spacing));
            if (x < area.left() || x > area.right())
                break;
            CTools::Draw_Line(dc, x, area.top(), x, area.bottom(), i == 0 ? 2 : 1, kGridColour, 0,
                              0);
        }
        for (int i = 0;; ++i) {
            const int y = cy + dir * static_cast<int>(std::lround(i * spacing));
            if (y < area.top() || y > area.bottom())
                break;
            CTools::Draw_Line(dc, area.left(), y, area.right(), y, i == 0 ? 2 : 1, kGridColour, 0,
                              0);
        }
    }

    // The 10 mm scale bar: two lines with a filled triangle at each end and its label.
    const int len = static_cast<int>(std::lround(spacing));
    // One below QRect::bottom(), which is top + height - 1; the bar's distances are counted from
    // here.
    const int bottom = area.top() + area.height();
    for (int up : {10, 9})
        CTools::Draw_Line(dc, cx, bottom - up, cx + len, bottom - up, 1, kScaleColour, 0, 0);
    const int ly = bottom - 10;
    dc.save();
    dc.setPen(Qt::NoPen);
    dc.setBrush(ColorFromRef(kScaleColour));
    dc.drawPolygon(QPolygon({QPoint(cx, ly), QPoint(cx + 5, ly - 5), QPoint(cx + 5, ly + 5)}));
    dc.drawPolygon(QPolygon(
        {QPoint(cx + len, ly), QPoint(cx + len - 5, ly - 5), QPoint(cx + len - 5, ly + 5)}));
    dc.restore();
    CTools::Rect_Text(dc, QRect(cx, bottom - 30, 50, 20), QStringLiteral("10 mm"), s.font,
                      kScaleColour, kTextLeft | kTextVCenter | kTextSingleLine);
}

void DrawAllPaths(QPainter& dc, const MovieLayout& layout, const MovieScene& s) {
    // Correction moves every upper point onto the reference, so that point is drawn once instead
    // of once per record.
    if (s.mode == kAllCorrected) {
        SpotAt(dc, layout, s.reference, kUpperColour);
        for (const CTrackObject& rec : s.track) {
            if (rec.m_ptUpper.isSet())
                SpotLowerAndSides(dc, layout, rec, s, true, kLowerColour);
        }
        return;
    }
    for (const CTrackObject& rec : s.track) {
        SpotAt(dc, layout, rec.m_ptUpper, kUpperColour);
        SpotLowerAndSides(dc, layout, rec, s, false, kLowerColour);
    }
}

// The paths of the frames before the current one (path displays 1 and 2).
void DrawPathSoFar(QPainter& dc, const MovieLayout& layout, const MovieScene& s) {
    const bool correct = s.pathDisplay == kPathCorrected;
    if (correct)
        SpotAt(dc, layout, s.reference, kUpperPathColour);
    // The current frame itself is left out, and the track length caps the loop: frame 10 with 8
    // records draws records 0 to 7. A negative frame draws none.
    const int end = std::min<int>(s.currentFrame, static_cast<int>(s.track.size()));
    for (int i = 0; i < end; ++i) {
        const CTrackObject& rec = s.track[static_cast<size_t>(i)];
        if (!correct)
            SpotAt(dc, layout, rec.m_ptUpper, kUpperPathColour);
        SpotLowerAndSides(dc, layout, rec, s, correct, kLowerPathColour);
    }
}

// The markers of the current frame (corrected with path display 2).
void DrawCurrentMarkers(QPainter& dc, const MovieLayout& layout, const MovieScene& s) {
    if (s.currentFrame < 0 || s.currentFrame >= static_cast<int>(s.track.size()))
        return;
    const CTrackObject& rec = s.track[static_cast<size_t>(s.currentFrame)];
    // When corrected, the upper marker lands on the reference itself, and a frame without an upper
    // point shows no markers.
    const bool correct = s.pathDisplay == kPathCorrected;
    auto put = [&](PointI p, uint32_t colour) {
        SpotAt(dc, layout, correct ? Corrected(p, rec.m_ptUpper, s.reference) : p, colour);
    };
    put(rec.m_ptUpper, kUpperColour);
    put(rec.m_ptLower[0], kLowerColour);
    // Four slots mean one lower point plus both side points; pointUsed and chaseHorz are not
    // consulted.
    if (s.slotCount == kFourSlots) {
        put(rec.m_ptUpperRight, kLowerColour);
        put(rec.m_ptUpperLeft, kLowerColour);
        return;
    }
    if (s.chaseHorz) {
        put(rec.m_ptUpperRight, kLowerColour);
        put(rec.m_ptUpperLeft, kLowerColour);
    }
    // The clamp keeps k inside m_ptLower whatever pointUsed holds. Slot 0 is already drawn, so a
    // value of 0 or 1 adds nothing.
    const int lowers = std::clamp(s.pointUsed, 1, CTrackObject::kLowerCount);
    for (int k = 1; k < lowers; ++k)
        put(rec.m_ptLower[static_cast<size_t>(k)], kLowerColour);
}

// `frame` (24-bit, blue-green-red bytes) resized to `size` by nearest neighbour, as RGB32.
QImage ScaleNearest(const QImage& frame, const QSize& size) {
    QImage out(size, QImage::Format_RGB32);
    const int sw = frame.width();
    const int sh = frame.height();
    std::vector<int> column(static_cast<size_t>(size.width()));
    // Byte offsets of the source columns, worked out once and reused for each row. Shrinking 640
    // columns to 320 maps x = 100 to column 200, byte 600. The division rounds down, so the index
    // stays below the source width; the 64-bit product cannot overflow.
    for (int x = 0; x < size.width(); ++x)
        column[static_cast<size_t>(x)] = static_cast<int>(int64_t{x} * sw / size.width()) * 3;
    for (int y = 0; y < size.height(); ++y) {
        const uchar* src = frame.constScanLine(static_cast<int>(int64_t{y} * sh / size.height()));
        auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const uchar* p = src + column[static_cast<size_t>(x)];
            dst[x] = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        }
    }
    return out;
}

void DrawCalibration(QPainter& dc, const QRect& client, const MovieScene& s) {
    dc.fillRect(client, Qt::black);
    if (s.frame.isNull())
        return;
    const MovieLayout layout = CalibrationLayout(client.size(), s.FrameSize(), s.zoom, s.calibFit);
    // The layout is relative to the client's corner but the painter is not, so the corner is taken
    // off the scroll and thereby added to the offset: offset 0, scroll 30 and a client left of 10
    // put the frame at -20.
    const FrameViewport view = layout.Viewport(s.FrameSize(), s.scroll - client.topLeft());
    dc.save();
    dc.setClipRect(client);
    dc.drawImage(QRect(view.offset, layout.size), s.frame);
    if (s.calib1.isSet() && s.calib2.isSet()) {
        dc.setPen(QPen(ColorFromRef(kUpperColour), 2));
        dc.drawLine(view.FrameToScreen(s.calib1), view.FrameToScreen(s.calib2));
    }
    dc.restore();
}

} // namespace

MovieLayout FrameLayout(const QRect& picture, QSize frameSize, bool fit) {
    MovieLayout layout;
    // Without a frame size the default layout is returned: scale 1, offset (0, 0) and an empty
    // size.
    if (frameSize.isEmpty())
        return layout;
    if (fit && !picture.isEmpty())
        layout.scale = FrameViewport::FitScale(picture.size(), frameSize);
    layout.size = QSize(static_cast<int>(frameSize.width() * layout.scale),
                        static_cast<int>(frameSize.height() * layout.scale));
    // A 1600 x 800 frame fitted into 800 x 600 gets scale 0.5, size 800 x 400 and a top margin of
    // 100. At 1:1 a larger frame gets a negative offset, which keeps its centre in the middle.
    layout.offset = QPoint(picture.left() + (picture.width() - layout.size.width()) / 2,
                           picture.top() + (picture.height() - layout.size.height()) / 2);
    return layout;
}

double FitZoom(const QSize& client, QSize frameSize) {
    return FrameViewport::FitScale(client, frameSize);
}

MovieLayout CalibrationLayout(const QSize& client, QSize frameSize, double zoom, bool fit) {
    MovieLayout layout;
    if (frameSize.isEmpty())
        return layout;
    layout.scale = fit ? FitZoom(client, frameSize) : zoom;
    // Written as a negation so that NaN is caught along with zero and negative zooms; mapping a
    // click back divides by this scale.
    if (!(layout.scale > 0))
        layout.scale = 1;
    layout.size = QSize(static_cast<int>(frameSize.width() * layout.scale),
                        static_cast<int>(frameSize.height() * layout.scale));
    // Unlike FrameLayout, the offset stops at 0: a frame scaled to 1000 in a client of 400 would
    // otherwise start at -300, and scroll position 0 would not show its left edge.
    layout.offset = QPoint(std::max(0, (client.width() - layout.size.width()) / 2),
                           std::max(0, (client.height() - layout.size.height()) / 2));
    return layout;
}

PointI UpperReference(std::span<const CTrackObject> track) {
    PointI best(-1, -1);
    for (const CTrackObject& rec : track) {
        // y grows downwards, so this finds the highest position the upper point reaches in the
        // picture.
        if (rec.m_ptUpper.isSet() && (!best.isSet() || rec.m_ptUpper.y < best.y))
            best = rec.m_ptUpper;
    }
    return best;
}

void DrawMovieScene(QPainter& dc, const QRect& picture, const MovieScene& s) {
    if (s.mode == kCalibration) {
        DrawCalibration(dc, picture, s);
        return;
    }
    dc.fillRect(picture, Qt::black);
    const bool allPaths = s.mode == kAllCorrected || s.mode == kAllRaw;
    const QSize frameSize = s.FrameSize();
    // The all-paths modes draw no frame image, so a known frame size is enough for them; the
    // others need the image too.
    if (frameSize.isEmpty() || (!allPaths && s.frame.isNull())) {
        const int plane = s.direction != 0 ? kStrSagittal : kStrFrontal;
        const QString text = QString::fromStdString(
            FormatResourceString(kStrLoadMovie, {LoadResourceString(plane)}));
        CTools::Rect_Text(dc, picture, text, 25, kGridColour,
                          kTextCenter | kTextVCenter | kTextSingleLine);
        return;
    }
    const MovieLayout layout = FrameLayout(picture, frameSize, s.fit);
    dc.save();
    // A 1:1 frame can be larger than the picture, and corrected points can fall outside it;
    // clipping keeps both from painting beyond the area.
    dc.setClipRect(picture);
    if (!allPaths && s.pathDisplay == kPathNone) {
        // A movie frame is scaled here by nearest neighbour, then copied: far cheaper than
        // letting the painter scale a 24-bit image.
        if (s.frame.format() == QImage::Format_BGR888 && s.frame.size() != layout.size &&
            !layout.size.isEmpty())
            dc.drawImage(layout.offset, ScaleNearest(s.frame, layout.size));
        else
            dc.drawImage(QRect(layout.offset, layout.size), s.frame);
    }
    DrawGrid(dc, picture, s, layout.scale);
    if (allPaths) {
        DrawAllPaths(dc, layout, s);
    } else {
        if (s.pathDisplay != kPathNone)
            DrawPathSoFar(dc, layout, s);
        DrawCurrentMarkers(dc, layout, s);
    }
    dc.restore();
}

QImage ImageFromFrame(const FrameImage& frame) {
    // Must come first: the QImage below wraps the raw bytes without copying and relies on stride x
    // height of them being there.
    if (!frame.IsValid())
        return {};
    // Rows are stored bottom-up; the copy made by mirrored() owns its pixels.
    const QImage view(frame.bits.data(), frame.width, frame.height, frame.stride,
                      QImage::Format_BGR888);
    return view.mirrored(false, true);
}

QImage RenderMoviePicture(const MovieScene& scene, const QSize& size) {
    // A painter cannot open on an empty image, hence the 1 x 1 minimum. The new pixels are
    // uninitialised until DrawMovieScene fills the whole rectangle.
    QImage picture(size.isEmpty() ? QSize(1, 1) : size, QImage::Format_RGB32);
    QPainter dc(&picture);
    DrawMovieScene(dc, picture.rect(), scene);
    return picture;
}
