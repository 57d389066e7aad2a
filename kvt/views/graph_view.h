#pragma once
// The movement path graph window ("運動経路グラフ") of an analysis: the corrected path of the
// whole frame range on a millimetre grid, dots at the frames on request (kept in the
// settings), printing with preview. Drawing is DrawMGraphScreen / DrawMGraphPage.

#include "framework/frame.h"
#include "framework/view.h"
#include "kvt/views/graph_draw.h"

#include <QImage>

class CKVTDoc;
class IAnalysisViews;

namespace graphid {
inline constexpr int kTemplate = 157;
inline constexpr int kToolBar = 177;
inline constexpr int kStrToolBar = 253;
inline constexpr int kCmdShowPoints = 32834;
} // namespace graphid

class CMGraphView : public fw::View {
    Q_OBJECT
public:
    explicit CMGraphView(fw::Document* doc);
    ~CMGraphView() override;

    // Reference, bounds and top point from the frame range, and the dots setting; the
    // first three again whenever the track records change.
    void OnInitialUpdate() override;

    const MGraphData& Data() const { return m_data; }
    bool ShowPoints() const { return m_bShowPoints != 0; }
    void ToggleShowPoints();
    MGraphStyle Style() const;
    QImage Render() const;
    void Print();
    void Preview();

    bool OnPreparePrinting(fw::PrintInfo& info) override;
    void OnPrint(QPainter& dc, fw::PrintInfo& info) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CKVTDoc* Core() const;
    void DrawPage(QPainter& dc, const QSize& printable) const;

    QMetaObject::Connection m_coreConnection;
    MGraphData m_data;
    int m_bShowPoints = 0;
};

class CMGraphFrame : public fw::ChildFrame {
    Q_OBJECT
public:
    CMGraphFrame(fw::MainFrame* main, fw::Document* doc);
    bool OnCreate() override;
};
