#pragma once
// Control ids: a widget carries its dialog control id in its object name ("ctl_1072"), so
// code and tests address controls by the ids the dialogs were designed with.

#include <QString>
#include <QWidget>

namespace fw {

inline QString ControlName(int id) {
    return QStringLiteral("ctl_%1").arg(id);
}

// Names `widget` after control `id` and returns it.
template <class W> W* SetControlId(W* widget, int id) {
    widget->setObjectName(ControlName(id));
    return widget;
}

// Control `id` below `root` (any depth), null when there is none of type W.
template <class W = QWidget> W* FindControl(const QWidget* root, int id) {
    return root ? root->findChild<W*>(ControlName(id)) : nullptr;
}

} // namespace fw
