#pragma once
// Accelerator tables: key sequences bound to command ids. Each entry becomes a window-wide
// shortcut action that routes its command along the main chain, so a key reaches the
// active view first, as a toolbar button does. Text fields keep the keys they handle
// themselves (Ctrl+X in a line edit cuts there).

#include "framework/command.h"

#include <QKeySequence>

#include <vector>

class QWidget;

namespace fw {

struct Accelerator {
    QKeySequence keys;
    int id = 0;
};

// Ctrl+P prints; Ctrl+X and Shift+Delete cut, Ctrl+Insert copies, Shift+Insert pastes,
// Ctrl+Z and Alt+Backspace undo; F6 and Shift+F6 move to the next and previous pane.
const std::vector<Accelerator>& StandardAccelerators();

// Adds one shortcut action per entry to `window`, routed along the main chain of
// `commands`.
void InstallAccelerators(QWidget* window, CommandRegistry& commands,
                         const std::vector<Accelerator>& table);

// The edit commands (cut, copy, paste, undo) on the text field that has the focus.
// Enabled only when that field can do it (selection, not read-only, undo available).
bool CanEditFocusedText(int id);
void EditFocusedText(int id);

} // namespace fw
