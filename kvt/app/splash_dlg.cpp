/*
 * Shows an empty frameless popup of fixed size that accepts itself through a single-shot timer or
 * a left click, whichever comes first.
 */
#include "kvt/app/splash_dlg.h"

#include <QMouseEvent>
#include <QTimer>

CSplashDlg::CSplashDlg(QWidget* parent) : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("dlg_171"));
    // 219 × 175 dialog units at the usual 8-point dialog font.
    resize(329, 284);
    QTimer::singleShot(100, this, &QDialog::accept);
}

void CSplashDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        accept();
    QDialog::mousePressEvent(event);
}
