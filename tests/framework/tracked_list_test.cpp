// Row colouring of CTrackedListCtrl, checked on the rendered list.
#include "framework/tracked_list.h"

#include <QApplication>
#include <QHeaderView>

#include <gtest/gtest.h>

namespace {

// Checks row colours by painting a CTrackedListCtrl into an image and reading its pixels.
// RowColour samples 3 pixels inside the right edge of column 1, whose text is empty, so it meets
// the row background and no glyph. The positions come from the viewport and must be mapped to the
// list, because the image covers the whole widget with its header.
QColor RowColour(CTrackedListCtrl& list, const QImage& image, int row) {
    const QRect cell = list.visualRect(list.model()->index(row, 1));
    const QPoint at = list.viewport()->mapTo(&list, cell.topLeft() + QPoint(cell.width() - 3, 2));
    return image.pixelColor(at);
}

TEST(TrackedList, RowColoursFollowBothOptionBits) {
    CTrackedListCtrl list;
    list.setColumnCount(2);
    list.setRowCount(4);
    for (int r = 0; r < 4; ++r) {
        list.setItem(r, 0, new QTableWidgetItem(QString::number(r)));
        list.setItem(r, 1, new QTableWidgetItem(QString()));
    }
    // Row 1 holds the value to be marked; row 2 holds another value and must stay unmarked.
    list.SetItemData(1, -1);
    list.SetItemData(2, 7);
    list.resize(300, 200);
    list.show();

    const QColor odd(255, 255, 230);
    const QColor even(230, 240, 255);
    const QColor marked(255, 150, 150);
    const QColor plain = list.palette().color(QPalette::Base);
    struct Case {
        int options;
        QColor rows[4];
    };
    // Rows count from 0, so row 0 takes the even colour. With both bits set the mark wins on row
    // 1, while row 3 keeps its odd colour.
    const Case cases[] = {
        {0, {plain, plain, plain, plain}},
        {CTrackedListCtrl::kAlternateRows, {even, odd, even, odd}},
        {CTrackedListCtrl::kMarkMinusOne, {plain, marked, plain, plain}},
        {CTrackedListCtrl::kAlternateRows | CTrackedListCtrl::kMarkMinusOne,
         {even, marked, even, odd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        list.SetOptions(c.options);
        // A selected row would be painted in the highlight colour instead of the one under test.
        list.clearSelection();
        const QImage image = list.grab().toImage();
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(RowColour(list, image, r), c.rows[r]) << "row " << r;
    }
}

// A disabled list (a tracking run) keeps the text of its red rows as dark as when enabled.
TEST(TrackedList, TextOnAMarkedRowStaysReadableWhileDisabled) {
    CTrackedListCtrl list;
    list.setColumnCount(1);
    list.setRowCount(2);
    list.setItem(0, 0, new QTableWidgetItem(QStringLiteral("WWWWWWWW")));
    list.setItem(1, 0, new QTableWidgetItem(QStringLiteral("WWWWWWWW")));
    list.SetItemData(0, -1);
    list.SetOptions(CTrackedListCtrl::kMarkMinusOne);
    list.resize(300, 120);
    list.show();
    list.clearSelection();
    list.setEnabled(false);
    const QImage image = list.grab().toImage();
    // The darkest pixel of each row's cell: the text.
    auto darkest = [&](int row) {
        const QRect cell = list.visualRect(list.model()->index(row, 0));
        // Starts at the lightest grey, so the first darker pixel replaces it.
        int least = 255;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QPoint at = list.viewport()->mapTo(&list, QPoint(x, y));
                least = std::min(least, qGray(image.pixel(at)));
            }
        return least;
    };
    const QColor text = list.palette().color(QPalette::Active, QPalette::Text);
    // The margin of 40 grey levels allows for smoothed glyph edges; text in a paler disabled
    // colour would exceed it.
    EXPECT_LE(darkest(0), qGray(text.rgb()) + 40);
}

} // namespace
