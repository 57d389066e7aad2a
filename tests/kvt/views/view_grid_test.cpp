// The shared grid and the fit step.

#include "kvt/views/view_grid.h"
#include "outside/tools_draw.h"

#include "draw_fixture.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace drawtest;

struct FitCase {
    const char* name;
    double minX, minY, maxX, maxY, q0, cx, cy;
    RectI panel;
    int graphSize;
    double ppm;
    double scale, newCx, y;
};

TEST(FitStep, ScaleCentreAndTop) {
    const FitCase cases[] = {
        // Extent 200 + 40 = 4.8 units of 50 px; 600 / 4.8 = 125 px per 5 mm = 2.5 px/px.
        {"fit", 650, 60, 850, 260, 50, 700, 40, {400, 0, 1000, 600}, 0, 10, 2.5, 600, 40},
        // The narrower side decides: 450 / 4.8.
        {"fit by height",
         650,
         60,
         850,
         260,
         50,
         700,
         40,
         {400, 0, 1000, 450},
         0,
         10,
         450 / 4.8 / 50,
         600,
         40},
        // A point above cy moves the paths down: 40 - 20 + 40.
        {"above the origin",
         650,
         20,
         850,
         260,
         50,
         700,
         40,
         {400, 0, 1000, 600},
         0,
         10,
         600 / 5.6 / 50,
         600,
         60},
        // GraphSize 12: (12 + 4) / 5 = 3 units on the shorter side, whatever the paths' size.
        {"graph size 12",
         650,
         60,
         850,
         260,
         50,
         700,
         40,
         {400, 0, 1000, 450},
         12,
         10,
         3.0,
         600,
         40},
        {"graph size 12, large paths",
         100,
         60,
         1900,
         1260,
         50,
         700,
         40,
         {400, 0, 1000, 450},
         12,
         10,
         3.0,
         100,
         40},
        // GraphSize 10: 14 / 5 = 2 units.
        {"graph size 10",
         650,
         60,
         850,
         260,
         50,
         700,
         40,
         {400, 0, 1000, 450},
         10,
         10,
         4.5,
         600,
         40},
        // No unit at all, or no calibration: nothing can be fitted.
        {"graph size -4", 650, 60, 850, 260, 50, 700, 40, {400, 0, 1000, 450}, -4, 10, 0, 600, 40},
        {"no calibration", 650, 60, 850, 260, 0, 700, 40, {400, 0, 1000, 450}, 0, 0, 0, 600, 40},
    };
    for (const FitCase& c : cases) {
        const FitResult f =
            FitStep(c.minX, c.minY, c.maxX, c.maxY, c.q0, c.cx, c.cy, c.panel, c.graphSize, c.ppm);
        EXPECT_DOUBLE_EQ(f.scale, c.scale) << c.name;
        EXPECT_DOUBLE_EQ(f.cx, c.newCx) << c.name;
        EXPECT_DOUBLE_EQ(f.y, c.y) << c.name;
    }
}

TEST(FitStep, EmptyBoxGivesNoPositiveScale) {
    // The start values of the bounding box when no cycle is valid.
    const FitResult f = FitStep(10000, 10000, 0, 0, 40, 700, 40, {400, 0, 1000, 600}, 0, 10);
    EXPECT_FALSE(f.scale > 0);
}

class GridTest : public ::testing::Test {
protected:
    static constexpr int kGx = 200, kGy = 100;
    const QColor kLine = ColorFromRef(13158600);

    QImage Draw(int gridUnit) {
        QImage img = Canvas(400, 300, Qt::black);
        QPainter dc(&img);
        ViewColours colours;
        colours.gridUnit = gridUnit;
        // 10 pixels per millimetre.
        DrawGrid(dc, {0, 20, 400, 300}, kGx, kGy, 1.0, 10.0, false, DrawTarget{}, colours);
        return img;
    }
    int RowLine(const QImage& img, int y, int x0 = 60) {
        return CountColour(img, QRect(x0, y, 400 - x0, 1), kLine);
    }
    int ColumnLine(const QImage& img, int x) {
        return CountColour(img, QRect(x, 20, 1, 280), kLine);
    }
    // Label pixels: the green text colour, antialiased on black.
    int TextIn(const QImage& img, const QRect& r) {
        return CountIf(img, r,
                       [](QRgb p) { return qGreen(p) > 90 && qRed(p) < 60 && qBlue(p) < 60; });
    }
};

