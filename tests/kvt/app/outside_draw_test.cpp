// The host toolkit's drawing primitives and window helpers.
#include "outside/qn_widgets.h"
#include "outside/tools_draw.h"

#include <QAction>
#include <QImage>
#include <QPainter>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Each test draws on its own black 100 × 60 picture, so a pixel that is not black was put there by
// the call under test.
QImage Canvas() {
    QImage image(100, 60, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

TEST(ToolsDraw, ColourValuesAreRedGreenBlueFromTheLowByte) {
    // The low byte is red: 0x00C86432 splits into 0x32 red, 0x64 green and 0xC8 blue.
    EXPECT_EQ(ColorFromRef(0x00C86432), QColor(0x32, 0x64, 0xC8));
    EXPECT_EQ(RefFromColor(QColor(1, 2, 3)), 0x030201u);
}

TEST(ToolsDraw, PrimitivesDrawWhereAndHowTheyAreAsked) {
    QImage image = Canvas();
    {
        // The painter lives in its own block because it has to end before the picture's pixels are
        // read.
        QPainter dc(&image);
        // The centre comes to 10 × 2 + 5 = 25 on both axes, and 0x0000FF is red in this byte
        // order.
        CTools::Spot(dc, CPointD(10, 10), 2.0, QPoint(5, 5), 2, 0x0000FF, 0);
        CTools::Draw_Line(dc, 0, 50, 99, 50, 1, 0x00FF00, 0, 0);
        CTools::Draw_Line(dc, 0, 55, 99, 55, 1, 0x00FF00, 3, 3);
        CTools::DrawRect(dc, QRect(30, 5, 10, 10), 2.0, 1, 0xFF0000, 3);
    }
    // The spot is centred on point × scale + offset.
    EXPECT_EQ(image.pixelColor(25, 25), QColor(255, 0, 0));
    // Four pixels below the centre is background again, which limits how large the spot may be.
    EXPECT_EQ(image.pixelColor(25, 29), QColor(0, 0, 0));
    // Solid line: every pixel; dotted line: gaps.
    int solid = 0;
    int dotted = 0;
    for (int x = 0; x < 100; ++x) {
        solid += image.pixelColor(x, 50) == QColor(0, 255, 0);
        dotted += image.pixelColor(x, 55) == QColor(0, 255, 0);
    }
    EXPECT_EQ(solid, 100);
    // The bounds are wide on purpose: they demand a broken line without fixing the dash pattern.
    EXPECT_GT(dotted, 10);
    EXPECT_LT(dotted, 90);
    // Filled rectangle scaled by 2: (60, 10)-(80, 30).
    EXPECT_EQ(image.pixelColor(70, 20), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(85, 20), QColor(0, 0, 0));
}

TEST(ToolsDraw, CentredTextLandsInTheMiddleOfItsRectangle) {
    QImage image = Canvas();
    {
        QPainter dc(&image);
        CTools::Rect_Text(dc, image.rect(), QStringLiteral("動画"), 25, 0xC8C8C8,
                          kTextCenter | kTextVCenter | kTextSingleLine);
    }
    // Both start outside the picture, so the first coloured pixel sets them; right stays -1 when
    // nothing was drawn.
    int left = 100;
    int right = -1;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (image.pixelColor(x, y) != QColor(0, 0, 0)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    ASSERT_GE(right, 0) << "no text drawn";
    EXPECT_NEAR((left + right) / 2.0, 50, 4);
}

TEST(QnWidgets, ToolbarCaptionsSkipSeparatorsAndTipsDefaultToCaptions) {
    QToolBar bar;
    QAction* a = bar.addAction(QStringLiteral("a"));
    bar.addSeparator();
    QAction* b = bar.addAction(QStringLiteral("b"));
    QAction* c = bar.addAction(QStringLiteral("c"));
    // Two captions for three buttons: the separator uses none up, so the second goes to b and c
    // keeps its own.
    SetText2ToolbarOfDlg(&bar, QStringLiteral("保存,ｻｲｸﾙ"));
    EXPECT_EQ(a->text(), QStringLiteral("保存"));
    EXPECT_EQ(b->text(), QStringLiteral("ｻｲｸﾙ"));
    EXPECT_EQ(c->text(), QStringLiteral("c"));
    // One tip for three buttons: a takes it, b falls back to its caption.
    SetTip2ToolbarOfDlg(nullptr, &bar, QStringLiteral("tip"), 500);
    EXPECT_EQ(a->toolTip(), QStringLiteral("tip"));
    EXPECT_EQ(b->toolTip(), QStringLiteral("ｻｲｸﾙ"));
}

TEST(QnWidgets, ListSortsNumbersAsNumbersAndReportsTheSelection) {
    CXListCtrlQN list;
    list.setColumnCount(1);
    list.setRowCount(3);
    // Sorted as text these would run 10, 100, 9; as numbers they run 9, 10, 100.
    const char* values[] = {"10", "9", "100"};
    for (int r = 0; r < 3; ++r)
        list.setItem(r, 0, new QTableWidgetItem(QString::fromLatin1(values[r])));
    EXPECT_EQ(list.GetSelIndex(), -1);
    list.OrderItems(0, 0);
    EXPECT_EQ(list.item(0, 0)->text(), QStringLiteral("9"));
    EXPECT_EQ(list.item(2, 0)->text(), QStringLiteral("100"));
    list.selectRow(1);
    EXPECT_EQ(list.GetSelIndex(), 1);
}

} // namespace
