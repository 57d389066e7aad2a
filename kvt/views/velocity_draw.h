#pragma once
// The velocity cycle window's picture: every cycle's speed against its distance from the
// closed position (opening to the right of the zero-speed axis, closing mirrored to the
// left) beside the thumbnail panel of the cycle window, on screen and on its printed page.
// No widgets.

#include "kvt/views/cycle_draw.h"

class QPainter;

// Axis ranges from the raw velocity samples.
struct VelocityRanges {
    double m_dMaxSpeed = 0;
    double m_dMaxDistance = 0;
    int m_nSpeedRange = 1000; // mm/s across the graph
    int m_nDistRange = 70;    // mm from top to bottom
};
// From every raw sample of both halves of every cycle; the defaults stay when either half's
// list does not exist.
VelocityRanges ComputeVelocityRanges(const CAnalysisResults& results);

struct VelocityDrawData {
    CycleDrawData cycle;
    VelocityRanges ranges;
    // Without a frame rate there are no velocities: this text stands in the graph instead.
    QString noVelocityReason;
};

// Axes and curves in the graph rectangle (gl, gt, gr, gb) with ex pixels per mm/s and ey
// pixels per mm.
void DrawVelocityGraph(QPainter& dc, const RectI& graph, double ex, double ey,
                       const CycleViewState& state, const VelocityDrawData& data,
                       const DrawTarget& target);

// The whole client area; `arrow` is the scroll-arrow height of the thumbnail panel.
void DrawVelocityScreen(QPainter& dc, const RectI& client, int arrow, const CycleViewState& state,
                        const VelocityDrawData& data);
// The printed page; returns the print unit u.
double DrawVelocityPage(QPainter& dc, int hp, int vp, const CycleViewState& state,
                        const VelocityDrawData& data, const CyclePageHeader& header);
