#include "framework/tracked_list.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Paints each cell's background from the list's row colouring, then the cell as usual.
class RowColourDelegate : public QStyledItemDelegate {
public:
    explicit RowColourDelegate(CTrackedListCtrl* list) : QStyledItemDelegate(list), m_pList(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QColor bk = m_pList->RowBackground(index.row());
        if (!bk.isValid() || (option.state & QStyle::State_Selected)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->fillRect(option.rect, bk);
        // On a coloured row the text keeps its normal colour while the list is disabled (as
        // during a tracking run): the disabled grey is unreadable on the red error rows.
        QStyleOptionViewItem shown(option);
        shown.palette.setColor(QPalette::Disabled, QPalette::Text,
                               option.palette.color(QPalette::Active, QPalette::Text));
        QStyledItemDelegate::paint(painter, shown, index);
    }

private:
    CTrackedListCtrl* m_pList;
};

} // namespace

CTrackedListCtrl::CTrackedListCtrl(QWidget* parent) : QTableWidget(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    setShowGrid(false);
    setItemDelegate(new RowColourDelegate(this));
}

void CTrackedListCtrl::SetOptions(int options) {
    m_nOptions = options;
    viewport()->update();
}

qlonglong CTrackedListCtrl::ItemData(int row) const {
    const QTableWidgetItem* first = item(row, 0);
    return first ? first->data(Qt::UserRole).toLongLong() : 0;
}

void CTrackedListCtrl::SetItemData(int row, qlonglong value) {
    QTableWidgetItem* first = item(row, 0);
    if (!first) {
        first = new QTableWidgetItem;
        setItem(row, 0, first);
    }
    first->setData(Qt::UserRole, value);
    viewport()->update();
}

QColor CTrackedListCtrl::RowBackground(int row) const {
    QColor colour;
    if (m_nOptions & kAlternateRows)
        colour = (row % 2 == 1) ? QColor(255, 255, 230) : QColor(230, 240, 255);
    if ((m_nOptions & kMarkMinusOne) && ItemData(row) == -1)
        colour = QColor(255, 150, 150);
    return colour;
}
