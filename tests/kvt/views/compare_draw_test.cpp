// The path comparison: slots filled from comparison data, the analyses offered for a slot,
// the panel layout, the common scale, hit testing and what a panel draws.

#include "kvt/views/compare_draw.h"

#include "common/archive.h"
#include "text_recorder.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace drawtest;
namespace fs = std::filesystem;

// A slot whose points span x from minX to maxX and y from 0 to depth millimetres.
CompareSlot SlotSpanning(double minX, double maxX, double depth, double fileScale) {
    ComparisonData d;
    d.magic = kKvdcMagic;
    d.date = "20240301";
    d.plane = 0;
    d.scale = fileScale;
    d.opening = {{0, 0}, {maxX, depth / 2}, {maxX / 2, depth}};
    d.closing = {{minX, depth / 2}, {0, 0.5}};
    CompareSlot slot;
    FillSlot(slot, d, "A");
    return slot;
}

TEST(CompareSlots, FillFromPixelAndMillimetreFiles) {
    ComparisonData px;
    px.magic = kKvcMagic;
    px.date = "20240301";
    px.comment = "c";
    px.plane = 1;
    px.scale = 10;
    px.opening = {{100, 50}, {120, 80}, {110, 250}};
    px.closing = {{80, 150}, {100, 60}};
    CompareSlot slot;
    FillSlot(slot, px, "0000000003");
    ASSERT_EQ(slot.m_bSlotLoaded, 1);
    EXPECT_EQ(slot.m_strSlotName, "0000000003");
    EXPECT_EQ(slot.m_nSlotPlane, 1);
    EXPECT_DOUBLE_EQ(slot.m_dSlotScale, 10);
    ASSERT_EQ(slot.m_arrSlotOpen.size(), 3u);
    ASSERT_EQ(slot.m_arrSlotClose.size(), 2u);
    // Millimetres relative to the first opening point.
    EXPECT_EQ(slot.m_arrSlotOpen[0], CPointD(0, 0));
    EXPECT_EQ(slot.m_arrSlotOpen[1], CPointD(2, 3));
    EXPECT_EQ(slot.m_arrSlotClose[0], CPointD(-2, 10));
    EXPECT_DOUBLE_EQ(slot.m_dSlotMinY, 0);
    EXPECT_DOUBLE_EQ(slot.m_dSlotMaxY, 20);
    EXPECT_EQ(slot.m_dSlotBounds, (std::array<double, 4>{-2, 0, 2, 25}));

    // Millimetre files are taken as they are.
    ComparisonData mm = px;
    mm.magic = kKvdcMagic;
    FillSlot(slot, mm, "B");
    EXPECT_EQ(slot.m_arrSlotOpen[1], CPointD(120, 80));
    EXPECT_DOUBLE_EQ(slot.m_dSlotMinY, 50);
    EXPECT_EQ(slot.m_dSlotBounds, (std::array<double, 4>{80, 0, 120, 205}));

    // No opening point, or a pixel file without a scale: nothing to show. Clearing keeps the
    // bounds.
    ComparisonData noOpening = px, noScale = px;
    noOpening.opening.clear();
    noScale.scale = 0;
    for (const ComparisonData& empty : {noOpening, noScale}) {
        FillSlot(slot, empty, "C");
        EXPECT_EQ(slot.m_bSlotLoaded, 0);
        EXPECT_TRUE(slot.m_arrSlotOpen.empty());
    }
    ClearSlot(slot);
    EXPECT_TRUE(slot.m_strSlotName.empty());
    EXPECT_EQ(slot.m_dSlotBounds, (std::array<double, 4>{80, 0, 120, 205}));
}

TEST(CompareSlots, ListsAnalysisAndHorizontalFilesByTheirLeadingFields) {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    auto write = [&](const std::string& name, const std::function<void(ArchiveWriter&)>& body) {
        ArchiveWriter w;
        body(w);
        const std::vector<uint8_t> bytes = w.takeBytes();
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    write("0000000001.kvt", [](ArchiveWriter& w) {
        w.writeString("KVT 0.0.0.4");
        w.writeString("0000000007.avi");
        w.writeI32(3);
        w.writeString("20200105");
        w.writeI32(0);
        w.writeU8(1);
    });
    write("0000000002.kvt", [](ArchiveWriter& w) {
        w.writeString("KVT 0.0.0.8");
        w.writeString("20240301");
        w.writeString("右咀嚼");
        w.writeU8(0);
    });
    write("0000000003.kvt", [](ArchiveWriter& w) {
        w.writeString("JHD 0.0.0.1");
        w.writeString("20240302");
        w.writeString("h");
        w.writeU8(2);
    });
    write("0000000004.kvt", [](ArchiveWriter& w) { w.writeString("QN3D 0.0.0.1"); });
    write("0000000005.kvt", [](ArchiveWriter& w) {
        w.writeString("KVT 0.0.0.8");
        w.writeString("2024"); // ends before its comment
    });
    write("0000000006.kvc", [](ArchiveWriter& w) { w.writeString("KVC 0.0.0.1"); });
    fs::create_directory(folder / "0000000009.kvt");

    std::vector<ComparableAnalysis> rows = ListComparableAnalyses(folder);
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    // A file of a known kind that ends inside its leading fields is listed too, marked as
    // not readable (none of these files reads to its end).
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].name, "0000000005");
    for (const ComparableAnalysis& row : rows)
        EXPECT_FALSE(row.readable) << row.name;
    EXPECT_EQ(rows[0].name, "0000000001");
    EXPECT_EQ(rows[0].date, "20200105");
    EXPECT_EQ(rows[0].plane, 1);
    EXPECT_EQ(rows[0].comment, "");
    EXPECT_EQ(rows[1].comment, "右咀嚼");
    EXPECT_EQ(rows[2].plane, 2);
    EXPECT_TRUE(ListComparableAnalyses(folder / "missing").empty());
}

