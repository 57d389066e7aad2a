// The horizontal windows' pictures: the grid of millimetre data, the SD markers' colours,
// a document without cycle data, and the printed pages.

#include "kvt/horizontal/views/horz_draw.h"

#include "tests/kvt/views/text_recorder.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace drawtest;

// Three loops 4 mm wide and 12 mm deep, the mean their average, 20 level points on it with
// deviations of 0.5 mm.
HorzData MakeLoops() {
    HorzData d;
    d.cycleCount = 3;
    d.cycleValid = {1, 1, 1};
    d.validCycleCount = 3;
    for (int c = 0; c <= 3; ++c) {
        std::vector<CPointD> open, close;
        for (int j = 0; j <= 10; ++j) {
            const double t = std::numbers::pi * j / 10;
            open.emplace_back(2 * std::sin(t) + (c == 3 ? 0 : 0.2 * c), 6 * (1 - std::cos(t)));
            close.emplace_back(-2 * std::sin(t), 12 - 6 * (1 - std::cos(t)));
        }
        d.openingPaths.push_back(open);
        d.closingPaths.push_back(close);
        d.openingVelocity.push_back({{0, 0}, {40, 6}, {0, 12}});
        d.closingVelocity.push_back({{0, 12}, {30, 6}, {0, 0}});
    }
    d.viewBounds = {-2.5, 0, 2.5, 17};
    std::vector<CPointD> levels;
    for (int k = 0; k < kPathLevelPoints; ++k)
        levels.emplace_back(k <= 10 ? 2 * std::sin(std::numbers::pi * k / 10) : -1.5,
                            k <= 10 ? 1.2 * k : 1.2 * (20 - k));
    d.pathLevels.assign(4, levels);
    for (CPointD& sd : d.pathLevelSD)
        sd = CPointD(0.5, 0.5);
    return d;
}

// Vertical lines crossing rows y and y + 1 between x0 and x1 (grid lines other than the
// 5 mm lines are dotted, so one row may fall in a gap).
int LitColumns(const QImage& image, int x0, int x1, int y) {
    int n = 0;
    bool previous = false;
    for (int x = x0; x < x1; ++x) {
        const bool lit = image.pixel(x, y) != qRgb(0, 0, 0) || image.pixel(x, y + 1) != qRgb(0, 0, 0);
        n += lit && !previous ? 1 : 0;
        previous = lit;
    }
    return n;
}

ViewColours Colours() {
    ViewColours c;
    c.background = 0;
    c.meanOpen = 0x0000FF;  // red
    c.meanClose = 0xFF0000; // blue
    c.gridLine = 0x808080;
    c.gridUnit = 0;
    return c;
}

TEST(HorzGrid, MillimetreLinesWithNegativeLabelsAboveTheOrigin) {
    TextRecorder rec(400, 400);
    {
        QPainter dc(&rec);
        // 10 pixels per millimetre, origin row 100 pixels below the top.
        DrawHorzGrid(dc, RectI(50, 50, 350, 350), 150, 10.0, false, false, Colours());
    }
    std::vector<QString> labels;
    for (const Line& l : JoinLines(rec.items))
        labels.push_back(l.text.trimmed());
    // Rows every 5 mm: " %2d" from 0 to 20 below the origin, " -%2d" at 5 and 10 above it
    // (not at the origin again); columns "%2d" and "-%2d" up to 15 from the centre.
    const struct {
        const char* text;
        int count;
    } expected[] = {{"0", 2},   {"5", 2},   {"10", 2}, {"15", 2}, {"20", 1},
                    {"- 5", 2}, {"-10", 2}, {"-15", 1}, {"- 0", 0}};
    for (const auto& e : expected)
        EXPECT_EQ(std::count(labels.begin(), labels.end(), QString::fromLatin1(e.text)), e.count)
            << e.text;
    // A line every millimetre on screen; thumbnails 5 mm apart and unlabelled.
    auto columns = [](bool thumbnail) {
        QImage image(400, 400, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter dc(&image);
            DrawHorzGrid(dc, RectI(50, 50, 350, 350), 150, 10.0, thumbnail, false, Colours());
        }
        return LitColumns(image, 50, 350, 295);
    };
    EXPECT_GE(columns(false), 29);
    EXPECT_LE(columns(true), 7);
    TextRecorder thumb(400, 400);
    {
        QPainter dc(&thumb);
        DrawHorzGrid(dc, RectI(50, 50, 350, 350), 150, 10.0, true, false, Colours());
    }
    EXPECT_TRUE(thumb.items.empty());
}

