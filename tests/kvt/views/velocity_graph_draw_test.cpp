// The velocity window's axes and curves, and the movement path graph: ranges from the raw
// samples, axis labels, no mean without a valid cycle, the path's frames and dots.

#include "kvt/views/graph_draw.h"
#include "kvt/views/velocity_draw.h"

#include "text_recorder.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace drawtest;

std::vector<QString> Texts(const std::vector<Line>& lines) {
    std::vector<QString> out;
    for (const Line& l : lines)
        out.push_back(l.text);
    return out;
}

TEST(VelocityDraw, AxisRangesFromTheLargestRawSample) {
    struct Case {
        double speed, distance;
        int speedRange, distRange;
    } cases[] = {{49, 4, 100, 10}, {50, 4, 200, 10}, {123, 23, 300, 30}, {0, 0, 100, 10}};
    for (const Case& c : cases) {
        CAnalysisResults r;
        r.m_pVelOpen = {{{1, 1}, {c.speed, 2}}};
        r.m_pVelClose = {{{c.speed / 2, c.distance}}};
        const VelocityRanges v = ComputeVelocityRanges(r);
        EXPECT_EQ(v.m_nSpeedRange, c.speedRange) << c.speed;
        EXPECT_EQ(v.m_nDistRange, c.distRange) << c.distance;
    }
    // Without the raw lists the defaults stay.
    CAnalysisResults none;
    none.m_pVelOpen = {{{300, 40}}};
    EXPECT_EQ(ComputeVelocityRanges(none).m_nSpeedRange, 1000);
    EXPECT_EQ(ComputeVelocityRanges(none).m_nDistRange, 70);
}

TEST(VelocityDraw, AxisLabelsShowHalfTheSpeedRangeAndTheDistances) {
    CAnalysisResults r;
    VelocityDrawData data;
    data.cycle.results = &r;
    data.ranges.m_nSpeedRange = 100;
    data.ranges.m_nDistRange = 10;
    TextRecorder device(800, 600);
    {
        QPainter dc(&device);
        DrawVelocityGraph(dc, RectI(10, 10, 790, 590), 7.8, 58, CycleViewState(), data, DrawTarget{});
    }
    const std::vector<QString> texts = Texts(JoinLines(device.items));
    for (const char* expected : {"Close", "50", "Open", "(mm/sec)", "Up", "5", "Down(mm)", "-5"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), QString::fromUtf8(expected)), texts.end())
            << expected;
}

// Opening curves of two cycles and their mean (index 2), all to the right of the axis.
CAnalysisResults TwoCycles() {
    CAnalysisResults r;
    r.m_nCycleCount = 2;
    r.m_arrCycleEnabled = {1, 1};
    r.m_nEnabledCycles = 2;
    for (int i = 0; i <= 2; ++i) {
        r.m_pVelOpenMean.push_back({{0, 0}, {20.0 + i, 3}, {30, 6}, {0, 8}});
        r.m_pVelCloseMean.push_back({{0, 0}, {15, 4}, {0, 8}});
    }
    return r;
}

int CountColour(const QImage& image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour ? 1 : 0;
    return n;
}

// Pixels that are mostly red (antialiased lines blend at their edges).
int CountReddish(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 150 && c.green() < 110 && c.blue() < 110 ? 1 : 0;
        }
    return n;
}

TEST(VelocityDraw, MeanCurveOnlyWithAValidCycle) {
    CAnalysisResults r = TwoCycles();
    VelocityDrawData data;
    data.cycle.results = &r;
    data.cycle.colours.meanOpen = 0x0000FF; // red
    data.cycle.colours.meanClose = 0x0000FF;
    data.ranges.m_nSpeedRange = 100;
    data.ranges.m_nDistRange = 10;
    CycleViewState state;
    state.m_bShowValid = 0;
    state.m_bShowSelected = 0;
    const auto render = [&] {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter dc(&image);
        DrawVelocityGraph(dc, RectI(0, 0, 400, 300), 4, 30, state, data, DrawTarget{});
        return image;
    };
    EXPECT_GT(CountReddish(render()), 50);
    r.m_arrCycleEnabled = {0, 0};
    r.m_nEnabledCycles = 0; // the mean lists still hold values
    EXPECT_EQ(CountReddish(render()), 0);
    // Without a frame rate the reason stands where the curves would be.
    r.m_nEnabledCycles = 2;
    data.noVelocityReason = QStringLiteral("no frame rate");
    EXPECT_EQ(CountReddish(render()), 0);
}

// Frames of a track: upper marker fixed at (100, 50), lower marker at `lower` (or unset).
std::vector<CTrackObject> Track(const std::vector<PointI>& lower) {
    std::vector<CTrackObject> track(lower.size());
    for (size_t i = 0; i < lower.size(); ++i) {
        track[i].m_ptUpper = PointI(100, 50);
        track[i].m_ptLower[0] = lower[i];
    }
    return track;
}

TEST(GraphDraw, LastTwoFramesBoundTheGraphButAreNotDrawnAndUnsetFramesAreSkipped) {
    const std::vector<CTrackObject> track =
        Track({{100, 100}, {105, 110}, {-1, -1}, {110, 120}, {100, 100}, {90, 160}, {95, 170}});
    const MGraphData d = ComputeMGraph(track, 0, 6);
    EXPECT_EQ(d.m_ptUpperRef, PointI(100, 50));
    EXPECT_EQ(d.m_rcBounds, RectI(90, 100, 110, 170)); // frames 5 and 6 included
    EXPECT_EQ(d.m_ptTop, PointI(100, 100));
    // Frames 0 … 4 drawn, frame 2 skipped: its neighbours are joined directly.
    EXPECT_EQ(d.path, (std::vector<PointI>{{100, 100}, {105, 110}, {110, 120}, {100, 100}}));
    // Head movement is removed: a frame whose upper marker moved is corrected by the shift.
    std::vector<CTrackObject> moved = Track({{100, 100}, {100, 100}, {100, 100}});
    moved[1].m_ptUpper = PointI(103, 52);
    EXPECT_EQ(ComputeMGraph(moved, 0, 4).path[1], PointI(97, 98));
}

