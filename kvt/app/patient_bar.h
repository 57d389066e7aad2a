#pragma once
// The patient bar (dialog 151) on the left of the main frame: the basic data of the
// patient the host suite started the program for. Read-only for the user; saving an
// analysis copies its values back into the application.

#include "kvt/appcore/app_state.h"

#include <QWidget>

class CEditEx;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

class CPatientInfoDlg : public QWidget {
    Q_OBJECT
public:
    explicit CPatientInfoDlg(CKvtAppState& app, QWidget* parent = nullptr);

    // Fills the controls from the application's patient fields; the birth date is split
    // into its year, month and day fields (all empty for a date too short to split).
    void RefreshFromApp();
    // The values the controls show.
    PatientFields Fields() const;
    // First step of saving, with a wait cursor: makes sure the analysis root exists, then
    // takes the controls' values into the application and makes sure the patient's data
    // folder exists. When the root cannot be created shows message 233 and changes
    // nothing. Returns whether the values were taken.
    bool ApplyToApp();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CKvtAppState& m_app;
    QLineEdit* m_pRegNo;
    QLineEdit* m_pPatientId;
    CEditEx* m_pKana;
    CEditEx* m_pName;
    QLineEdit* m_pYear;
    QLineEdit* m_pMonth;
    QLineEdit* m_pDay;
    QRadioButton* m_pMale;
    QRadioButton* m_pFemale;
    QPlainTextEdit* m_pComment;
};
