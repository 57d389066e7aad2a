// The cycle view's screen picture: layout, thumbnail pages, cells, path panel in normal and SD
// mode, the measuring arrow.

#include "kvt/views/cycle_draw.h"
#include "outside/tools_draw.h"

#include "draw_fixture.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace drawtest;

// Handed to CycleLayout as the height of the paging buttons: in a 700 pixel client they reach from
// 683 to 700. The cells lose the same amount, so the expected numbers below change with it.
constexpr int kArrow = 17;
const RectI kClient(0, 0, 1000, 700);
const QColor kYellowC(255, 255, 0);
const QColor kCellGrey(125, 125, 125);
const QColor kFrameGreyC(100, 100, 100);
const QColor kThumbLine(0, 255, 0);
const QColor kMeanC(255, 0, 0);
const QColor kCycleC(0, 150, 0);
const QColor kGridC(200, 200, 200);

// Writes the picture when VELVIX_PICTURE_DIR names a folder, to look at it.
void Keep(const QImage& img, const char* name) {
    if (const char* dir = std::getenv("VELVIX_PICTURE_DIR"))
        img.save(QString::fromUtf8(dir) + "/" + name);
}

// The result only points at r and does not own it, so r must outlive each drawing made with the
// data. Callers keep the analysis in a named variable; a temporary such as DataOf(MakeLoops(4))
// would leave the pointer dangling after the statement.
CycleDrawData DataOf(const CAnalysisResults& r) {
    CycleDrawData d;
    d.results = &r;
    d.pixelsPerMM = kPixelsPerMM;
    return d;
}

// Draws the whole window on a magenta canvas, a colour none of the tests expects from the drawing,
// so an unpainted pixel cannot pass for a panel's ground. The scale that DrawCycleScreen returns
// is passed on only when the caller asks for it.
QImage Screen(const CycleViewState& state, const CycleDrawData& data, double* scale = nullptr) {
    QImage img = Canvas(kClient.right, kClient.bottom, Qt::magenta);
    QPainter dc(&img);
    const double s = DrawCycleScreen(dc, kClient, kArrow, state, data);
    if (scale)
        *scale = s;
    return img;
}

// Draws the path panel alone, in the two steps it needs: CycleStartScale finds a first scale,
// DrawCyclePathPanel draws with it and returns the scale that is reported. data.results is
// dereferenced here, so unlike Screen this helper needs an analysis.
QImage Panel(const RectI& panel, const CycleViewState& state, const CycleDrawData& data,
             const DrawTarget& target, double* scale = nullptr) {
    // The canvas starts at 0, not at the panel's left edge, so panel coordinates are used
    // unchanged and the strip left of the panel stays available for checking that nothing spills
    // out.
    QImage img = Canvas(panel.right, panel.bottom, target.printing ? Qt::white : Qt::magenta);
    QPainter dc(&img);
    const double s0 = CycleStartScale(panel, state, *data.results, target);
    const double s = DrawCyclePathPanel(dc, panel, s0, state, data, target);
    if (scale)
        *scale = s;
    return img;
}

TEST(CycleLayout, PanelsCellsAndButtons) {
    // The middle of the client is 500: the thumbnails end one pixel before it and the paths begin
    // three after it, which leaves a gap of 4.
    const CycleScreenLayout a = CycleLayout(kClient, kArrow);
    EXPECT_EQ(a.thumbPanel, RectI(0, 0, 499, 700));
    EXPECT_EQ(a.pathPanel, RectI(503, 0, 1000, 700));
    // cw = 499 / 4 = 124, ch = (700 - 17 - 60) / 3 = 207, rows 227 apart.
    EXPECT_EQ(a.thumbs.cells[0], RectI(0, 0, 124, 207));
    // Cells run row by row, four to a row: index 6 is column 2, row 1, so its left is 2 × 124 =
    // 248 and its top 1 × 227.
    EXPECT_EQ(a.thumbs.cells[6], RectI(248, 227, 372, 434));
    EXPECT_EQ(a.thumbs.cells[11], RectI(372, 454, 496, 661));
    EXPECT_EQ(a.thumbs.bandHeight, 20);
    EXPECT_EQ(a.thumbs.previous, RectI(0, 683, 248, 700));
    // The buttons meet after two cell widths, 2 × 124 = 248, but the right one runs on to the
    // panel's edge at 499, not to the last cell's edge at 496.
    EXPECT_EQ(a.thumbs.next, RectI(248, 683, 499, 700));

    // A client that does not start at 0 and has an odd width shows a forgotten offset or a
    // different rounding. The middle is (10 + 811) / 2 = 410, cw = 399 / 4 = 99, ch = (600 - 16 -
    // 60) / 3 = 174, so cell 11 starts at 10 + 3 × 99 = 307 and 5 + 2 × 194 = 393.
    const CycleScreenLayout b = CycleLayout({10, 5, 811, 605}, 16);
    EXPECT_EQ(b.thumbPanel, RectI(10, 5, 409, 605));
    EXPECT_EQ(b.pathPanel, RectI(413, 5, 811, 605));
    EXPECT_EQ(b.thumbs.cells[11], RectI(307, 393, 406, 567));
    EXPECT_EQ(b.thumbs.previous, RectI(10, 589, 208, 605));
    EXPECT_EQ(b.thumbs.next, RectI(208, 589, 409, 605));
}

