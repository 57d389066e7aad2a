#pragma once
// The distance dialog of the two-point calibration (dialog 141): the user enters the
// distance between the two points in millimetres. OK is refused (string 241, focus back on
// the field) while the value, read as a real number, is not above 0.

#include <QDialog>

class QLineEdit;

class CSetCalibDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSetCalibDlg(QWidget* parent = nullptr);

    // The accepted distance in millimetres.
    double Millimetres() const { return m_dMillimetres; }
    QLineEdit* DistanceEdit() const { return m_pEdit; }

    void accept() override;

private:
    QLineEdit* m_pEdit;
    double m_dMillimetres = 0;
};