TEST(CompareLayout, ScreenPanelsAndTheFixedScale) {
    const CompareLayout two = CompareLayoutFor(RectI(0, 0, 1000, 600), 2, false);
    EXPECT_EQ(two.hw, 500);
    EXPECT_EQ(two.ch, 600);
    EXPECT_EQ(two.panels[1].frame, RectI(500, 0, 1000, 600));
    EXPECT_EQ(two.panels[0].inner, RectI(30, 40, 470, 570));
    EXPECT_EQ(two.panels[0].inner.width(), 440);
    EXPECT_EQ(two.panels[0].inner.height(), 530);
    // GraphSize 20: the shorter inner side spans 20 mm, loaded or not.
    CompareSlots slotList;
    EXPECT_DOUBLE_EQ(CompareScale(two, slotList, 20), 22.0);
    slotList[0] = SlotSpanning(-2, 3, 20, 10);
    EXPECT_DOUBLE_EQ(CompareScale(two, slotList, 20), 22.0);

    const CompareLayout four = CompareLayoutFor(RectI(0, 0, 1000, 600), 4, false);
    EXPECT_EQ(four.ch, 300);
    EXPECT_EQ(four.panels[3].frame, RectI(500, 300, 1000, 600));
    EXPECT_EQ(four.panels[2].bottom, RectI(0, 570, 500, 600));
    EXPECT_EQ(four.panels[1].right, RectI(970, 40, 1000, 270));
}

TEST(CompareLayout, AutomaticScaleFollowsTheSmallestProduct) {
    const CompareLayout lay = CompareLayoutFor(RectI(0, 0, 1000, 600), 2, false);
    CompareSlots slotList;
    EXPECT_DOUBLE_EQ(CompareScale(lay, slotList, 0), 0.0);
    // x from -2 to 3 mm, y 0 to 20 mm (stored max y 25): min(530 / 25, 440 / 10).
    slotList[0] = SlotSpanning(-2, 3, 20, 10);
    EXPECT_DOUBLE_EQ(CompareScale(lay, slotList, 0), 21.2);

    struct Case {
        double scale0, scale1, expected;
    } cases[] = {
        // Panel 1 fits at 530 / 45 = 11.78; its product decides only when it is smaller.
        {10, 30, 21.2},       // 212 < 353: panel 0 decides, not the smaller fit scale
        {10, 10, 530.0 / 45}, // 212 > 117.8: panel 1
        {0, 10, 530.0 / 45},  // a product of 0 counts as none
    };
    for (const Case& c : cases) {
        slotList[0] = SlotSpanning(-2, 3, 20, c.scale0);
        slotList[1] = SlotSpanning(-1, 1, 40, c.scale1);
        EXPECT_DOUBLE_EQ(CompareScale(lay, slotList, 0), c.expected) << c.scale0 << " " << c.scale1;
    }
    // Slots 2 and 3 count only while four panels are shown.
    slotList[2] = SlotSpanning(-20, 20, 100, 1);
    EXPECT_DOUBLE_EQ(CompareScale(lay, slotList, 0), 530.0 / 45);
    const CompareLayout four = CompareLayoutFor(RectI(0, 0, 1000, 600), 4, false);
    EXPECT_DOUBLE_EQ(CompareScale(four, slotList, 0), 230.0 / 105);
}

