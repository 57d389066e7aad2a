/*
 * Builds the whole about box in its constructor: a column of labels above an OK button that
 * accepts the dialog. The dialog is the Qt parent of its widgets and deletes them.
 */
#include "kvt/app/about_dlg.h"

#include "kvt/app/app_strings.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg_about"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(Res(kStrAppTitle), this);
    QFont big = name->font();
    // Enlarging relative to the label's own font keeps the title in proportion.
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    name->setFont(big);
    layout->addWidget(name);
    layout->addWidget(new QLabel(QStringLiteral("顎運動解析プログラム"), this));
    layout->addWidget(new QLabel(QStringLiteral("Copyright (C) Tarvel corp."), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
