#pragma once
// Report list with row colouring (used by the tracking screen's frame list and the cycle
// lists). Option bit 0: alternating row backgrounds, (255, 255, 230) for odd rows and
// (230, 240, 255) for even rows. Bit 1: rows whose item data is -1 get (255, 150, 150)
// instead. The item data of a row is the Qt::UserRole value of its first column.

#include <QTableWidget>

class CTrackedListCtrl : public QTableWidget {
    Q_OBJECT
public:
    enum Option : int { kAlternateRows = 0x1, kMarkMinusOne = 0x2 };

    explicit CTrackedListCtrl(QWidget* parent = nullptr);

    int Options() const { return m_nOptions; }
    void SetOptions(int options);

    // Item data of `row` (0 when none) and setting it.
    qlonglong ItemData(int row) const;
    void SetItemData(int row, qlonglong value);

    // The text background of `row` under the current options; invalid for the default.
    QColor RowBackground(int row) const;

private:
    int m_nOptions = 0;
};
