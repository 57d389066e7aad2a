#pragma once
// Toolbars and dialog bars of a frame. Each bar is a movable QToolBar (the gripper of a
// rebar band) named by its resource id, so code and tests can find it. Toolbars and dialog
// bars number apart (toolbar 162 and dialog bar 162 are different bars).

#include "framework/command.h"

#include <QString>

#include <vector>

class QMainWindow;
class QToolBar;
class QWidget;

namespace fw {

// One toolbar button: command id and caption; id 0 is a separator.
struct ToolButton {
    int id = 0;
    QString text;
};

// A toolbar `barId` on `window` with one action per button, routed along `chain` (the
// main chain when empty). Buttons show their caption.
QToolBar* AddToolBar(QMainWindow* window, CommandRegistry& commands, int barId,
                     const std::vector<ToolButton>& buttons, ChainSource chain = {});

// A dialog bar `barId` on `window` at `area` hosting `content`.
QToolBar* AddDialogBar(QMainWindow* window, int barId, QWidget* content, Qt::ToolBarArea area);

// The toolbar `barId` of `window`, null when it has none.
QToolBar* FindBar(const QMainWindow* window, int barId);
// The dialog bar `barId` of `window`, null when it has none.
QToolBar* FindDialogBar(const QMainWindow* window, int barId);

// The dialog bars of `window` in the order they were added.
std::vector<QToolBar*> DialogBars(const QMainWindow* window);

// Enter and Escape: the keys that would end a dialog, which a dialog bar swallows.
inline bool IsDialogCloseKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

// The action for command `id` on bar `bar`, null when the bar has none.
class QAction* FindBarAction(const QToolBar* bar, int id);

} // namespace fw
