#pragma once
// The suite's settings window. Kind 0 (analysis program): path colours, grid unit, graph
// size, marker configuration (ChaseHorz, POINTUSED) and search settings (AV, CAV,
// DetectingMode). Kind 1 (3-D viewer): colours, grid unit and graph size. The window reads
// the profile when it opens and writes what it shows on OK.

#include "outside/profile.h"

#include <QDialog>

#include <cstdint>
#include <map>
#include <string>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QWidget;

// Shows the settings window of `kind` over `parent` on the profile of
// CQNTools::GetProfilePath(). Returns 1 when the user confirmed and the settings were
// written, 0 otherwise.
int OpenQNSettingWnd(int kind, QWidget* parent);

class CQNSettingWnd : public QDialog {
    Q_OBJECT
public:
    CQNSettingWnd(int kind, CProfile profile, QWidget* parent = nullptr);

    // The colour shown for a `GLOBAL` colour key (ClrOfCycleOpen …), and setting it as the
    // colour button would.
    uint32_t Color(const std::string& key) const;
    void SetColor(const std::string& key, uint32_t value);

    // Writes every shown setting; false when the profile cannot be written.
    bool Save() const;

    void accept() override;

private:
    void AddColorRow(class QFormLayout* form, const char* key, const QString& label, uint32_t def);
    void ShowColor(const std::string& key);

    int m_nKind;
    CProfile m_profile;
    std::map<std::string, uint32_t> m_colors;
    std::map<std::string, QPushButton*> m_colorButtons;
    QComboBox* m_pGridUnit = nullptr;
    QSpinBox* m_pGraphSize = nullptr;
    QCheckBox* m_pChaseHorz = nullptr;
    QSpinBox* m_pPointUsed = nullptr;
    QDoubleSpinBox* m_pAV = nullptr;
    QSpinBox* m_pCAV = nullptr;
    QComboBox* m_pDetectMode = nullptr;
};
