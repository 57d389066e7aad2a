#pragma once
// The host toolkit's window helpers: toolbar captions and tips inside dialogs, the
// input-method-aware edit, and the report list with alternating rows and sorting.

#include <QLineEdit>
#include <QTableWidget>

class QToolBar;

// Captions of the non-separator buttons of `toolbar`, in order, from the comma-separated
// `list`; buttons beyond the list keep their caption.
void SetText2ToolbarOfDlg(QToolBar* toolbar, const QString& list);

// Tooltips of the non-separator buttons of `toolbar` inside `window`: the entries of the
// comma-separated `tips`, or each button's caption where `tips` has none. `delayMs`, the
// wake-up delay the suite asks for, is not applied: Qt keeps one delay for all tooltips.
void SetTip2ToolbarOfDlg(QWidget* window, QToolBar* toolbar, const QString& tips = {},
                         int delayMs = 500);

// Edit control that selects an input-method mode while it has the focus: 0 for names and
// comments (Japanese input on), 2 for name readings (katakana input).
class CEditEx : public QLineEdit {
    Q_OBJECT
public:
    explicit CEditEx(QWidget* parent = nullptr);

    // Mode as above; `enable` non-zero turns input-method handling on.
    void SetIMEModes(int mode, int enable);
    int IMEMode() const { return m_nMode; }

private:
    int m_nMode = -1;
};

// Report-style list: whole-row selection, one selected row, sortable by column.
class CXListCtrlQN : public QTableWidget {
    Q_OBJECT
public:
    explicit CXListCtrlQN(QWidget* parent = nullptr);

    // Non-zero: alternating row backgrounds.
    void EnableBkRow(int enable);
    // The selected row, -1 when none.
    int GetSelIndex() const;
    // Sorts by `column`, ascending for order 0, descending otherwise; numbers compare as
    // numbers when both texts are numbers.
    void OrderItems(int column, int order);
};
