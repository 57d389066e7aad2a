/*
 * Builds the form of read-only patient fields and moves values between those controls and the
 * application state that the dialog holds by reference. RefreshFromApp copies the state into the
 * controls, and the constructor ends with it, so a new bar shows the current patient. Later
 * changes to the state need another RefreshFromApp call to become visible. In the other direction
 * Fields collects what the controls show and ApplyToApp hands that to the application, so saving
 * uses the displayed values, not the state directly.
 */
#include "kvt/app/patient_bar.h"

#include "framework/ask.h"
#include "framework/bars.h"
#include "framework/controls.h"
#include "framework/wait_cursor.h"
#include "kvt/app/resource_ids.h"
#include "kvt/appcore/qt_strings.h"
#include "outside/qn_widgets.h"
#include "outside/tool.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Gives UTF-8 bytes, so kana and kanji in the fields survive the way back into the std::string
// members.
std::string S(const QString& s) {
    return s.toStdString();
}

// The fields are read-only, so their text limits never cut a value the program sets.
template <class E> E* ReadOnlyEdit(QWidget* parent, int id) {
    // Each control gets its number at creation; the E* result keeps the concrete type, so the
    // caller can store it in a typed member.
    auto* edit = fw::SetControlId(new E(parent), id);
    edit->setReadOnly(true);
    return edit;
}

} // namespace

CPatientInfoDlg::CPatientInfoDlg(CKvtAppState& app, QWidget* parent) : QWidget(parent), m_app(app) {
    setObjectName(QStringLiteral("dlg_%1").arg(kvtid::kDlgPatientBar));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* group = new QGroupBox(QStringLiteral("患者基本情報"), this);
    auto* form = new QFormLayout(group);

    m_pRegNo = ReadOnlyEdit<QLineEdit>(group, kvtid::kCtlRegNo);
    form->addRow(QStringLiteral("登録No"), m_pRegNo);
    m_pPatientId = ReadOnlyEdit<QLineEdit>(group, kvtid::kCtlPatientId);
    form->addRow(QStringLiteral("患者ＩＤ"), m_pPatientId);
    m_pKana = ReadOnlyEdit<CEditEx>(group, kvtid::kCtlKana);
    m_pKana->SetIMEModes(2, 1);
    form->addRow(QStringLiteral("フリガナ"), m_pKana);
    m_pName = ReadOnlyEdit<CEditEx>(group, kvtid::kCtlName);
    m_pName->SetIMEModes(0, 1);
    form->addRow(QStringLiteral("患者氏名"), m_pName);

    auto* birth = new QWidget(group);
    auto* birthRow = new QHBoxLayout(birth);
    birthRow->setContentsMargins(0, 0, 0, 0);
    m_pYear = ReadOnlyEdit<QLineEdit>(birth, kvtid::kCtlBirthYear);
    m_pMonth = ReadOnlyEdit<QLineEdit>(birth, kvtid::kCtlBirthMonth);
    m_pDay = ReadOnlyEdit<QLineEdit>(birth, kvtid::kCtlBirthDay);
    m_pYear->setFixedWidth(48);
    m_pMonth->setFixedWidth(28);
    m_pDay->setFixedWidth(28);
    birthRow->addWidget(m_pYear);
    birthRow->addWidget(new QLabel(QStringLiteral("年"), birth));
    birthRow->addWidget(m_pMonth);
    birthRow->addWidget(new QLabel(QStringLiteral("月"), birth));
    birthRow->addWidget(m_pDay);
    birthRow->addWidget(new QLabel(QStringLiteral("日"), birth));
    birthRow->addStretch();
    // A fixed vertical policy keeps this nested row at the height of its fields instead of letting
    // it take spare space.
    birth->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    form->addRow(QStringLiteral("生年月日"), birth);

    auto* sex = new QWidget(group);
    auto* sexRow = new QHBoxLayout(sex);
    sexRow->setContentsMargins(0, 0, 0, 0);
    m_pMale = fw::SetControlId(new QRadioButton(QStringLiteral("男"), sex), kvtid::kCtlMale);
    m_pFemale = fw::SetControlId(new QRadioButton(QStringLiteral("女"), sex), kvtid::kCtlFemale);
    // Radio buttons have no read-only mode, so they are disabled instead; setChecked and isChecked
    // still work on them.
    m_pMale->setEnabled(false);
    m_pFemale->setEnabled(false);
    sexRow->addWidget(m_pMale);
    sexRow->addWidget(m_pFemale);
    sexRow->addStretch();
    sex->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    form->addRow(QStringLiteral("性別"), sex);

    m_pComment = ReadOnlyEdit<QPlainTextEdit>(group, kvtid::kCtlPatientComment);
    m_pComment->setFixedHeight(90);
    form->addRow(QStringLiteral("コメント"), m_pComment);

    // The fields stay together at the top however tall the bar grows.
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    outer->addWidget(group);
    outer->addStretch();
    // Has to come last, because RefreshFromApp writes through every control pointer set above.
    RefreshFromApp();
}

void CPatientInfoDlg::RefreshFromApp() {
    const PatientFields& p = m_app.m_patient;
    m_pRegNo->setText(Q(p.m_strRegNo));
    m_pPatientId->setText(Q(p.m_strPatientId));
    m_pKana->setText(Q(p.m_strKana));
    m_pName->setText(Q(p.m_strName));
    const Nengappi date = SplitNengappi(p.m_strBirthDate);
    m_pYear->setText(Q(date.year));
    m_pMonth->setText(Q(date.month));
    m_pDay->setText(Q(date.day));
    // Both buttons share one parent and exclude each other. On a change from male to female,
    // setChecked(false) on the checked male button has no effect; checking the female button in
    // the next line is what clears it.
    m_pMale->setChecked(p.m_nSex == 0);
    m_pFemale->setChecked(p.m_nSex != 0);
    m_pComment->setPlainText(Q(p.m_strComment));
}

// The reverse of RefreshFromApp, read from the controls alone. Any sex value other than 0 is shown
// as female and comes back as 1, so a stored 2 would return as 1.
PatientFields CPatientInfoDlg::Fields() const {
    PatientFields p;
    p.m_strRegNo = S(m_pRegNo->text());
    p.m_strPatientId = S(m_pPatientId->text());
    p.m_strKana = S(m_pKana->text());
    p.m_strName = S(m_pName->text());
    p.m_strBirthDate =
        JoinNengappi(Nengappi{S(m_pYear->text()), S(m_pMonth->text()), S(m_pDay->text())});
    p.m_strComment = S(m_pComment->toPlainText());
    p.m_nSex = m_pFemale->isChecked() ? 1 : 0;
    return p;
}

bool CPatientInfoDlg::ApplyToApp() {
    std::string message;
    {
        // The inner block ends the wait cursor before the message box below opens, so the user
        // does not answer it under an hourglass.
        fw::WaitCursor wait;
        message = m_app.ApplyPatientBar(Fields());
    }
    // An empty text means success; any other text is the reason for refusal, shown to the user
    // before false tells the caller to stop saving.
    if (!message.empty()) {
        fw::Ask(Q(message), fw::kOk | fw::kIconWarning, this);
        return false;
    }
    return true;
}

void CPatientInfoDlg::keyPressEvent(QKeyEvent* event) {
    // The bar never closes: Enter and Escape end here (the comment field keeps Enter).
    if (fw::IsDialogCloseKey(event->key()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}