TEST_F(GridTest, MillimetreStepLinesAndLabels) {
    const QImage img = Draw(0);
    // A line every millimetre below and above the origin row, solid every 5 mm, and thick
    // there below the origin row.
    for (int y = 30; y <= 290; y += 10) {
        EXPECT_GT(RowLine(img, y), 90) << y;
        EXPECT_LT(RowLine(img, y + 5), 60) << y + 5;
        const bool fifth = (y - kGy) % 50 == 0;
        EXPECT_EQ(RowLine(img, y) == 340, fifth) << y;
        const int beside = std::max(RowLine(img, y - 1), RowLine(img, y + 1));
        EXPECT_EQ(beside == 340, fifth && y >= kGy) << "thick at " << y;
    }
    for (int x = 50; x <= 390; x += 10) {
        EXPECT_GT(ColumnLine(img, x), 60) << x;
        if ((x - kGx) % 50 == 0) {
            EXPECT_EQ(ColumnLine(img, x), 280) << x;
        }
    }
    // Rows labelled 0, 5, 10 … at the left edge just below the line; none between.
    for (int y = kGy; y <= 290; y += 50) {
        EXPECT_GT(TextIn(img, QRect(0, y, 40, 14)), 0) << y;
        EXPECT_EQ(TextIn(img, QRect(0, y + 16, 40, 32)), 0) << y;
    }
    // Columns labelled 0, 5, 10 to the right and -5, -10 to the left in the band y 2 … 12.
    for (int x = 0; x <= 350; x += 50)
        EXPECT_GT(TextIn(img, QRect(x - 10, 0, 20, 16)), 0) << x;
    for (int x = 20; x < 400; x += 50)
        EXPECT_EQ(TextIn(img, QRect(x, 0, 10, 16)), 0) << x;
    // Nothing is labelled above the origin row.
    EXPECT_EQ(TextIn(img, QRect(0, 16, 400, kGy - 16)), 0);
}

TEST_F(GridTest, FiveMillimetreStep) {
    const QImage img = Draw(1);
    for (int y = kGy; y <= 290; y += 50) {
        EXPECT_EQ(RowLine(img, y), 340) << y;
        EXPECT_GT(TextIn(img, QRect(0, y, 40, 14)), 0) << y;
    }
    EXPECT_EQ(RowLine(img, 50), 340); // above the origin, unlabelled
    // Between the 5 mm lines only the crossing lines.
    EXPECT_LT(RowLine(img, 110), 20);
    EXPECT_LT(ColumnLine(img, 210), 20);
    EXPECT_EQ(TextIn(img, QRect(0, 16, 400, kGy - 16)), 0);
}

TEST(Grid, NothingWithoutCalibrationOrScale) {
    for (const auto& [ppm, scale] :
         {std::pair{0.0, 1.0}, {10.0, 0.0}, {10.0, -1.0}, {-10.0, 1.0}}) {
        QImage img = Canvas(100, 100, Qt::black);
        QPainter dc(&img);
        DrawGrid(dc, {0, 0, 100, 100}, 50, 50, scale, ppm, false, DrawTarget{}, ViewColours{});
        dc.end();
        EXPECT_EQ(CountColour(img, img.rect(), Qt::black), 100 * 100) << ppm << " " << scale;
    }
}

TEST(ClosedPolygon, EachSegmentInTheColourOfItsHalf) {
    QImage img = Canvas(100, 100, Qt::black);
    QPainter dc(&img);
    // Opening: down the right side; closing: along the bottom and back up the left.
    DrawClosedPolygon(dc, {{50, 10}, {80, 10}, {80, 80}}, {{20, 80}, {20, 10}}, Qt::red, Qt::blue,
                      1);
    dc.end();
    EXPECT_EQ(QColor(img.pixel(65, 10)), QColor(Qt::red));
    EXPECT_EQ(QColor(img.pixel(80, 45)), QColor(Qt::red));
    // Last opening point to first closing point: opening colour; on to the end and back to
    // the start: closing colour.
    EXPECT_EQ(QColor(img.pixel(50, 80)), QColor(Qt::red));
    EXPECT_EQ(QColor(img.pixel(20, 45)), QColor(Qt::blue));
    EXPECT_EQ(QColor(img.pixel(35, 10)), QColor(Qt::blue));
}

TEST(SdCross, BarsAndEndTicks) {
    for (bool printing : {false, true}) {
        QImage img = Canvas(200, 200, Qt::black);
        QPainter dc(&img);
        DrawSdCross(dc, 100, 100, 40, 25, Qt::red, DrawTarget{printing, 1.0});
        dc.end();
        const int t = printing ? 10 : 3;
        const QColor red(Qt::red);
        EXPECT_EQ(QColor(img.pixel(130, 100)), red);
        EXPECT_EQ(QColor(img.pixel(100, 80)), red);
        for (int x : {60, 140})
            EXPECT_EQ(QColor(img.pixel(x, 100 + t - 1)), red) << printing;
        for (int y : {75, 125})
            EXPECT_EQ(QColor(img.pixel(100 - t + 1, y)), red) << printing;
        EXPECT_EQ(QColor(img.pixel(100 + t + 4, 75)), QColor(Qt::black));
        EXPECT_EQ(QColor(img.pixel(60, 100 + t + 4)), QColor(Qt::black));
    }
}

} // namespace
