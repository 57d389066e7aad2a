/*
 * Offers a list of radio buttons in a modal dialog and writes the confirmed index into a variable
 * of the caller. The base class builds the window and handles OK and Cancel; the derived classes
 * supply the texts and a Commit that stores the result. The position of a choice in the list is
 * its value throughout, so reordering the list changes what callers receive.
 */
#include "kvt/app/select_dialogs.h"

#include "framework/controls.h"
#include "kvt/app/resource_ids.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CSelectDlgBase::CSelectDlgBase(int dialogId, const QString& title, const QString& group,
                               const std::vector<Choice>& choices, QWidget* owner)
    : QDialog(owner), m_pGroup(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("dlg_%1").arg(dialogId));
    setWindowTitle(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(group, this);
    auto* boxLayout = new QVBoxLayout(box);
    for (size_t i = 0; i < choices.size(); ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(choices[i].text), box);
        fw::SetControlId(radio, choices[i].controlId);
        // A hidden choice still joins the group, so Choose can select it although the user cannot
        // click it.
        radio->setVisible(choices[i].visible);
        // The explicit id makes checkedId return the list index; without it the group would assign
        // negative ids of its own.
        m_pGroup->addButton(radio, static_cast<int>(i));
        boxLayout->addWidget(radio);
    }
    layout->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectDlgBase::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSelectDlgBase::reject);
    layout->addWidget(buttons);
    if (QAbstractButton* first = m_pGroup->button(0))
        first->setChecked(true);
}

// A value without a button leaves the current choice as it is.
void CSelectDlgBase::Choose(int value) {
    if (QAbstractButton* b = m_pGroup->button(value))
        b->setChecked(true);
}

void CSelectDlgBase::showEvent(QShowEvent* event) {
    if (parentWidget())
        parentWidget()->raise();
    QDialog::showEvent(event);
}

void CSelectDlgBase::accept() {
    // checkedId is -1 when nothing is checked; that counts as choice 0.
    m_nSelection = std::max(0, m_pGroup->checkedId());
    // Commit runs before the dialog ends, so the caller's variable is already set when exec
    // returns.
    Commit(m_nSelection);
    QDialog::accept();
}

void CSelectDlgBase::reject() {
    m_nStatus = 0;
    QDialog::reject();
}

// The caller's variable is held by reference and must outlive the dialog; after Cancel it keeps
// its old value.
CNewOperationSelect::CNewOperationSelect(uint8_t& direction, QWidget* owner)
    : CSelectDlgBase(kvtid::kDlgPlane, QStringLiteral("顎運動解析"),
                     QStringLiteral("解析項目の選択"),
                     {{kvtid::kCtlFrontal, "前頭面", true},
                      {kvtid::kCtlSagittal, "矢状面", true},
                      {kvtid::kCtlHorizontal, "水平面", true}},
                     owner),
      m_direction(direction) {}

void CNewOperationSelect::Commit(int selection) {
    m_direction = static_cast<uint8_t>(selection);
}

CNewCombinationSelectDlg::CNewCombinationSelectDlg(int32_t& choice, QWidget* owner)
    : CSelectDlgBase(kvtid::kDlgCombination, QStringLiteral("処理選択"), QString(),
                     {{kvtid::kCtl3DData, "３Ｄデータ作成", true},
                      {kvtid::kCtlHorizontalData, "水平面データ作成", true},
                      {kvtid::kCtlCompare, "解析データの比較", true},
                      {kvtid::kCtlCombination, "組み合わせ", false}},
                     owner),
      m_choice(choice) {}

void CNewCombinationSelectDlg::Commit(int selection) {
    m_choice = selection;
}