TEST(CompareLayout, HitTestExcludesRightAndBottomEdges) {
    const RectI client(0, 0, 1000, 600);
    struct Case {
        int screens, x, y, panel;
    } cases[] = {{2, 0, 0, 0},     {2, 499, 599, 0}, {2, 500, 10, 1}, {2, 1000, 10, -1},
                 {2, 10, 600, -1}, {4, 10, 299, 0},  {4, 10, 300, 2}, {4, 999, 599, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(CompareHitTest(client, c.screens, QPoint(c.x, c.y)), c.panel)
            << c.screens << " " << c.x << "," << c.y;
}

TEST(CompareLayout, PrintedPageBelowTheHeader) {
    // An A4 landscape printable area at 600 dpi.
    const int hp = 6774, vp = 4720;
    const CompareLayout lay = CompareLayoutFor(RectI(0, 350, hp, vp - 200), 2, true);
    EXPECT_DOUBLE_EQ(lay.u, 1.0);
    EXPECT_EQ(lay.panels[0].frame.top, 350);
    EXPECT_EQ(lay.hw, (hp - 10) / 2);
    EXPECT_EQ(lay.ch, (vp - 200) - 350 - 10);
    EXPECT_EQ(lay.marginTop, 300);
    EXPECT_EQ(lay.marginLeft, 200);
    EXPECT_EQ(lay.frameWidth, 5);
}

TEST(CompareTexts, AmplitudeRangeAndHeader) {
    // A path entirely to the right of the closed-mouth position, 3.2 mm wide.
    CompareSlot right = SlotSpanning(0, 3.2, 12.5, 10);
    EXPECT_EQ(CompareAmplitudeText(right), "振れ幅: 3.2mm (0.0mm,3.2mm)");
    EXPECT_EQ(CompareRangeText(right), "縦幅: 12.5mm");
    CompareSlot both = SlotSpanning(-1.25, 2.5, 8, 10);
    EXPECT_EQ(CompareAmplitudeText(both), "振れ幅: 3.8mm (-1.2mm,2.5mm)");
    // A left extent that rounds to nothing has no minus sign.
    EXPECT_EQ(CompareAmplitudeText(SlotSpanning(-0.04, 3.2, 12.5, 10)),
              "振れ幅: 3.2mm (0.0mm,3.2mm)");
    EXPECT_EQ(CompareHeaderText(both, "19900412"), "前頭面 撮影日 : 2024/03/01 (年齢: 33y10m)");
    // No birth date: no age instead of "0y0m".
    EXPECT_EQ(CompareHeaderText(both, ""), "前頭面 撮影日 : 2024/03/01");
}

TEST(CompareDraw, LabelsTheCentreColumnAndOriginRowNotAboveIt) {
    CompareSlots slotList;
    slotList[0] = SlotSpanning(-2, 3, 20, 10);
    CompareStyle style;
    style.colours.gridUnit = 0;
    style.birthDate = "19900412";
    CompareViewState state;
    TextRecorder rec(1000, 600);
    {
        QPainter dc(&rec);
        DrawCompareScreen(dc, RectI(0, 0, 1000, 600), state, slotList, style);
    }
    const CompareLayout lay = CompareLayoutFor(RectI(0, 0, 1000, 600), 2, false);
    const RectI in = lay.panels[0].inner;
    const double s = 21.2;
    const double oy = in.top + 5 * s;
    int columnZero = 0, rowZero = 0;
    for (const Line& l : JoinLines(rec.items)) {
        if (l.baseline < in.top) { // column labels above the inner rectangle
            if (l.text == QStringLiteral(" 0"))
                ++columnZero;
        } else if (l.left < in.left) { // row labels left of it
            EXPECT_GT(l.baseline, oy - s) << l.text.toStdString();
            if (l.text == QStringLiteral("  0"))
                ++rowZero;
        }
    }
    EXPECT_EQ(columnZero, 1);
    EXPECT_EQ(rowZero, 1);
}

TEST(CompareDraw, PanelsPathsAndTheSelectionFrame) {
    CompareSlots slotList;
    slotList[1] = SlotSpanning(-2, 3, 20, 10);
    CompareStyle style;
    style.colours.background = 0;
    style.colours.meanOpen = 0x0000FF;   // red
    style.colours.meanClose = 0xFF0000;  // blue
    style.colours.gridLine = 0x404040;
    CompareViewState state;
    state.m_nSelPanel = 1;
    QImage image(1000, 600, QImage::Format_RGB32);
    {
        QPainter dc(&image);
        DrawCompareScreen(dc, RectI(0, 0, 1000, 600), state, slotList, style);
    }
    auto count = [&](QRect area, QRgb colour) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += image.pixel(x, y) == colour;
        return n;
    };
    // The path lies in panel 1 only; panel 0 (empty) shows its white frame alone.
    EXPECT_GT(count(QRect(530, 40, 440, 530), qRgb(255, 0, 0)), 100);
    EXPECT_GT(count(QRect(530, 40, 440, 530), qRgb(0, 0, 255)), 100);
    EXPECT_EQ(count(QRect(30, 40, 440, 530), qRgb(255, 0, 0)), 0);
    EXPECT_EQ(count(QRect(30, 40, 440, 530), qRgb(0x40, 0x40, 0x40)), 0);
    EXPECT_EQ(image.pixel(0, 300), qRgb(255, 255, 255));
    // The yellow frame around panel 1, none when the selected panel is not shown.
    EXPECT_EQ(image.pixel(501, 300), qRgb(255, 255, 0));
    state.m_nSelPanel = 3;
    {
        QPainter dc(&image);
        DrawCompareScreen(dc, RectI(0, 0, 1000, 600), state, slotList, style);
    }
    EXPECT_EQ(count(image.rect(), qRgb(255, 255, 0)), 0);
}

} // namespace
