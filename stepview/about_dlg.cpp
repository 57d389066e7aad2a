#include "stepview/about_dlg.h"

#include "stepview/resource_ids.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CStepviewAboutDlg::CStepviewAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg_%1").arg(svid::kDlgAbout));
    setWindowTitle(QStringLiteral("バージョン情報"));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QStringLiteral("Stepview バージョン 2.0"), this);
    QFont big = name->font();
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    name->setFont(big);
    layout->addWidget(name);
    layout->addWidget(new QLabel(QStringLiteral("Copyright (C) Tarvel corp."), this));
    auto* notice = new QLabel(
        QStringLiteral("ステップ画像は、治療の内容を患者様に説明するための補助資料です。\n"
                       "治療の結果を保証する手引き書ではありません。"),
        this);
    notice->setWordWrap(true);
    layout->addWidget(notice);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
