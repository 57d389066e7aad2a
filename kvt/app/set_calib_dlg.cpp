/*
 * Asks for a distance in millimetres and closes with OK only once the text reads as a finite
 * number above 0. The accepted value is kept in the dialog for the caller to fetch afterwards;
 * until then, and after Cancel, it stays at 0 in a new dialog.
 */
#include "kvt/app/set_calib_dlg.h"

#include "framework/ask.h"
#include "framework/controls.h"
#include "kvt/app/app_strings.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr int kDlgSetCalib = 141;
constexpr int kCtlDistance = 1031;
} // namespace

CSetCalibDlg::CSetCalibDlg(QWidget* parent)
    : QDialog(parent), m_pEdit(fw::SetControlId(new QLineEdit(this), kCtlDistance)) {
    setObjectName(QStringLiteral("dlg_%1").arg(kDlgSetCalib));
    setWindowTitle(QStringLiteral("２点間の距離指定"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("二点間の距離をmm単位で指定してください。"), this));
    // Five characters, the decimal point included: "123.4" just fits.
    m_pEdit->setMaxLength(5);
    layout->addWidget(m_pEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSetCalibDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_pEdit->setFocus();
}

void CSetCalibDlg::accept() {
    bool ok = false;
    const double mm = m_pEdit->text().trimmed().toDouble(&ok);
    // Text that is no number reads as 0, like an empty field.
    if (!ok || !std::isfinite(mm) || mm <= 0) {
        fw::Ask(Res(kStrEnterDistance), fw::kOk | fw::kIconWarning, this);
        m_pEdit->setFocus();
        m_pEdit->selectAll();
        return;
    }
    m_dMillimetres = mm;
    QDialog::accept();
}
