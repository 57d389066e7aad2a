// The frame-to-screen mapping the movie view, the tracking screen and the marker dialog
// share: every frame pixel's centre maps back to that pixel, every screen pixel over the
// frame maps to a pixel drawn under it, and nothing outside the frame maps into it; for
// odd frame sizes, fitted (fractional scales) and at 1:1 or larger with offsets.
#include "kvt/video/frame_viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

struct Case {
    const char* name;
    QSize frame;
    QSize area; // fitted into this when not empty; else `scale`
    double scale;
    QPoint offset;
};

TEST(FrameViewport, PointsMapBackToThePixelDrawnUnderThem) {
    const Case cases[] = {
        {"fit, enlarged", {161, 121}, {643, 487}, 0, {0, 0}},
        {"fit, reduced", {321, 243}, {97, 61}, 0, {3, 0}},
        {"1:1, offset", {75, 33}, {}, 1, {-13, 7}},
        {"2:1, offset", {33, 75}, {}, 2, {5, -9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameViewport view{c.frame, c.scale, c.offset};
        if (!c.area.isEmpty())
            view.scale = FrameViewport::FitScale(c.area, c.frame);
        ASSERT_GT(view.scale, 0);
        const QRectF drawn = view.DrawRect();
        if (view.scale >= 1) {
            for (int y = 0; y < c.frame.height(); ++y)
                for (int x = 0; x < c.frame.width(); ++x)
                    ASSERT_EQ(view.ScreenToFrame(view.PixelCentre({x, y})), PointI(x, y))
                        << x << "," << y;
        }
        // Every screen point over the frame lies in the drawn square of the pixel it maps
        // to; none outside maps into the frame.
        for (int sy = static_cast<int>(std::floor(drawn.top())) - 2; sy <= drawn.bottom() + 2; ++sy)
            for (int sx = static_cast<int>(std::floor(drawn.left())) - 2; sx <= drawn.right() + 2;
                 ++sx) {
                const PointI p = view.ScreenToFrame({sx, sy});
                if (sx < drawn.left() || sy < drawn.top() || sx >= drawn.right() ||
                    sy >= drawn.bottom()) {
                    ASSERT_EQ(p, PointI(-1, -1)) << sx << "," << sy;
                    continue;
                }
                ASSERT_TRUE(p.isSet()) << sx << "," << sy;
                EXPECT_TRUE(
                    view.FrameToScreen(RectI(p.x, p.y, p.x + 1, p.y + 1)).contains(QPointF(sx, sy)))
                    << sx << "," << sy;
            }
    }
}

} // namespace
