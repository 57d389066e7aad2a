#pragma once
// The one function through which every message box and modal question is shown, so that
// tests can answer them without a screen.

#include <QString>

#include <functional>

class QWidget;

namespace fw {

// Buttons (low nibble), icon (next nibble; none when 0) and default button of a question;
// combine one of each.
enum AskStyle : int {
    kOk = 0x0,
    kOkCancel = 0x1,
    kYesNoCancel = 0x3,
    kYesNo = 0x4,
    kIconStop = 0x10,
    kIconQuestion = 0x20,
    kIconWarning = 0x30,
    kIconInformation = 0x40,
    kDefaultButton2 = 0x100, // the second button (No, Cancel) is the default
};

// Answers.
enum AskResult : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// Shows `text` with the buttons and icon of `style` over `parent` (the active window when
// null) and returns the button pressed. Closing the box counts as Cancel where there is a
// Cancel button, else as the only or the negative button (OK, No).
int Ask(const QString& text, int style = kOk | kIconWarning, QWidget* parent = nullptr);

// Replaces the box by `answerer` (text, style) → answer; an empty function restores it.
// Returns the previous answerer.
using Answerer = std::function<int(const QString& text, int style)>;
Answerer SetAnswerer(Answerer answerer);

// The save dialog: a file name for `defaultName` with `filter` (e.g. "CSVファイル (*.csv)")
// and `suffix` added when the name has none, asking before an existing file is replaced;
// empty when cancelled. Tests replace it like the question box.
QString AskSaveFileName(QWidget* parent, const QString& defaultName, const QString& filter,
                        const QString& suffix);
using SaveFileAsker = std::function<QString(const QString& defaultName, const QString& filter)>;
SaveFileAsker SetSaveFileAsker(SaveFileAsker asker);

} // namespace fw
