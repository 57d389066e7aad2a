#pragma once
// Pixel checks shared by the drawing and snapshot tests.

#include "viewer3d/scene_draw.h"

#include <QImage>

#include <gtest/gtest.h>

namespace viewer3d_test {

inline bool IsMarkerRed(QRgb c) {
    return qRed(c) >= 180 && qGreen(c) < 40 && qBlue(c) < 40;
}

// Checks the marker at frame `frame` in the front pane and the zero lines of the grid:
// green across the front pane at the origin's height, blue down the top pane.
inline void CheckKnownPixels(const QImage& image, const CQn3DData& data, int frame) {
    ASSERT_FALSE(image.isNull());
    const std::array<QRect, 4> rects = PaneRects(image.rect());
    const Scenes scenes = MakeScenes();

    const std::optional<ScenePoint> marker = data.MarkerPoint(frame);
    ASSERT_TRUE(marker);
    const std::optional<QPointF> centre = ProjectScenePoint(rects[2], scenes[2], *marker);
    ASSERT_TRUE(centre);
    ASSERT_TRUE(rects[2].contains(centre->toPoint()));
    const QRgb atMarker = image.pixel(centre->toPoint());
    EXPECT_TRUE(IsMarkerRed(atMarker)) << std::hex << atMarker;

    // The zero lines pass through the projected origin; look a little off the paths.
    auto findColour = [&](QPoint from, QPoint step, QRgb wanted) {
        for (int k = -1; k <= 1; ++k) {
            const QPoint p = from + QPoint(step.y() != 0 ? k : 0, step.x() != 0 ? k : 0);
            if (image.pixel(p) == wanted)
                return true;
        }
        return false;
    };
    const QPointF o2 = *ProjectScenePoint(rects[2], scenes[2], {0, 0, 0});
    const QPoint frontProbe(rects[2].left() + 8, qRound(o2.y()));
    EXPECT_TRUE(findColour(frontProbe, {1, 0}, qRgb(0, 255, 0)))
        << "front pane at " << frontProbe.x() << "," << frontProbe.y();
    const QPointF o3 = *ProjectScenePoint(rects[3], scenes[3], {0, 0, 0});
    const QPoint topProbe(qRound(o3.x()), rects[3].top() + 8);
    EXPECT_TRUE(findColour(topProbe, {0, 1}, qRgb(0, 0, 255)))
        << "top pane at " << topProbe.x() << "," << topProbe.y();
    // Away from lines the background is the default black.
    EXPECT_EQ(image.pixel(rects[2].topLeft() + QPoint(3, 3)) & 0xFFFFFF, 0u);
}

} // namespace viewer3d_test
