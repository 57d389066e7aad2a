#pragma once
// The movement path list window ("運動経路一覧") of an analysis: thumbnails of every cycle
// with their validity tick boxes, the enlarged paths on a millimetre grid (or the mean with
// standard-deviation crosses), a measuring tool, printing with preview, and the cycle value
// list in the dialog bar on the right. Drawing is DrawCycleScreen / DrawCyclePage.

#include "framework/frame.h"
#include "framework/view.h"
#include "kvt/views/cycle_draw.h"

#include <QImage>

#include <functional>

class CCyrcleValueDlg;
class CKVTDoc;
class IAnalysisViews;
class QToolBar;

namespace cycleid {
inline constexpr int kTemplate = 130;
inline constexpr int kToolBar = 147;
inline constexpr int kContextMenu = 148;
inline constexpr int kStrToolBar = 196;
inline constexpr int kStrTitle = 197;
inline constexpr int kCmdPrint = 32804;
inline constexpr int kCmdAllValid = 32795;
inline constexpr int kCmdAllInvalid = 32796;
inline constexpr int kCmdVelocity = 32828;
inline constexpr int kCmdSdMode = 32827;
inline constexpr int kCmdShowSelected = 32801;
inline constexpr int kCmdShowValid = 32802;
inline constexpr int kCmdShowMean = 32803;
} // namespace cycleid

class CCycleView : public fw::View {
    Q_OBJECT
public:
    explicit CCycleView(fw::Document* doc);
    ~CCycleView() override;

    // Analyses a document without cycles, titles the frame and fills its value list.
    void OnInitialUpdate() override;

    CycleViewState& State() { return m_state; }
    const CycleViewState& State() const { return m_state; }
    double DrawScale() const { return m_dDrawScale; }
    const QString& TipText() const { return m_strTip; }
    CycleScreenLayout Layout() const;
    // The client area as it is painted.
    QImage Render() const;
    // Draw data of the document now.
    CycleDrawData DrawData() const;

    // Commands.
    void SetAllValid(bool valid);
    void Print();
    void Preview();
    // The value list's row selection.
    void SetSdRow(int row);

    bool OnPreparePrinting(fw::PrintInfo& info) override;
    void OnPrint(QPainter& dc, fw::PrintInfo& info) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CKVTDoc* Core() const;
    IAnalysisViews* Views() const;
    void BindCommands();
    void Revalidate();
    void ThumbnailClick(const QPoint& p);
    void DrawPage(QPainter& dc, const QSize& printable) const;

    CycleViewState m_state;
    double m_dDrawScale = 0;
    double m_dPrintScale = 1.0;
    QString m_strTip;
};

class CCycleFrame : public fw::ChildFrame {
    Q_OBJECT
public:
    CCycleFrame(fw::MainFrame* main, fw::Document* doc);

    bool OnCreate() override;
    CCyrcleValueDlg* ValueList() const { return m_pValues; }
    CCycleView* CycleView() const;

    // How the program decorates toolbars (pictures); none by default.
    static void SetToolBarDecorator(std::function<void(QToolBar*)> decorate);
    static void DecorateToolBar(QToolBar* bar);

private:
    CCyrcleValueDlg* m_pValues = nullptr;
};
