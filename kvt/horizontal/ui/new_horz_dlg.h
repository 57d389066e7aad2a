#pragma once
// "新規水平面解析" (dialog 177): picks one frontal and one sagittal analysis of the current
// patient for the horizontal synthesis (mode 0, candidates from the patient's data folder)
// or for the 3-D construction (mode 1, candidates from the database, with the method radio
// pair). Checking an item unchecks the others of its list; OK is enabled only while a
// frontal and a sagittal item are checked. Each row shows the analysis number; an analysis
// whose file does not read is marked and cannot be checked.

#include "kvt/horizontal/candidates.h"

#include <QDialog>
#include <QTimer>

class CKvtAppState;
class CXListCtrlQN;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidgetItem;

namespace horzid {
inline constexpr int kDialog = 177;
inline constexpr int kMethodFirst = 1077;
inline constexpr int kMethodSecond = 1078;
inline constexpr int kFrontalList = 1079;
inline constexpr int kSagittalList = 1027;
inline constexpr int kMethodLabel = 1082;
inline constexpr int kNote = 1083;
// Strings of the dialog.
inline constexpr int kStrDate = 194;
inline constexpr int kStrAge = 189;
inline constexpr int kStrComment = 195;
inline constexpr int kStrCycles = 230;
inline constexpr int kStr3DMean = 255;
inline constexpr int kStr3DValid = 256;
inline constexpr int kStr3DCaption = 257;
inline constexpr int kStr3DMethod = 258;
} // namespace horzid

class CNewHorzDlg : public QDialog {
    Q_OBJECT
public:
    // Fills both lists at once (with the wait cursor).
    CNewHorzDlg(int16_t mode, CKvtAppState& app, QWidget* parent = nullptr);

    int16_t Mode() const { return m_nMode; }
    int32_t Method() const { return m_nMethod; }
    const std::string& ChosenFrontal() const { return m_strFrontal; }
    const std::string& ChosenSagittal() const { return m_strSagittal; }
    bool BothChosen() const { return m_bBothChosen; }
    const SynthesisCandidates& Candidates() const { return m_candidates; }

    CXListCtrlQN* FrontalList() const { return m_pFrontal; }
    CXListCtrlQN* SagittalList() const { return m_pSagittal; }
    QPushButton* OkButton() const { return m_pOk; }
    // Reads the checked items now, as the 10 ms timer does.
    void EvaluateSelection();

    void accept() override;

private:
    void Fill(CXListCtrlQN* list, const std::vector<SynthesisCandidate>& items,
              std::vector<bool>& readable);
    void OnItemChanged(CXListCtrlQN* list, QTableWidgetItem* item);
    // The candidates of `list` and whether each one's file reads.
    const std::vector<SynthesisCandidate>& ItemsOf(const CXListCtrlQN* list) const;
    const std::vector<bool>& ReadableOf(const CXListCtrlQN* list) const;

    int16_t m_nMode;
    int32_t m_nMethod = 1;
    CKvtAppState& m_app;
    SynthesisCandidates m_candidates;
    std::vector<bool> m_frontalReadable, m_sagittalReadable;
    std::string m_strFrontal, m_strSagittal;
    bool m_bBothChosen = false;
    CXListCtrlQN* m_pFrontal;
    CXListCtrlQN* m_pSagittal;
    QPushButton* m_pOk;
    QTimer m_timer;
    bool m_bFilling = false;
};
