#pragma once
// Where a movie frame lies on a screen: frame pixel (x, y) covers the screen square from
// offset + (x, y) × scale to offset + (x + 1, y + 1) × scale. The movie view, the tracking
// screen and the marker dialog draw through it and map the mouse back through it, so a
// click lands on the pixel that is drawn under it.

#include "common/geometry.h"

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <algorithm>
#include <cmath>

struct FrameViewport {
    QSize frame;      // the frame's size in pixels
    double scale = 1; // screen pixels per frame pixel
    QPoint offset;    // screen position of the frame's top-left corner

    // The largest scale at which `frame` fits `area`; 0 without a frame size.
    static double FitScale(const QSize& area, const QSize& frame) {
        if (frame.isEmpty())
            return 0;
        return std::min(static_cast<double>(area.height()) / frame.height(),
                        static_cast<double>(area.width()) / frame.width());
    }

    // The screen rectangle the whole frame covers.
    QRectF DrawRect() const {
        return {QPointF(offset), QSizeF(frame.width() * scale, frame.height() * scale)};
    }
    // The screen point of frame point p (its pixel's top-left corner).
    QPointF FrameToScreen(PointI p) const {
        return {offset.x() + p.x * scale, offset.y() + p.y * scale};
    }
    // The screen rectangle of frame rectangle r.
    QRectF FrameToScreen(const RectI& r) const {
        return {offset.x() + r.left * scale, offset.y() + r.top * scale, r.width() * scale,
                r.height() * scale};
    }
    // The screen pixel under the centre of frame pixel p.
    QPoint PixelCentre(PointI p) const {
        return {offset.x() + static_cast<int>(std::floor((p.x + 0.5) * scale)),
                offset.y() + static_cast<int>(std::floor((p.y + 0.5) * scale))};
    }
    // The frame pixel under screen point s, also outside the frame; (-1, -1) without a scale.
    PointI ScreenToFramePixel(const QPoint& s) const {
        if (!(scale > 0))
            return {-1, -1};
        return {static_cast<int32_t>(std::floor((s.x() - offset.x()) / scale)),
                static_cast<int32_t>(std::floor((s.y() - offset.y()) / scale))};
    }
    // The frame pixel under screen point s; (-1, -1) outside the frame.
    PointI ScreenToFrame(const QPoint& s) const {
        const PointI p = ScreenToFramePixel(s);
        if (p.x < 0 || p.y < 0 || p.x >= frame.width() || p.y >= frame.height())
            return {-1, -1};
        return p;
    }
};
