#pragma once
// The about box (dialog 100): the version and a notice on what the step images are for.

#include <QDialog>
#include <QFontMetricsF>
#include <QStringList>

class CStepviewAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStepviewAboutDlg(QWidget* parent = nullptr);
};

// Japanese text broken into lines no wider than `width`: each paragraph ('\n') is broken
// only after punctuation (、。」 and the like) or a space, so that no word is split. A
// stretch longer than a line is broken where hiragana give way to other letters, and as a
// last resort anywhere.
QStringList WrapJapanese(const QString& text, const QFontMetricsF& metrics, double width);
