#pragma once
// The path comparison window ("経路比較画面"): a document of four slots filled from the
// analyses' comparison data files, a view of two or four panels at one scale, the choice
// dialog of the patient's analyses, printing with preview. The document has no file and is
// never saved. Drawing is DrawCompareScreen / DrawComparePage.

#include "framework/frame.h"
#include "framework/view.h"
#include "kvt/document/ensure_comparison.h"
#include "kvt/views/compare_draw.h"

#include <QDialog>
#include <QImage>

#include <string>
#include <vector>

class CKvtAppState;
class CXListCtrlQN;
class QPushButton;

namespace compareid {
inline constexpr int kTemplate = 131;
inline constexpr int kToolBar = 156;
inline constexpr int kStrTitle = 183;
inline constexpr int kStrToolBar = 184;
inline constexpr int kCmdPrint = 32804;
inline constexpr int kCmdTwoPanels = 32805;
inline constexpr int kCmdFourPanels = 32806;
inline constexpr int kCmdInsertData = 32807;
inline constexpr int kCmdClear = 32821;
inline constexpr int kDialog = 159;
inline constexpr int kList = 1056;
} // namespace compareid

class CCompareCycleDoc : public fw::Document {
    Q_OBJECT
public:
    explicit CCompareCycleDoc(CKvtAppState& app);
    ~CCompareCycleDoc() override;

    bool OnNewDocument() override;
    // Nothing to save: closing never asks.
    bool SaveModified() override { return true; }

    CKvtAppState& App() const { return m_app; }
    const CompareSlots& Slots() const { return m_slots; }

    // Empties `slot` (0 to 3), or all four for -1.
    void ClearSlot(int slot);

    enum class LoadOutcome {
        Ignored,  // no data folder, or no such slot: nothing changed
        Loaded,   // the slot shows the analysis's mean path
        NoPath,   // the file was read but has no opening point: the panel shows its frame
        Unusable, // no comparison data could be produced or read: the slot is empty
    };
    // Fills `slot` from the comparison data file of analysis `name` of the patient's data
    // folder, producing the file first when it is missing or not a comparison file.
    LoadOutcome LoadSlot(const std::string& name, int slot);

    // How missing comparison files are produced (the default writes them from the analysis).
    void SetProducers(ComparisonProducers producers) { m_producers = std::move(producers); }

protected:
    QString SaveQuestion() const override { return {}; }

private:
    CKvtAppState& m_app;
    CompareSlots m_slots;
    ComparisonProducers m_producers;
};

// "比較データの選択": the patient's analyses with plane, date, age, comment and analysis number
// (marked when the file does not read); the result is the chosen analysis name.
class CComSelDlg : public QDialog {
    Q_OBJECT
public:
    CComSelDlg(std::string dataFolder, std::string birthDate, QWidget* parent = nullptr);

    CXListCtrlQN* List() const { return m_pList; }
    QPushButton* OkButton() const { return m_pOk; }

    // OK with a row selected takes its analysis name and closes; without one nothing happens.
    void accept() override;

    std::string m_strSelName;
    // Whether the chosen analysis read in full when the list was filled.
    bool m_bSelReadable = false;
    std::vector<std::string> m_arrNames;
    std::vector<bool> m_arrReadable; // per entry of m_arrNames

private:
    void Fill();
    void UpdateOk();

    std::string m_strFolder;
    std::string m_strBirthDate;
    CXListCtrlQN* m_pList = nullptr;
    QPushButton* m_pOk = nullptr;
};

class CCompareCycleView : public fw::View {
    Q_OBJECT
public:
    explicit CCompareCycleView(fw::Document* doc);

    void OnInitialUpdate() override;

    CompareViewState& State() { return m_state; }
    const CompareViewState& State() const { return m_state; }
    double PrintScale() const { return m_dPrintScale; }
    CompareStyle Style() const;
    // The client area as it is painted.
    QImage Render() const;

    void SetScreens(int screens);
    // The choice dialog for `panel`; on OK its slot is loaded and the view redrawn.
    void ChooseData(int panel);
    void ClearSelected();
    void Print();
    void Preview();
    void DrawPage(QPainter& dc, const QSize& printable) const;

    bool OnPreparePrinting(fw::PrintInfo& info) override;
    void OnPrint(QPainter& dc, fw::PrintInfo& info) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CCompareCycleDoc* Doc() const;
    // The panel under `p`, selected and redrawn; -1 outside every panel.
    int SelectAt(const QPoint& p);

    CompareViewState m_state;
    mutable double m_dPrintScale = 0;
};

class CCompareCycleFrame : public fw::ChildFrame {
    Q_OBJECT
public:
    CCompareCycleFrame(fw::MainFrame* main, fw::Document* doc);
    bool OnCreate() override;
    CCompareCycleView* CompareView() const;
};
