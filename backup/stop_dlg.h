#pragma once
// Dialog 129: the database is flagged as damaged. "コピーを中断する" (the default) ends
// with bkid::kStopResultStop; the reset button asks message 114 and, on Yes, ends with
// bkid::kStopResultReset (No leaves the dialog open).

#include <QDialog>

class CStop : public QDialog {
    Q_OBJECT
public:
    explicit CStop(QWidget* parent = nullptr);

private:
    void OnReset();
};
