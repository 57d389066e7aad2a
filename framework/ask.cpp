/*
 * Shows modal questions and the save dialog, or hands them to a replacement function when one is
 * set. Each of the two has its own process-wide hook, empty at first, which is consulted before
 * any widget is created, so replaced calls need no screen. The setters return the former hook, so
 * a caller can put it back afterwards.
 */
#include "framework/ask.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace fw {
namespace {

Answerer& CurrentAnswerer() {
    static Answerer answerer;
    return answerer;
}

QMessageBox::Icon IconOf(int style) {
    // The style packs its parts into separate bits. For kYesNo | kIconQuestion | kDefaultButton2 =
    // 0x124, this mask gives 0x20, the button mask gives 0x4, and 0x100 remains for the default
    // button.
    switch (style & 0xF0) {
    case kIconStop:
        return QMessageBox::Critical;
    case kIconQuestion:
        return QMessageBox::Question;
    case kIconInformation:
        return QMessageBox::Information;
    case kIconWarning:
        return QMessageBox::Warning;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

int Ask(const QString& text, int style, QWidget* parent) {
    if (CurrentAnswerer())
        return CurrentAnswerer()(text, style);

    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setIcon(IconOf(style));
    box.setText(text);
    box.setWindowTitle(QApplication::applicationDisplayName());
    switch (style & 0x0F) {
    case kOkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // The escape button is what exec() reports when the box is closed without a click, so
        // closing yields kIdCancel here and kIdNo for a plain yes/no question.
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case kYesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case kYesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    }
    if (style & kDefaultButton2) {
        const auto second = (style & 0x0F) == kYesNo || (style & 0x0F) == kYesNoCancel
                                ? QMessageBox::No
                                : QMessageBox::Cancel;
        // An OK-only box has no Cancel button, so the lookup gives null and the default stays as
        // it was.
        if (auto* b = qobject_cast<QPushButton*>(box.button(second)))
            box.setDefaultButton(b);
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return kIdOk;
    case QMessageBox::Yes:
        return kIdYes;
    case QMessageBox::No:
        return kIdNo;
    default:
        return kIdCancel;
    }
}

Answerer SetAnswerer(Answerer answerer) {
    // The moved-from function is left in an unspecified state, so the assignment that follows must
    // not be dropped.
    Answerer previous = std::move(CurrentAnswerer());
    CurrentAnswerer() = std::move(answerer);
    return previous;
}

} // namespace fw

namespace fw {

namespace {
SaveFileAsker& CurrentSaveAsker() {
    static SaveFileAsker asker;
    return asker;
}
} // namespace

QString AskSaveFileName(QWidget* parent, const QString& defaultName, const QString& filter,
                        const QString& suffix) {
    // The replacement is not given the suffix, and its answer is returned unchanged.
    if (CurrentSaveAsker())
        return CurrentSaveAsker()(defaultName, filter);
    QFileDialog dialog(parent ? parent : QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

SaveFileAsker SetSaveFileAsker(SaveFileAsker asker) {
    SaveFileAsker previous = std::move(CurrentSaveAsker());
    CurrentSaveAsker() = std::move(asker);
    return previous;
}

} // namespace fw
