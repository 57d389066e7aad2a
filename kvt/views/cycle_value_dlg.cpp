/*
 * Shows a document's cycle values as tables and writes them to a CSV file. The tables live in
 * m_tables. Refresh has them recalculated, either from the analysis results or by a function
 * another kind of document supplies, and ShowTables then copies them into the lists and measures
 * the width they need. Path mode uses the level list alone and passes standard deviations and the
 * selected row on to callbacks, while velocity mode also shows the cycle list. A source has to be
 * set before Refresh can bring in new values.
 */
#include "kvt/views/cycle_value_dlg.h"

#include "framework/ask.h"
#include "framework/controls.h"
#include "framework/tracked_list.h"
#include "kvt/appcore/qt_strings.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <QPushButton>

namespace {

// Each tuple holds heading, first width and whether the heading is right-aligned. The first width
// is also kept as the header property "leastWidth" plus the column number, from which FitColumns
// later takes its lower limit.
void SetColumns(CTrackedListCtrl* list, const std::vector<std::tuple<QString, int, bool>>& cols) {
    list->setColumnCount(static_cast<int>(cols.size()));
    QStringList headers;
    for (int c = 0; c < static_cast<int>(cols.size()); ++c) {
        const auto& [heading, width, right] = cols[size_t(c)];
        headers << heading;
        list->setColumnWidth(c, width);
        list->horizontalHeader()->setProperty("leastWidth" + QByteArray::number(c), width);
    }
    list->setHorizontalHeaderLabels(headers);
    // Runs after setHorizontalHeaderLabels because that call creates the header items; before it
    // horizontalHeaderItem would return null.
    for (int c = 0; c < static_cast<int>(cols.size()); ++c)
        list->horizontalHeaderItem(c)->setTextAlignment(
            (std::get<2>(cols[size_t(c)]) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    list->setShowGrid(true);
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
}

// Widens each column of `list` to its widest cell or heading; never below its first width.
void FitColumns(CTrackedListCtrl* list) {
    QHeaderView* header = list->horizontalHeader();
    for (int c = 0; c < list->columnCount(); ++c) {
        bool ok = false;
        const int least = header->property("leastWidth" + QByteArray::number(c)).toInt(&ok);
        list->resizeColumnToContents(c); // the widest cell or the heading
        // A column first set to 40 stays at 40 when its contents need 30 and grows to 55 when they
        // need 55. A column without the stored property has no lower limit.
        list->setColumnWidth(c, std::max(ok ? least : 0, list->columnWidth(c)));
    }
}

// The width `list` needs to show all its columns without a horizontal scroll bar, with room
// for the vertical one.
int ListWidthFor(const CTrackedListCtrl* list) {
    const QHeaderView* rows = list->verticalHeader();
    // isHidden reports an explicit hide only, so visible row heads are counted even before the
    // dialog is on screen. Their sizeHint is used because they may not have been laid out yet.
    int width = 2 * list->frameWidth() + (rows->isHidden() ? 0 : rows->sizeHint().width()) +
                list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    for (int c = 0; c < list->columnCount(); ++c)
        width += list->columnWidth(c);
    return width;
}

// Writes `rows` into `list`, which takes their number; cells keep the columns' alignment.
void Fill(CTrackedListCtrl* list, const std::vector<CycleValueRow>& rows) {
    if (list->rowCount() != static_cast<int>(rows.size()))
        list->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const CycleValueRow& row = rows[size_t(r)];
        for (int c = 0; c < list->columnCount(); ++c) {
            // A row with fewer cells than the list has columns gives empty texts, which also
            // clears whatever an earlier fill left there.
            const QString text = c < static_cast<int>(row.cells.size())
                                     ? QString::fromStdString(row.cells[size_t(c)])
                                     : QString();
            QTableWidgetItem* item = list->item(r, c);
            // Items are made once and then only get new text, so refreshing a table of the same
            // size keeps the selection.
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
                list->setItem(r, c, item);
            }
            item->setText(text);
        }
        list->SetItemData(r, row.itemData);
    }
}

} // namespace