TEST(CycleLayout, PrintedPage) {
    // A4 landscape at 300 dpi.
    const CyclePageLayout p = CyclePageLayoutFor(3508, 2480);
    // The page unit comes from the width alone, about 0.5194 pixels here; the height of the page
    // does not enter it.
    EXPECT_DOUBLE_EQ(p.u, 3508 / 6754.0);
    // (10u, 410u + 350u, Hp - 20u, Vp - 200u), each term truncated.
    EXPECT_EQ(p.graph, RectI(5, 212 + 181, 3498, 2377));
    // Truncating term by term matters: 410u and 350u give 212 + 181 = 393, while 760u truncated
    // once would give 394 and move everything below by a pixel.
    EXPECT_EQ(p.thumbHalf, RectI(5, 393, 1750, 2377));
    EXPECT_EQ(p.pathPanel, RectI(1751, 393, 3498, 2377));
    // cw = 1745 / 4, band 51, ch = (int)(1984 - 400u) / 3.
    EXPECT_EQ(p.thumbs.bandHeight, 51);
    EXPECT_EQ(p.thumbs.cells[0], RectI(5, 393, 441, 393 + 592));
    EXPECT_EQ(p.thumbs.cells[7], RectI(5 + 3 * 436, 393 + 643, 5 + 4 * 436, 393 + 643 + 592));
    // On paper the buttons are as high as the band: 2377 - 51 = 2326. They meet at 5 + 2 × 436 =
    // 877.
    EXPECT_EQ(p.thumbs.previous, RectI(5, 2326, 877, 2377));
    EXPECT_EQ(p.thumbs.next, RectI(877, 2326, 1750, 2377));
}