TEST(HorzPathPanel, SdMarkersTakeTheSelectedRowsYellowOnScreenOnly) {
    const HorzData d = MakeLoops();
    CycleViewState state;
    state.m_bSDMode = 1;
    state.m_nSDRow = 12;
    const RectI panel(0, 0, 600, 600);
    const double s = HorzScreenScale(panel, d);
    ASSERT_GT(s, 0);
    // Level k's centre as the panel maps it.
    const auto centre = [&](int k) {
        const HorzExtent e = HorzExtentOf(d.viewBounds);
        const double ox = panel.left + std::trunc((panel.width() - std::trunc(s * e.dx)) / 2.0);
        const double oy = std::trunc(panel.top + 5 * s);
        const CPointD& p = d.pathLevels[3][static_cast<size_t>(k)];
        return QPoint(static_cast<int>(s * (p.x - d.viewBounds.minX) + ox),
                      static_cast<int>(s * (p.y - d.viewBounds.minY) + oy));
    };
    for (bool printing : {false, true}) {
        QImage image(600, 600, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter dc(&image);
            DrawHorzPathPanel(dc, panel, s, state, d, Colours(), printing);
        }
        const QRgb yellow = qRgb(255, 255, 0);
        EXPECT_EQ(image.pixel(centre(12)), printing ? qRgb(0, 0, 255) : yellow) << printing;
        EXPECT_EQ(image.pixel(centre(3)), qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(centre(15)), qRgb(0, 0, 255));
    }
}

TEST(HorzPathPanel, DocumentWithoutCyclesShowsTheEmptyPlane) {
    const HorzData empty; // N = 0, no arrays, bounds without extent
    CycleViewState state;
    const ViewColours colours = Colours();
    QImage screen(900, 600, QImage::Format_RGB32);
    {
        QPainter dc(&screen);
        const double s = DrawHorzScreen(dc, RectI(0, 0, 900, 600), 16, state, empty, colours);
        EXPECT_GT(s, 0);
        DrawHorzTimeScreen(dc, RectI(0, 0, 900, 600), 16, state, empty, colours,
                           ComputeHorzVelocityRanges(empty));
    }
    const VelocityRanges ranges = ComputeHorzVelocityRanges(empty);
    EXPECT_EQ(ranges.m_nSpeedRange, 1000);
    EXPECT_EQ(ranges.m_nDistRange, 70);
    QImage page(3300, 2300, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter dc(&page);
        DrawHorzPage(dc, 3300, 2300, state, empty, colours, CyclePageHeader{});
        DrawHorzTimePage(dc, 3300, 2300, state, empty, colours, ranges, CyclePageHeader{});
    }
    // The plane's grid is drawn in the path panel.
    QImage only(900, 600, QImage::Format_RGB32);
    {
        QPainter dc(&only);
        DrawHorzScreen(dc, RectI(0, 0, 900, 600), 16, state, empty, colours);
    }
    const RectI panel = HorzPathPanel(RectI(0, 0, 900, 600), 16);
    // The solid 5 mm columns of a 10 mm wide plane: -5, 0 and 5.
    EXPECT_EQ(LitColumns(only, panel.left, panel.right, (panel.top + panel.bottom) / 2 + 3), 3);
}

// Horizontal data made without the sagittal movie's frame rate has no velocities: the
// window and the page say why where the curves would be, instead of bare axes.
TEST(HorzVelocity, WithoutAFrameRateTheReasonIsDrawn) {
    for (const double rate : {0.0, 30.0}) {
        SCOPED_TRACE(rate);
        HorzData d = MakeLoops();
        d.sagittalFrameRate = rate;
        const VelocityRanges ranges = ComputeHorzVelocityRanges(d);
        // The reason may be wrapped over lines: look for it in all the text drawn.
        auto said = [](const TextRecorder& rec) {
            QString all;
            for (const TextRecorder::Item& item : rec.items)
                all += item.text;
            return all.contains(QStringLiteral("速度は計算できません"));
        };
        TextRecorder screen(800, 600);
        {
            QPainter dc(&screen);
            DrawHorzTimeScreen(dc, RectI(0, 0, 800, 600), 0, CycleViewState{}, d, Colours(), ranges);
        }
        TextRecorder page(6774, 4720);
        {
            QPainter dc(&page);
            DrawHorzTimePage(dc, 6774, 4720, CycleViewState{}, d, Colours(), ranges,
                             CyclePageHeader{});
        }
        EXPECT_EQ(said(screen), rate == 0);
        EXPECT_EQ(said(page), rate == 0);
    }
}

TEST(HorzPage, PathPanelOnTheRightHalfAndHeaderTexts) {
    const HorzData d = MakeLoops();
    CycleViewState state;
    CyclePageHeader header;
    header.patientId = "P-7";
    header.date = "20240301";
    header.birthDate = "19900412";
    header.comment = "h";
    header.direction = 2;
    TextRecorder rec(6774, 4720);
    {
        QPainter dc(&rec);
        DrawHorzPage(dc, 6774, 4720, state, d, Colours(), header);
    }
    QString all;
    for (const Line& l : JoinLines(rec.items))
        all += l.text + QLatin1Char('\n');
    for (const char* expected : {"水平面 顎運動経路", "P-7", "撮影日: 2024/03/01 (年齢: 33y10m)",
                                 "コメント: h"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                               << all.toStdString();
    // The mean path (red opening) lies in the right half of the graph area.
    QImage page(3387, 2360, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter dc(&page);
        dc.scale(0.5, 0.5);
        DrawHorzPage(dc, 6774, 4720, state, d, Colours(), header);
    }
    int left = 0, right = 0;
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                (x < page.width() / 2 ? left : right) += 1;
        }
    EXPECT_GT(right, 100);
    EXPECT_EQ(left, 0);
}

} // namespace
