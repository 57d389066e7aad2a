/*
 * Asks what to do about a damage flag and reports the choice as the dialog's result code. It does
 * not touch the flag itself: the caller compares the result with kStopResultReset and removes the
 * file.
 */
#include "backup/stop_dlg.h"

#include "backup/backup_strings.h"
#include "backup/resource_ids.h"
#include "framework/ask.h"
#include "framework/controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CStop::CStop(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg_%1").arg(kDlgStop));
    setWindowTitle(QString::fromUtf8(kStopDlgCaption));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    for (const char* line : {kStopDlgLine1, kStopDlgLine2}) {
        auto* label = new QLabel(QString::fromUtf8(line), this);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    auto* stop = fw::SetControlId(new QPushButton(QString::fromUtf8(kStopDlgStopButton), this),
                                  bkid::kCtlStopCopy);
    auto* reset = fw::SetControlId(new QPushButton(QString::fromUtf8(kStopDlgResetButton), this),
                                   bkid::kCtlResetFlag);
    // Enter chooses stop. Without autoDefault, the reset button does not become the default when
    // it gets the focus.
    stop->setDefault(true);
    reset->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stop);
    buttons->addWidget(reset);
    buttons->addStretch();
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // Escape ends the dialog with 0 instead, which the caller treats like this result.
    connect(stop, &QPushButton::clicked, this, [this] { done(bkid::kStopResultStop); });
    connect(reset, &QPushButton::clicked, this, &CStop::OnReset);
}

void CStop::OnReset() {
    // The question is a child of this dialog, and only Yes reaches done.
    if (fw::Ask(QString::fromStdString(BkString(kStrResetQuestion)), fw::kYesNo, this) ==
        fw::kIdYes)
        done(bkid::kStopResultReset);
}