// m_tables is made in the initialiser list because ShowTables, called below, fills the new lists
// from it. In path mode the cycle list gets no columns and stays hidden, and ShowTables and
// resizeEvent leave it out.
CCyrcleValueDlg::CCyrcleValueDlg(CycleValueMode mode, QWidget* parent)
    : QWidget(parent), m_tables(MakeCycleValueTables(mode)) {
    fw::SetControlId(this, valueid::kDialog);
    m_pCsv = fw::SetControlId(new QPushButton(QStringLiteral("CSV出力"), this), valueid::kCsv);
    m_pCsv->setGeometry(2, 2, 80, 24);
    m_pLevels = fw::SetControlId(new CTrackedListCtrl(this), valueid::kLevels);
    m_pLevels->SetOptions(CTrackedListCtrl::kAlternateRows);
    m_pCycles = fw::SetControlId(new CTrackedListCtrl(this), valueid::kCycles);
    m_pCycles->SetOptions(CTrackedListCtrl::kAlternateRows | CTrackedListCtrl::kMarkMinusOne);
    if (mode == CycleValueMode::Path) {
        SetColumns(m_pLevels, {{QString(), 20, false},
                               {"MX", 40, true},
                               {"SDX", 40, true},
                               {"MY", 40, true},
                               {"SDY", 40, true}});
        m_pCycles->hide();
    } else {
        SetColumns(m_pLevels, {{QString(), 20, false},
                               {Res(cycle_value_text::kSpeed), 40, true},
                               {"SD", 40, true},
                               {Res(cycle_value_text::kDistance), 50, true},
                               {"SD", 40, true}});
        SetColumns(m_pCycles, {{Res(cycle_value_text::kCycle), 50, false},
                               {Res(cycle_value_text::kTime), 40, true},
                               {Res(cycle_value_text::kMeanSpeed), 80, true}});
    }
    ShowTables();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    connect(m_pCsv, &QPushButton::clicked, this, [this] { ExportCsv(); });
    // Reports the topmost selected row, so a selection of rows 5, 3 and 4 gives 3, and -1 when
    // nothing is selected. m_rowSelected is tested at the time of the call, so it may be set after
    // construction.
    connect(m_pLevels, &QTableWidget::itemSelectionChanged, this, [this] {
        if (m_tables.mode != CycleValueMode::Path || !m_rowSelected)
            return;
        int row = -1;
        for (const QTableWidgetItem* item : m_pLevels->selectedItems())
            if (row < 0 || item->row() < row)
                row = item->row();
        m_rowSelected(row);
    });
}

// Only stores the functions; they are called at each Refresh or export, so the lists don't change
// until then.
void CCyrcleValueDlg::SetSource(std::function<const CAnalysisResults*()> results,
                                std::function<double()> pixelsPerMM,
                                std::function<double()> frameRate,
                                std::function<std::string()> planeName) {
    m_results = std::move(results);
    m_pixelsPerMM = std::move(pixelsPerMM);
    m_frameRate = std::move(frameRate);
    m_planeName = std::move(planeName);
}

// Once `refresh` is set, Refresh uses it and no longer asks the functions given to SetSource.
void CCyrcleValueDlg::SetTablesSource(CycleValueTables tables,
                                      std::function<void(CycleValueTables&)> refresh,
                                      std::function<std::string()> planeName) {
    m_tables = std::move(tables);
    m_refreshTables = std::move(refresh);
    m_planeName = std::move(planeName);
    // The lists take the new tables' row counts.
    m_pLevels->setRowCount(0);
    m_pCycles->setRowCount(0);
    ShowTables();
}