TEST(GraphDraw, DotsOnlyWhenShown) {
    const MGraphData d =
        ComputeMGraph(Track({{100, 100}, {120, 130}, {140, 100}, {100, 100}, {100, 100}}), 0, 4);
    MGraphStyle style;
    style.colours.background = 0xFFFFFF;
    style.colours.cycleOpen = 0x0000FF;
    const auto render = [&](bool dots) {
        style.showPoints = dots;
        QImage image(400, 300, QImage::Format_RGB32);
        QPainter dc(&image);
        DrawMGraphScreen(dc, RectI(0, 0, 400, 300), d, style);
        return image;
    };
    EXPECT_EQ(CountColour(render(false), Qt::black), 0);
    EXPECT_GT(CountColour(render(true), Qt::black), 3 * 9);
    EXPECT_GT(CountReddish(render(false)), 20);
    // On a black background the dots are white, not lost in it.
    style.colours.background = 0x000000;
    EXPECT_EQ(CountColour(render(false), Qt::white), 0);
    EXPECT_GT(CountColour(render(true), Qt::white), 3 * 9);
}

} // namespace

namespace {

// Pages at A4 landscape, 300 dpi: the curves and the path land in their graph rectangles.
TEST(VelocityGraphPages, CurvesAndPathAtTheirPlaces) {
    constexpr int hp = 3508, vp = 2480;
    CAnalysisResults r = TwoCycles();
    r.m_rcCycleBounds = RectI(0, 0, 10, 10);
    r.m_pCyclePoints = {{{0, 0}, {5, 10}, {10, 0}}, {{0, 0}, {5, 10}, {10, 0}}};
    VelocityDrawData data;
    data.cycle.results = &r;
    data.cycle.colours.meanOpen = 0x0000FF;
    data.cycle.colours.meanClose = 0x0000FF;
    data.ranges.m_nSpeedRange = 100;
    data.ranges.m_nDistRange = 10;
    CycleViewState state;
    state.m_bShowValid = 0;
    state.m_bShowSelected = 0;
    QImage page(hp, vp, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter dc(&page);
        DrawVelocityPage(dc, hp, vp, state, data, CyclePageHeader());
    }
    const CyclePageLayout lay = CyclePageLayoutFor(hp, vp);
    const RectI& G = lay.graph;
    const int graphLeft = G.left + (G.right - G.left) / 2 + 100;
    EXPECT_GT(CountReddish(page.copy(graphLeft, G.top + 100, G.right - 100 - graphLeft,
                                     G.bottom - G.top - 200)),
              100);
    EXPECT_EQ(CountReddish(page.copy(0, 0, graphLeft, vp)), 0); // none outside the graph

    const MGraphData d = ComputeMGraph(
        Track({{100, 100}, {120, 130}, {140, 100}, {130, 160}, {100, 100}, {100, 100}}), 0, 5);
    MGraphStyle style;
    style.colours.cycleOpen = 0x0000FF;
    style.showPoints = false;
    page.fill(Qt::white);
    {
        QPainter dc(&page);
        DrawMGraphPage(dc, hp, vp, d, style, CyclePageHeader());
    }
    // Without a birth date the header line names no age (no "0y0m").
    {
        TextRecorder device(hp, vp);
        QPainter dc(&device);
        CyclePageHeader header;
        header.patientId = "0000000001";
        header.date = "20240501";
        DrawMGraphPage(dc, hp, vp, d, style, header);
        dc.end();
        bool dateShown = false;
        for (const QString& text : Texts(JoinLines(device.items))) {
            EXPECT_FALSE(text.contains(QStringLiteral("y0m"))) << text.toStdString();
            dateShown = dateShown || text.contains(QStringLiteral("2024/05/01"));
        }
        EXPECT_TRUE(dateShown);
    }
    // The graph fills the printable area below the header: (200, 600, hp - 200, vp - 200),
    // framed in black, with the path centred in it.
    const QRect graph(QPoint(200, 600), QPoint(hp - 200 - 1, vp - 200 - 1));
    EXPECT_GT(CountReddish(page.copy(graph)), 100);
    EXPECT_EQ(CountReddish(page.copy(0, 0, hp, 600)), 0);
    EXPECT_EQ(QColor(page.pixel(hp - 200 - 1, vp / 2)), QColor(Qt::black));
    EXPECT_EQ(QColor(page.pixel(hp / 2, vp - 200 - 1)), QColor(Qt::black));
    EXPECT_GT(CountReddish(page.copy(hp / 2 - 100, 600, 200, vp - 800)), 50);
    // The title names the plane, the header line the analysis's comment.
    {
        TextRecorder device(hp, vp);
        QPainter dc(&device);
        CyclePageHeader header;
        header.direction = 1;
        header.comment = "右側で咀嚼";
        DrawMGraphPage(dc, hp, vp, d, style, header);
        dc.end();
        QStringList texts;
        for (const QString& text : Texts(JoinLines(device.items)))
            texts << text;
        const std::string all = texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("矢状面 運動経路グラフ"))) << all;
        EXPECT_TRUE(texts.join(QLatin1Char('|')).contains(QStringLiteral("コメント: 右側で咀嚼")))
            << all;
    }
}

} // namespace
