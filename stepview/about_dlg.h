#pragma once
// The about box (dialog 100): the version and a notice on what the step images are for.

#include <QDialog>

class CStepviewAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStepviewAboutDlg(QWidget* parent = nullptr);
};
