/*
 * Binds keys to command ids and carries out the edit commands on whichever text field has the
 * focus. Installed shortcuts go through the command registry like other actions. The edit
 * functions work apart from that: they look up the focused widget afresh on each call and keep no
 * state, and the executing one first asks the enabling one.
 */
#include "framework/accelerators.h"

#include "framework/std_ids.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace fw {

const std::vector<Accelerator>& StandardAccelerators() {
    static const std::vector<Accelerator> table = {
        {QKeySequence(Qt::CTRL | Qt::Key_P), kIdFilePrint},
        {QKeySequence(Qt::CTRL | Qt::Key_X), kIdEditCut},
        {QKeySequence(Qt::SHIFT | Qt::Key_Delete), kIdEditCut},
        {QKeySequence(Qt::CTRL | Qt::Key_Insert), kIdEditCopy},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), kIdEditPaste},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), kIdEditUndo},
        {QKeySequence(Qt::ALT | Qt::Key_Backspace), kIdEditUndo},
        {QKeySequence(Qt::Key_F6), kIdNextPane},
        {QKeySequence(Qt::SHIFT | Qt::Key_F6), kIdPrevPane},
    };
    return table;
}

void InstallAccelerators(QWidget* window, CommandRegistry& commands,
                         const std::vector<Accelerator>& table) {
    for (const Accelerator& entry : table) {
        QAction* action = commands.MakeAction(entry.id, entry.keys.toString(), window);
        action->setShortcut(entry.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // Adding the action to the window is what makes its shortcut live, since it sits in no
        // menu or toolbar here.
        window->addAction(action);
    }
}

namespace {

// The text field with the focus, as one of the three kinds that edit text.
struct FocusedText {
    QLineEdit* line = nullptr;
    QTextEdit* rich = nullptr;
    QPlainTextEdit* plain = nullptr;
};

// The three classes do not derive from one another, so at most one pointer is set. With no focus,
// or another kind of widget, all three are null.
FocusedText Focused() {
    QWidget* w = QApplication::focusWidget();
    return {qobject_cast<QLineEdit*>(w), qobject_cast<QTextEdit*>(w),
            qobject_cast<QPlainTextEdit*>(w)};
}

} // namespace

bool CanEditFocusedText(int id) {
    const FocusedText f = Focused();
    if (f.line) {
        switch (id) {
        case kIdEditCut:
            return !f.line->isReadOnly() && f.line->hasSelectedText();
        case kIdEditCopy:
            // A field that masks its text, as for passwords, must not give it away through the
            // clipboard.
            return f.line->hasSelectedText() && f.line->echoMode() == QLineEdit::Normal;
        case kIdEditPaste:
            return !f.line->isReadOnly();
        case kIdEditUndo:
            return !f.line->isReadOnly() && f.line->isUndoAvailable();
        default:
            return false;
        }
    }
    // Generic because the two multi-line editors offer the same calls without a common base class
    // that declares them.
    auto textCase = [id](auto* edit) {
        const bool selection = edit->textCursor().hasSelection();
        switch (id) {
        case kIdEditCut:
            return !edit->isReadOnly() && selection;
        case kIdEditCopy:
            return selection;
        case kIdEditPaste:
            // Unlike the line edit case, this also depends on the clipboard holding something the
            // editor accepts.
            return !edit->isReadOnly() && edit->canPaste();
        case kIdEditUndo:
            return !edit->isReadOnly() && edit->document()->isUndoAvailable();
        default:
            return false;
        }
    };
    if (f.rich)
        return textCase(f.rich);
    if (f.plain)
        return textCase(f.plain);
    return false;
}

void EditFocusedText(int id) {
    // Asked again because focus or selection may have changed since the command was enabled. It
    // also turns away ids other than the four edit commands.
    if (!CanEditFocusedText(id))
        return;
    const FocusedText f = Focused();
    auto apply = [id](auto* edit) {
        switch (id) {
        case kIdEditCut:
            edit->cut();
            break;
        case kIdEditCopy:
            edit->copy();
            break;
        case kIdEditPaste:
            edit->paste();
            break;
        case kIdEditUndo:
            edit->undo();
            break;
        default:
            break;
        }
    };
    if (f.line)
        apply(f.line);
    else if (f.rich)
        apply(f.rich);
    else if (f.plain)
        apply(f.plain);
}

} // namespace fw
