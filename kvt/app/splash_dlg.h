#pragma once
// Owner popup of the start-up selection dialogs (dialog 171): a blank window without
// controls that ends itself as with OK after 100 ms or on a left click.

#include <QDialog>

class CSplashDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSplashDlg(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
