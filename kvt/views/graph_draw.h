#pragma once
// The movement path graph ("運動経路グラフ"): the whole corrected lower-jaw path of the
// analysed frame range as one line on a millimetre grid, with a dot at every frame when
// asked, on screen and on its printed page. No widgets.

#include "common/track_object.h"
#include "kvt/views/cycle_draw.h"
#include "kvt/views/view_grid.h"

#include <vector>

class QPainter;

// What the first update computes from the track records.
struct MGraphData {
    PointI m_ptUpperRef{-1, -1};           // the upper-jaw position with the smallest y
    RectI m_rcBounds{-1, -1, -1, -1};      // min x, min y, max x, max y of corrected points
    PointI m_ptTop{-1, -1};                // the corrected point with the smallest y
    std::vector<PointI> path;              // corrected points drawn, in frame order
};

// Frames max(start, 0) … min(end + 1, records) - 1 bound the graph; the path leaves out the
// last two of them. A frame counts when its lower-jaw marker is set; without an upper-jaw
// marker it has no corrected position and is skipped too.
MGraphData ComputeMGraph(const std::vector<CTrackObject>& track, int startFrame, int endFrame);

struct MGraphStyle {
    ViewColours colours;
    double pixelsPerMM = 0;
    bool showPoints = true;
};

// The graph in (l, t, r, b) at scale s (screen pixels per image pixel).
void DrawMGraph(QPainter& dc, const RectI& rect, double s, const MGraphData& data,
                const MGraphStyle& style, const DrawTarget& target);
// The window: the client area filled with the background, the graph over all of it.
// Returns the scale used.
double DrawMGraphScreen(QPainter& dc, const RectI& client, const MGraphData& data,
                        const MGraphStyle& style);
// The printed page on hp × vp device pixels.
void DrawMGraphPage(QPainter& dc, int hp, int vp, const MGraphData& data, const MGraphStyle& style,
                    const CyclePageHeader& header);
