// The value list shows every number whole: each cell at least as wide as its text, and the
// list as wide as its columns, for the widest numbers the lists show.
#include "framework/tracked_list.h"
#include "kvt/views/cycle_value_dlg.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

// Level rows hold a label and four values, cycle rows a name and two; the cycles stay empty
// outside velocity mode.
CycleValueTables WideTables(CycleValueMode mode) {
    CycleValueTables t;
    t.mode = mode;
    for (int level = 0; level < 20; ++level)
        t.levels.push_back({{std::to_string(level), "-123.45", "123.45", "-123.45", "123.45"}, 0});
    if (mode == CycleValueMode::Velocity)
        for (const char* name : {"1", "2", "12", "平均"})
            t.cycles.push_back({{name, "123.45", "1234.56"}, 0});
    return t;
}

void ExpectWholeTexts(CTrackedListCtrl* list, const char* which) {
    // The style's margin plus one pixel on both sides of the text, as Qt's item views leave it: a
    // style margin of 2 gives 6.
    const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    const QFontMetrics metrics(list->font());
    // An empty list would pass the loops below without a single cell being checked.
    ASSERT_GT(list->rowCount(), 0) << which;
    for (int r = 0; r < list->rowCount(); ++r)
        for (int c = 0; c < list->columnCount(); ++c) {
            const QTableWidgetItem* item = list->item(r, c);
            ASSERT_NE(item, nullptr) << which;
            EXPECT_GE(list->visualItemRect(item).width(),
                      metrics.horizontalAdvance(item->text()) + margin)
                << which << " row " << r << " column " << c << ": " << item->text().toStdString();
        }
    // A maximum of 0 means there is nothing to scroll to, so the columns fit the viewport.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << which << ": columns cut off";
}

TEST(ValueList, CellsShowTheirWholeTextForTheWidestNumbers) {
    for (CycleValueMode mode : {CycleValueMode::Path, CycleValueMode::Velocity}) {
        CCyrcleValueDlg dlg(mode);
        dlg.SetTablesSource(WideTables(mode), [](CycleValueTables&) {}, [] { return std::string(); });
        // The size hint is taken after the tables are set, with the rows in place; processing
        // events after show() lets the layout settle before cells are measured.
        dlg.resize(dlg.sizeHint());
        dlg.show();
        QApplication::processEvents();
        ExpectWholeTexts(dlg.LevelList(), "levels");
        if (mode == CycleValueMode::Velocity)
            ExpectWholeTexts(dlg.CycleList(), "cycles");
    }
}

} // namespace
