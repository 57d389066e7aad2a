#pragma once
// The cycle value list in the dialog bar of the cycle and velocity windows: the level list
// (1073) with the mean position or speed and distance and their standard deviations at the
// depth levels, in velocity mode also the cycle list (1074) with every cycle's duration and
// mean speed, and the CSV button (1075). The numbers come from the core's value-list
// functions; the dialog only shows them.

#include "kvt/document/cycle_values.h"

#include <QWidget>

#include <functional>

class CTrackedListCtrl;
class QPushButton;

namespace valueid {
inline constexpr int kDialog = 173;
inline constexpr int kDialogBar = 174;
inline constexpr int kCsv = 1075;
inline constexpr int kLevels = 1073;
inline constexpr int kCycles = 1074;
} // namespace valueid

class CCyrcleValueDlg : public QWidget {
    Q_OBJECT
public:
    CCyrcleValueDlg(CycleValueMode mode, QWidget* parent = nullptr);

    CycleValueMode Mode() const { return m_tables.mode; }
    // Where the values come from, where the path mode's SD values go, and who hears of a
    // row selection (path mode).
    void SetSource(std::function<const CAnalysisResults*()> results,
                   std::function<double()> pixelsPerMM, std::function<double()> frameRate,
                   std::function<std::string()> planeName);
    // Another kind of document: the lists start as `tables` and each refresh fills them with
    // `refresh` (in place of the analysis results of SetSource).
    void SetTablesSource(CycleValueTables tables, std::function<void(CycleValueTables&)> refresh,
                         std::function<std::string()> planeName);
    void SetSdSink(std::function<void(const CycleSdValues&)> sink) { m_sdSink = std::move(sink); }
    void SetRowSelected(std::function<void(int row)> selected) { m_rowSelected = std::move(selected); }

    // Fills the lists from the document (nothing without a source).
    void Refresh();
    // The document was analysed anew: the lists start again as at creation, with the cycle
    // list's rows made for the new cycle count, and are filled.
    void Rebuild();
    // The CSV button: asks for a file name and writes the lists; returns whether written.
    bool ExportCsv();

    const CycleValueTables& Tables() const { return m_tables; }
    CTrackedListCtrl* LevelList() const { return m_pLevels; }
    CTrackedListCtrl* CycleList() const { return m_pCycles; }

    // 270 × 520, wider when the lists' columns need it to show every number whole.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowTables();

    CycleValueTables m_tables;
    int m_nContentWidth = 0; // what the widest list needs
    QPushButton* m_pCsv;
    CTrackedListCtrl* m_pLevels;
    CTrackedListCtrl* m_pCycles;
    std::function<const CAnalysisResults*()> m_results;
    std::function<double()> m_pixelsPerMM;
    std::function<double()> m_frameRate;
    std::function<std::string()> m_planeName;
    std::function<void(const CycleSdValues&)> m_sdSink;
    std::function<void(int)> m_rowSelected;
    std::function<void(CycleValueTables&)> m_refreshTables;
};