// A tables source takes precedence over the analysis results. Without either, the lists keep what
// they show.
void CCyrcleValueDlg::Refresh() {
    if (m_refreshTables) {
        m_refreshTables(m_tables);
        ShowTables();
        return;
    }
    const CAnalysisResults* results = m_results ? m_results() : nullptr;
    if (!results)
        return;
    const CycleValueInput in{*results, m_pixelsPerMM ? m_pixelsPerMM() : 0,
                             m_frameRate ? m_frameRate() : 0};
    if (m_tables.mode == CycleValueMode::Path) {
        CycleSdValues sd;
        // The standard deviations go to the sink only when RefreshPathValues returns true;
        // otherwise the receiver keeps its earlier ones.
        if (RefreshPathValues(in, m_tables, sd) && m_sdSink)
            m_sdSink(sd);
    } else {
        RefreshVelocityValues(in, m_tables);
    }
    ShowTables();
}

void CCyrcleValueDlg::Rebuild() {
    // Tables from SetTablesSource are not made again here, since MakeCycleValueTables would
    // replace their rows with those of the analysis. The fresh tables are shown before Refresh
    // because Refresh returns early without results, and the old numbers would then stay on
    // screen.
    if (!m_refreshTables) {
        m_tables = MakeCycleValueTables(m_tables.mode);
        ShowTables();
    }
    Refresh();
}

void CCyrcleValueDlg::ShowTables() {
    // Changing rows can alter the selection; with the signals blocked, m_rowSelected is not called
    // in the middle of a fill.
    const QSignalBlocker block(m_pLevels);
    Fill(m_pLevels, m_tables.levels);
    if (m_tables.mode == CycleValueMode::Velocity)
        Fill(m_pCycles, m_tables.cycles);
    // Every column as wide as its widest text at the list's font (at least its first width),
    // and the bar as wide as the widest list, so that no number is cut short.
    const int before = m_nContentWidth;
    m_nContentWidth = 0;
    for (CTrackedListCtrl* list : {m_pLevels, m_pCycles}) {
        if (list == m_pCycles && m_tables.mode != CycleValueMode::Velocity)
            continue;
        FitColumns(list);
        m_nContentWidth = std::max(m_nContentWidth, ListWidthFor(list));
    }
    // Makes the surrounding layout ask for the size hints again, needed only when the width they
    // are based on has changed.
    if (m_nContentWidth != before)
        updateGeometry();
}

QSize CCyrcleValueDlg::sizeHint() const {
    // The extra 4 are the 2-pixel margins resizeEvent leaves on both sides of the lists. A content
    // width of 200 gives the minimum of 270, one of 300 gives 304.
    return QSize(std::max(270, m_nContentWidth + 4), 520);
}

QSize CCyrcleValueDlg::minimumSizeHint() const {
    return QSize(std::max(250, m_nContentWidth + 4), 300);
}

// Writes m_tables as last filled, without refreshing first. Cancelling the file dialog and a
// failed write both return false, but only the failure shows a message.
bool CCyrcleValueDlg::ExportCsv() {
    const std::string plane = m_planeName ? m_planeName() : std::string();
    const QString name = QString::fromStdString(CycleValuesCsvDefaultName(plane, m_tables.mode));
    const QString path = fw::AskSaveFileName(this, name, QStringLiteral("CSVファイル (*.csv)"),
                                             QStringLiteral("csv"));
    if (path.isEmpty())
        return false;
    std::string error;
    if (!WriteCycleValuesCsv(path.toStdString(), m_tables, &error)) {
        fw::Ask(QString::fromStdString(error), fw::kOk | fw::kIconWarning, this);
        return false;
    }
    return true;
}

void CCyrcleValueDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    // bottom() is the last pixel row inside the button, hence the + 1. With the button at 2 and 24
    // high, the lists start at 28, 2 pixels below it.
    const int a = m_pCsv->geometry().bottom() + 1 + 2;
    if (m_tables.mode == CycleValueMode::Path) {
        m_pLevels->setGeometry(2, a, w - 4, h - (a - 2) - 4);
    } else {
        // At a height of 520, b is 246: the level list covers 28 to 271, the cycle list starts 3
        // pixels lower at 274 and ends at 518, 2 above the edge.
        const int b = (h - a) / 2;
        m_pLevels->setGeometry(2, a, w - 4, b - 3);
        m_pCycles->setGeometry(2, a + b, w - 4, h - a - b - 2);
    }
}