// The centre pixel of a paging button: the black arrow when active.
bool ButtonActive(const QImage& img, const RectI& button) {
    // Works only while the arrow covers the middle of its button, and while an inactive button has
    // any colour but pure black there.
    const QPoint c((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    return QColor(img.pixel(c)) == QColor(Qt::black);
}

TEST(CycleThumbnails, ThirteenCyclesOnTwoPages) {
    const CAnalysisResults r = MakeLoops(13);
    const CycleScreenLayout lay = CycleLayout(kClient, kArrow);
    CycleViewState state;
    // An index past the last cycle selects nothing. With a yellow frame in a cell, the count of
    // yellow dots below could pass without any dots.
    state.m_nSelCycle = 40; // no frame is yellow
    const QImage page1 = Screen(state, DataOf(r));
    Keep(page1, "cycle_screen_page1.png");
    for (int c = 0; c < kThumbsPerPage; ++c) {
        const RectI& cell = lay.thumbs.cells[c];
        EXPECT_GT(CountColour(page1, Q(cell), kThumbLine), 50) << c;
        EXPECT_GT(CountColour(page1, Q(cell), kYellowC), 20) << "dots " << c;
        // Starts 20 pixels in to pass the tick box and ends above the frame line at bottom + 19,
        // so only the number can supply light pixels.
        const QRect band(cell.left + 20, cell.bottom + 2, cell.right - cell.left - 20, 16);
        EXPECT_GT(CountIf(page1, band, [](QRgb p) { return qGray(p) > 150; }), 5) << "number " << c;
    }
    EXPECT_FALSE(ButtonActive(page1, lay.thumbs.previous));
    EXPECT_TRUE(ButtonActive(page1, lay.thumbs.next));

    // The first thumbnail is a zero-based cycle index: cell 0 now shows the thirteenth cycle and
    // the other eleven cells have none.
    state.m_nFirstThumb = 12;
    const QImage page2 = Screen(state, DataOf(r));
    Keep(page2, "cycle_screen_page2.png");
    EXPECT_GT(CountColour(page2, Q(lay.thumbs.cells[0]), kThumbLine), 50);
    for (int c = 1; c < kThumbsPerPage; ++c) {
        const RectI& cell = lay.thumbs.cells[c];
        // Black inside, grey frames around cell and band, no number, no tick box.
        const QRect inside(cell.left + 1, cell.top + 1, cell.right - cell.left - 2,
                           cell.bottom + 20 - cell.top - 2);
        const QRect cellInside(cell.left + 1, cell.top + 1, cell.right - cell.left - 2,
                               cell.bottom - cell.top - 2);
        // The cell itself must be purely black. The next check covers cell and band together and
        // so has to allow the grey of the line between them.
        EXPECT_EQ(CountColour(page2, cellInside, Qt::black),
                  cellInside.width() * cellInside.height())
            << c;
        EXPECT_EQ(CountIf(page2, inside,
                          [](QRgb p) { return p != qRgb(0, 0, 0) && p != qRgb(100, 100, 100); }),
                  0)
            << c;
        EXPECT_EQ(QColor(page2.pixel(cell.left, cell.top + 50)), kFrameGreyC) << c;
        EXPECT_EQ(QColor(page2.pixel(cell.left + 50, cell.bottom + 19)), kFrameGreyC) << c;
    }
    EXPECT_TRUE(ButtonActive(page2, lay.thumbs.previous));
    EXPECT_FALSE(ButtonActive(page2, lay.thumbs.next));
}

TEST(CycleThumbnails, InvalidCellGreySelectedFrameYellow) {
    CAnalysisResults r = MakeLoops(6);
    // One flag per cycle, 0 for invalid: index 2 is the invalid cycle, while index 4, selected
    // above, is valid, so grey ground and yellow frame are tested apart.
    SetFlags(r, {1, 1, 0, 1, 1, 1});
    const CycleScreenLayout lay = CycleLayout(kClient, kArrow);
    CycleViewState state;
    state.m_nSelCycle = 4;
    const QImage img = Screen(state, DataOf(r));

    for (int c = 0; c < 6; ++c) {
        const RectI& cell = lay.thumbs.cells[c];
        const QColor ground = c == 2 ? kCellGrey : QColor(Qt::black);
        EXPECT_EQ(QColor(img.pixel(cell.left + 4, cell.top + 4)), ground) << c;
        EXPECT_EQ(QColor(img.pixel(cell.right - 6, cell.bottom + 10)), ground) << "band " << c;
        // The tick box: white with a black tick when valid; no tick, inactive when not.
        const QRect box(cell.left + 3, cell.bottom + 3, 14, 14);
        // Comparing two truth values checks both directions: the tick must be there for valid
        // cycles and missing for the invalid one. The same form is used for the box colours and in
        // the path panel tests.
        EXPECT_EQ(CountColour(img, box, Qt::black) > 5, c != 2) << c;
        EXPECT_EQ(CountColour(img, box, Qt::white) > 50, c != 2) << c;
        EXPECT_EQ(CountColour(img, box, QColor(240, 240, 240)) > 50, c == 2) << c;
        // Frame around cell and band.
        const QColor frame = c == 4 ? kYellowC : kFrameGreyC;
        EXPECT_EQ(QColor(img.pixel(cell.left, cell.top + 100)), frame) << c;
        EXPECT_EQ(QColor(img.pixel(cell.right - 1, cell.bottom + 10)), frame) << c;
        EXPECT_EQ(QColor(img.pixel(cell.left + 60, cell.bottom + 19)), frame) << c;
    }
    // Cells past the last cycle stay black.
    EXPECT_EQ(CountColour(img, Q(lay.thumbs.cells[6]), kThumbLine), 0);
}

// Normal mode: which of valid, selected and mean cycles appear.
TEST(CyclePathPanel, ValidSelectedAndMeanCycles) {
    // The flags, the three switches and graphSize go in; cycles, yellow and red say whether the
    // green valid cycles, the selected one and the mean must be seen.
    struct Case {
        const char* name;
        std::vector<uint16_t> flags;
        bool valid, selected, mean;
        int graphSize;
        bool cycles, yellow, red;
    };
    const Case cases[] = {
        {"all shown", {1, 1, 1, 1}, true, true, true, 0, true, true, true},
        {"mean off", {1, 1, 1, 1}, true, true, false, 0, true, true, false},
        {"valid off", {1, 1, 1, 1}, false, true, true, 0, false, true, true},
        {"selected off", {1, 1, 1, 1}, true, false, true, 0, true, false, true},
        // The selected cycle shows even when invalid; no mean without a valid cycle.
        {"none valid, fixed size", {0, 0, 0, 0}, true, true, true, 20, false, true, false},
    };
    const RectI panel(503, 0, 1000, 700);
    for (const Case& c : cases) {
        CAnalysisResults r = MakeLoops(4);
        // The mean lies behind the cycles, at the index equal to their number, here 4. It is
        // copied before SetFlags and put back afterwards, so the slot holds a path even when no
        // cycle is valid.
        const auto staleMean = r.m_pPathOpen[4];
        SetFlags(r, c.flags);
        r.m_pPathOpen[4] = staleMean; // a mean left over must not be drawn either
        CycleViewState state;
        state.m_nSelCycle = 1;
        state.m_bShowValid = c.valid;
        state.m_bShowSelected = c.selected;
        state.m_bShowMean = c.mean;
        CycleDrawData data = DataOf(r);
        // The case without valid cycles needs a fixed size: with 0 the size is fitted to the valid
        // cycles, the scale becomes 0 and not even the selected cycle is drawn, as the next test
        // shows.
        data.colours.graphSize = c.graphSize;
        double s = 0;
        const QImage img = Panel(panel, state, data, DrawTarget{}, &s);
        EXPECT_GT(s, 0) << c.name;
        EXPECT_EQ(CountColour(img, img.rect(), kCycleC) > 100, c.cycles) << c.name;
        EXPECT_EQ(CountColour(img, img.rect(), kYellowC) > 100, c.yellow) << c.name;
        EXPECT_EQ(CountColour(img, img.rect(), kMeanC) > 100, c.red) << c.name;
        EXPECT_GT(CountColour(img, Q(panel), kGridC), 1000) << c.name;
        // Drawing stays inside the panel.
        EXPECT_EQ(CountIf(img, QRect(0, 0, panel.left, 700),
                          [](QRgb p) { return (p | 0xFF000000u) != qRgb(255, 0, 255); }),
                  0)
            << c.name;
    }
}

TEST(CyclePathPanel, AllInvalidWithFittedSizeShowsOnlyTheBackground) {
    CAnalysisResults r = MakeLoops(4);
    SetFlags(r, {0, 0, 0, 0});
    const RectI panel(503, 0, 1000, 700);
    for (int16_t sd : {0, 1}) {
        CycleViewState state;
        state.m_bSDMode = sd;
        state.sd = SdValuesOf(MakeLoops(4)); // left over from before
        CycleDrawData data = DataOf(r);
        // A ground that is neither black nor the canvas's magenta: the full pixel count then
        // proves that the panel was filled with the colour from the data and that nothing was
        // drawn over it.
        data.colours.background = 0x402010;
        // Starts at 1 so that the expected 0 must come from the drawing and not from the initial
        // value.
        double s = 1;
        const QImage img = Panel(panel, state, data, DrawTarget{}, &s);
        EXPECT_EQ(s, 0) << sd;
        EXPECT_EQ(CountColour(img, Q(panel), ColorFromRef(0x402010)),
                  panel.width() * panel.height())
            << sd;
    }
}

// Without calibration the paths are still fitted to the panel (GraphSize cannot apply), and no
// grid is drawn.
TEST(CyclePathPanel, WithoutCalibrationPathsButNoGrid) {
    const CAnalysisResults r = MakeLoops(5);
    const RectI panel(503, 0, 1000, 700);
    for (int16_t sd : {0, 1}) {
        CycleViewState state;
        state.m_bSDMode = sd;
        state.sd = SdValuesOf(r);
        CycleDrawData data = DataOf(r);
        double calibrated = 0;
        // Drawn only for its scale, before the calibration is removed; the picture is thrown away.
        Panel(panel, state, data, DrawTarget{}, &calibrated);
        data.pixelsPerMM = 0;
        // With calibration this would fix the scale. Equality with the fitted scale below shows
        // that it is ignored when there is no millimetre size.
        data.colours.graphSize = 12;
        double s = 0;
        const QImage img = Panel(panel, state, data, DrawTarget{}, &s);
        // The fit's scale does not depend on the millimetre size.
        EXPECT_NEAR(s, calibrated, 1e-9) << sd;
        EXPECT_GT(CountColour(img, Q(panel), kMeanC), 100) << sd;
        EXPECT_EQ(CountColour(img, Q(panel), kGridC), 0) << sd;
    }
}

TEST(CyclePathPanel, GraphSizeTwelveShowsFifteenMillimetres) {
    // Whatever the size of the paths, the shorter side (450) holds 3 five-millimetre units.
    const RectI panel(0, 0, 600, 450);
    for (double size : {0.5, 1.0, 3.0}) {
        const CAnalysisResults r = MakeLoops(5, size);
        CycleViewState state;
        CycleDrawData data = DataOf(r);
        data.colours.graphSize = 12;
        double s = 0;
        const QImage img = Panel(panel, state, data, DrawTarget{}, &s);
        // 450 / 3 = 150 pixels for each 5 mm unit, and 5 mm are 5 × kPixelsPerMM in the recorded
        // data; their quotient is the scale, with no share for the paths' size.
        EXPECT_DOUBLE_EQ(s, 150.0 / (5 * kPixelsPerMM)) << size;
        // Thick 5 mm rows at t + 40, +150, +300 across the panel (5 mm grid).
        for (int y : {40, 190, 340})
            EXPECT_GT(CountColour(img, QRect(0, y, 600, 1), kGridC) +
                          CountColour(img, QRect(0, y - 1, 600, 1), kGridC),
                      500)
                << size << " " << y;
        // Row 115 lies halfway between the thick rows at 40 and 190. Only vertical grid lines may
        // cross it, which add a few pixels each.
        EXPECT_LT(CountColour(img, QRect(0, 115, 600, 1), kGridC), 30) << size;
    }
}

// In SD mode the selected value-list row is the one yellow marker: rows 0..10 the opening
// levels, rows 11..20 the closing levels 9..0. On paper nothing is yellow.
TEST(CyclePathPanel, SdRowHighlightsItsMarker) {
    const CAnalysisResults r = MakeLoops(6);
    const RectI panel(0, 0, 600, 700);
    CycleViewState state;
    state.m_bSDMode = 1;
    state.sd = SdValuesOf(r);
    ASSERT_GT(state.sd.m_ptSDClose[6].y, 0);
    // Without deviations every marker is a small plus, so that its centre is its box's centre;
    // one known deviation shows the half-lengths.
    state.sd.m_ptSDOpen.fill(CPointD(0, 0));
    state.sd.m_ptSDClose.fill(CPointD(0, 0));
    state.sd.m_ptSDClose[6] = CPointD(16, 8);
    const CycleDrawData data = DataOf(r);

    // -1 is no row of the list, so no marker may be yellow; this picture also supplies the scale
    // for the expected places.
    state.m_nSDRow = -1;
    double s = 0;
    const QImage none = Panel(panel, state, data, DrawTarget{}, &s);
    ASSERT_GT(s, 0);
    EXPECT_EQ(CountColour(none, none.rect(), kYellowC), 0);
    EXPECT_GT(CountColour(none, none.rect(), kMeanC), 100);

    // Captures state by reference and leaves the row it was last given in it, so later drawings
    // must set m_nSDRow themselves.
    auto boxOf = [&](int row) {
        state.m_nSDRow = static_cast<int16_t>(row);
        const QImage img = Panel(panel, state, data, DrawTarget{});
        return BoxOf(img, kYellowC);
    };
    auto expected = [&](int row) {
        // Row 14 gives closing level 20 - 14 = 6, row 11 level 9 and row 20 level 0. Closing level
        // 10 has no row of its own.
        const CPointD p = row <= 10 ? state.sd.m_ptMeanOpen[row] : state.sd.m_ptMeanClose[20 - row];
        // Half a data unit times the scale, without the panel's origin. The result is therefore
        // useful only as a difference between two rows.
        return QPointF(p.x * 0.5 * s, p.y * 0.5 * s);
    };
    // Opening level 10 is drawn last, so its marker is never covered.
    const QPointF deepest = QRectF(boxOf(10)).center();
    for (int row : {0, 1, 4, 14, 17, 20}) {
        // Measuring from the marker of row 10 cancels the unknown origin on both sides. The
        // tolerance of 1.5 covers rounding to whole pixels at both markers.
        const QPointF d = QRectF(boxOf(row)).center() - deepest;
        const QPointF want = expected(row) - expected(10);
        EXPECT_NEAR(d.x(), want.x(), 1.5) << row;
        EXPECT_NEAR(d.y(), want.y(), 1.5) << row;
    }
    // Row 14 is closing level 6: a cross of half-lengths 16 / 2 × s and 8 / 2 × s with its ticks.
    const QRect cross = boxOf(14);
    // An arm on each side, truncated to whole pixels, plus the centre pixel: a scale of 2.6 would
    // give 2 × 20 + 1 = 41.
    EXPECT_NEAR(cross.width(), 2 * static_cast<int>(8 * s) + 1, 2);
    EXPECT_NEAR(cross.height(), 2 * static_cast<int>(4 * s) + 1, 2);
    EXPECT_LE(boxOf(4).width(), 7);

    const RectI sheet(0, 0, 1700, 1900);
    // The same row that gave a yellow cross on screen, so the missing yellow on paper is due to
    // the target and not to the selection.
    state.m_nSDRow = 14;
    const QImage paper = Panel(sheet, state, data, DrawTarget{true, 0.5});
    Keep(paper, "cycle_sd_paper.png");
    EXPECT_EQ(CountColour(paper, paper.rect(), kYellowC), 0);
    EXPECT_GT(CountColour(paper, paper.rect(), kMeanC), 1000);
}

TEST(CycleScreen, MeasuringArrow) {
    struct Case {
        int16_t dragState;
        QPoint start, end;
        bool drawn;
    };
    // The arrow needs both a drag state of 1 and an end point that is set; an end x of -1
    // suppresses it even while the state is 1.
    const Case cases[] = {{1, {650, 300}, {850, 300}, true},
                          {-1, {650, 300}, {850, 300}, false},
                          {1, {650, 300}, {-1, 300}, false}};
    for (const Case& c : cases) {
        CycleViewState state;
        state.m_nDragState = c.dragState;
        state.m_ptDragStart = c.start;
        state.m_ptDragEnd = c.end;
        CycleDrawData data; // no analysis: only the panels' backgrounds
        const QImage img = Screen(state, data);
        // A range instead of one exact colour, so that softened edge pixels count too.
        auto greenish = [](QRgb p) { return qGreen(p) > 100 && qRed(p) < 40 && qBlue(p) < 40; };
        // Leaves out 10 pixels at the start and 20 at the tip, where the head is. Of the 170
        // columns nearly all must be green in at least one of the two rows' worth of pixels.
        const int shaft = CountIf(img, QRect(660, 299, 170, 2), greenish);
        // Rows 292 to 298 lie above the shaft's rows 299 and 300, so only the widening head can
        // colour them.
        const int head = CountIf(img, QRect(838, 292, 12, 7), greenish);
        EXPECT_EQ(shaft >= 160, c.drawn) << c.dragState << " " << c.end.x();
        EXPECT_EQ(head > 0, c.drawn) << c.dragState << " " << c.end.x();
        if (!c.drawn) {
            EXPECT_EQ(CountIf(img, img.rect(), greenish), 0);
        }
        // Button face between the panels, black thumbnail panel, black path panel.
        EXPECT_EQ(QColor(img.pixel(500, 300)), QColor(240, 240, 240));
        EXPECT_EQ(QColor(img.pixel(200, 100)), QColor(Qt::black));
    }
}

TEST(CycleScreen, WholeWindow) {
    CAnalysisResults r = MakeLoops(9);
    SetFlags(r, {1, 1, 1, 0, 1, 1, 1, 1, 1});
    CycleViewState state;
    state.m_nSelCycle = 2;
    // The arrow lies wholly in the path panel, so this draws thumbnails, an invalid cycle, a
    // selection, paths and arrow in a single picture.
    state.m_nDragState = 1;
    state.m_ptDragStart = {620, 500};
    state.m_ptDragEnd = {760, 420};
    double s = 0;
    const QImage img = Screen(state, DataOf(r), &s);
    Keep(img, "cycle_screen.png");
    EXPECT_GT(s, 0);
    const CycleScreenLayout lay = CycleLayout(kClient, kArrow);
    EXPECT_GT(CountColour(img, Q(lay.pathPanel), kMeanC), 100);
    // The mean is drawn only among the paths; red in the thumbnails would mean that it had leaked
    // into a cell.
    EXPECT_EQ(CountColour(img, Q(lay.thumbPanel), kMeanC), 0);
    // The left edge of the third cell, x = 248, at a height inside the first row (0 to 207): the
    // selected cycle's frame.
    EXPECT_EQ(QColor(img.pixel(lay.thumbs.cells[2].left, 100)), kYellowC);
}

} // namespace
