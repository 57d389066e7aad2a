#pragma once
// The velocity cycle window ("速度ｻｲｸﾙ") of an analysis: every cycle's speed against its
// distance from the closed position beside the thumbnails of the path list, the value list in
// velocity mode, printing with preview. Drawing is DrawVelocityScreen / DrawVelocityPage.

#include "kvt/views/cycle_view.h"
#include "kvt/views/velocity_draw.h"

namespace velocityid {
inline constexpr int kTemplate = 155;
inline constexpr int kToolBar = 167;
inline constexpr int kStrToolBar = 247;
} // namespace velocityid

class CTimeCycleView : public CCycleViewBase {
    Q_OBJECT
public:
    explicit CTimeCycleView(fw::Document* doc);

    // Axis ranges from the raw samples, then the frame's value list; both again whenever
    // the cycles, the scale or the frame rate change.
    void OnInitialUpdate() override;

    const VelocityRanges& Ranges() const { return m_ranges; }
    VelocityDrawData VelocityData() const;

protected:
    void OnDocumentChanged(unsigned what) override;
    void DrawScreen(QPainter& dc) const override;
    void DrawPage(QPainter& dc, const QSize& printable) const override;
    QString JobName() const override { return QStringLiteral("Velvixgraph Print"); }
    void mousePressEvent(QMouseEvent* event) override;

private:
    VelocityRanges m_ranges;
};

class CTimeCycleFrame : public CCycleFrameBase {
    Q_OBJECT
public:
    CTimeCycleFrame(fw::MainFrame* main, fw::Document* doc);
    CTimeCycleView* VelocityView() const;

protected:
    int ToolBarId() const override { return velocityid::kToolBar; }
    int ToolBarCaptions() const override { return velocityid::kStrToolBar; }
    std::vector<fw::ToolButton> ToolBarButtons() const override;
};
