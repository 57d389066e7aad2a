// Drawing and editing marker rectangles in frame pixels.
#include "kvt/tracking/marker_rect_edit.h"

#include <gtest/gtest.h>

namespace {

TEST(MarkerRectEdit, HitKindsAroundARectangle) {
    const RectI rc(20, 30, 60, 50); // centre (40, 40)
    struct Case {
        PointI p;
        int16_t kind;
    } cases[] = {
        {{17, 27}, kHitTopLeft},   {{40, 26}, kHitTop},     {{63, 27}, kHitTopRight},
        {{64, 40}, kHitRight},     {{62, 53}, kHitBottomRight}, {{44, 55}, kHitBottom},
        {{15, 55}, kHitBottomLeft}, {{16, 38}, kHitLeft},    {{30, 40}, kHitInside},
        {{14, 27}, kHitNone},      {{40, 56}, kHitNone},    {{70, 70}, kHitNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitTestRect(rc, c.p), c.kind) << c.p.x << "," << c.p.y;
}

TEST(MarkerRectEdit, NewRectanglesFollowTheSlotsAndStopAtTheSlotCount) {
    CMarkerRectEdit edit;
    edit.Reset({RectI(), RectI()}, 0, 100, 80);
    EXPECT_EQ(edit.Press({10, 10}), kHitNew);
    EXPECT_EQ(edit.Drag({4, 2}), 0); // spanned backwards: normalised
    EXPECT_EQ(edit.Rect(0), RectI(4, 2, 10, 10));
    edit.Release();
    EXPECT_EQ(edit.Press({50, 50}), kHitNew);
    EXPECT_EQ(edit.Drag({60, 70}), 1);
    edit.Release();
    EXPECT_EQ(edit.Drawn(), 2);
    // Every slot has its rectangle: a click elsewhere selects nothing and draws nothing.
    EXPECT_EQ(edit.KindAt({90, 5}), kHitNone);
    EXPECT_EQ(edit.Press({90, 5}), kHitNone);
    EXPECT_EQ(edit.Selected(), -1);
    EXPECT_EQ(edit.Drag({95, 10}), -1);
    EXPECT_EQ(edit.Drawn(), 2);
    // Drawing starts again from slot 0.
    edit.RestartDrawing();
    EXPECT_EQ(edit.Press({30, 30}), kHitNew);
    EXPECT_EQ(edit.Selected(), 0);
}

TEST(MarkerRectEdit, MovesAndResizesStayInsideTheFrame) {
    CMarkerRectEdit edit;
    edit.Reset({RectI(10, 10, 30, 30)}, 1, 100, 80);
    // Moved past the right and bottom edges: clipped there.
    EXPECT_EQ(edit.Press({20, 20}), kHitInside);
    edit.Drag({95, 75});
    EXPECT_EQ(edit.Rect(0), RectI(85, 65, 100, 80));
    edit.Release();
    // Past the top-left corner: left and top become 0.
    edit.Reset({RectI(10, 10, 30, 30)}, 1, 100, 80);
    edit.Press({20, 20});
    edit.Drag({5, 5});
    EXPECT_EQ(edit.Rect(0), RectI(0, 0, 15, 15));
    // An edge stops before it would cross the opposite one.
    edit.Reset({RectI(10, 10, 30, 30)}, 1, 100, 80);
    EXPECT_EQ(edit.Press({8, 20}), kHitLeft);
    edit.Drag({40, 20});
    EXPECT_EQ(edit.Rect(0), RectI(10, 10, 30, 30));
    edit.Drag({35, 20}); // the movement since the last position counts
    EXPECT_EQ(edit.Rect(0), RectI(5, 10, 30, 30));
    // The bottom-right handle resizes both edges.
    edit.Reset({RectI(10, 10, 30, 30)}, 1, 100, 80);
    EXPECT_EQ(edit.Press({32, 32}), kHitBottomRight);
    edit.Drag({42, 37});
    EXPECT_EQ(edit.Rect(0), RectI(10, 10, 40, 35));
}

} // namespace
