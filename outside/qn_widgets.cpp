/*
 * Implements toolbar, edit and table helpers on top of Qt widgets. The two toolbar functions match
 * comma-separated texts to buttons by position, using `ButtonActions` so that separators take up
 * no entry. The list sorts through `SortItem`, which `OrderItems` puts into the column before
 * sorting.
 */
#include "outside/qn_widgets.h"

#include <QAction>
#include <QHeaderView>
#include <QToolBar>

#include <algorithm>
#include <vector>

namespace {

std::vector<QAction*> ButtonActions(QToolBar* toolbar) {
    std::vector<QAction*> buttons;
    for (QAction* a : toolbar->actions()) {
        if (!a->isSeparator())
            buttons.push_back(a);
    }
    return buttons;
}

// Item comparing as a number when both texts read as numbers.
class SortItem : public QTableWidgetItem {
public:
    explicit SortItem(const QTableWidgetItem& other) : QTableWidgetItem(other) {}
    // Qt's sort calls this operator. As text "10" comes before "9"; read as numbers, 9 comes
    // before 10. If either text is not a number, both compare as text.
    bool operator<(const QTableWidgetItem& other) const override {
        bool a = false;
        bool b = false;
        const double x = text().toDouble(&a);
        const double y = other.text().toDouble(&b);
        if (a && b)
            return x < y;
        return text() < other.text();
    }
};

} // namespace

void SetText2ToolbarOfDlg(QToolBar* toolbar, const QString& list) {
    if (!toolbar)
        return;
    const QStringList captions = list.split(QLatin1Char(','));
    const std::vector<QAction*> buttons = ButtonActions(toolbar);
    // Stops at the shorter of the two: "A,B" on three buttons changes the first two, and surplus
    // captions are dropped.
    for (size_t i = 0; i < buttons.size() && i < static_cast<size_t>(captions.size()); ++i)
        buttons[i]->setText(captions[static_cast<qsizetype>(i)]);
}

void SetTip2ToolbarOfDlg(QWidget* /*window*/, QToolBar* toolbar, const QString& tips,
                         int /*delayMs*/) {
    if (!toolbar)
        return;
    // Splitting an empty string yields one empty entry, which would count as the first button's
    // tip and displace its caption.
    const QStringList list = tips.isEmpty() ? QStringList{} : tips.split(QLatin1Char(','));
    const std::vector<QAction*> buttons = ButtonActions(toolbar);
    for (size_t i = 0; i < buttons.size(); ++i) {
        const auto at = static_cast<qsizetype>(i);
        buttons[i]->setToolTip(at < list.size() ? list[at] : buttons[i]->text());
    }
}

CEditEx::CEditEx(QWidget* parent) : QLineEdit(parent) {}

void CEditEx::SetIMEModes(int mode, int enable) {
    m_nMode = mode;
    setAttribute(Qt::WA_InputMethodEnabled, enable != 0);
    // Mode 2 asks for the reading of a name: prefer upper-case (katakana) input.
    setInputMethodHints(mode == 2 ? Qt::ImhPreferUppercase : Qt::ImhNone);
}

CXListCtrlQN::CXListCtrlQN(QWidget* parent) : QTableWidget(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
}

void CXListCtrlQN::EnableBkRow(int enable) {
    setAlternatingRowColors(enable != 0);
}

int CXListCtrlQN::GetSelIndex() const {
    // At most one row is selected in this mode, so the first entry is the whole answer.
    const QModelIndexList rows =
        selectionModel() ? selectionModel()->selectedRows() : QModelIndexList{};
    return rows.isEmpty() ? -1 : rows.front().row();
}

void CXListCtrlQN::OrderItems(int column, int order) {
    // Plain items compare as text; replace them by items that compare numbers as numbers.
    for (int r = 0; r < rowCount(); ++r) {
        QTableWidgetItem* item = this->item(r, column);
        // Cells may be empty, and those converted by an earlier sort are kept.
        if (item && !dynamic_cast<SortItem*>(item)) {
            auto* copy = new SortItem(*item);
            // `setItem` deletes the item it replaces, so `item` and any pointer to it held
            // elsewhere are invalid from here on.
            setItem(r, column, copy);
        }
    }
    sortItems(column, order == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}
