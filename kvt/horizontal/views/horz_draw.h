#pragma once
// The horizontal-plane windows' pictures: the path window (thumbnails of every cycle's
// horizontal path, the enlarged paths or the mean with standard-deviation crosses, the
// measuring arrow) and the velocity window (velocity curves beside dot thumbnails), on
// screen and on their printed pages. The data are millimetres; every scale is fitted to the
// document's viewBounds. No widgets: the windows, the print job, the preview and
// `kvtbatch print --view horizontal|horizontal-velocity` all call these routines.

#include "kvt/horizontal/horz_doc.h"
#include "kvt/views/cycle_draw.h"
#include "kvt/views/velocity_draw.h"

class QPainter;

// Extents of viewBounds used by every scale: |max x - min x| and |max y - min y|. A
// document without cycle data has bounds without extent; its empty plane is then drawn
// 10 mm wide and 10 mm high.
struct HorzExtent {
    double dx = 10;
    double dy = 10;
};
HorzExtent HorzExtentOf(const HorzBounds& bounds);

// The grid of the horizontal views in `area`: the origin row at oy, the vertical lines from
// the area's centre, `s` pixels per mm.
void DrawHorzGrid(QPainter& dc, const RectI& area, int oy, double s, bool thumbnail,
                  bool printing, const ViewColours& colours);

// The path panel of the window on screen: the right half shrunk by 20 pixels.
RectI HorzPathPanel(const RectI& client, int arrow);
// Scale of the path panel on screen (also the measuring tool's).
double HorzScreenScale(const RectI& panel, const HorzData& doc);

// The path panel in normal or SD mode as the state says, scale s.
void DrawHorzPathPanel(QPainter& dc, const RectI& panel, double s, const CycleViewState& state,
                       const HorzData& doc, const ViewColours& colours, bool printing);

// The path window's client area; returns the path panel's scale.
double DrawHorzScreen(QPainter& dc, const RectI& client, int arrow, const CycleViewState& state,
                      const HorzData& doc, const ViewColours& colours);
// Its printed page on hp × vp device pixels.
void DrawHorzPage(QPainter& dc, int hp, int vp, const CycleViewState& state, const HorzData& doc,
                  const ViewColours& colours, const CyclePageHeader& header);

// The velocity window: axis ranges from the cycles' curves (the defaults when either list
// does not exist), the client area and the printed page.
VelocityRanges ComputeHorzVelocityRanges(const HorzData& doc);
// What the velocity panel draws of `doc` (whose results are `results`): the curves, or,
// without the sagittal movie's frame rate, the reason there are none.
VelocityDrawData HorzVelocityData(const HorzData& doc, const CAnalysisResults& results,
                                  const ViewColours& colours, const VelocityRanges& ranges);

void DrawHorzTimeScreen(QPainter& dc, const RectI& client, int arrow, const CycleViewState& state,
                        const HorzData& doc, const ViewColours& colours,
                        const VelocityRanges& ranges);
void DrawHorzTimePage(QPainter& dc, int hp, int vp, const CycleViewState& state,
                      const HorzData& doc, const ViewColours& colours, const VelocityRanges& ranges,
                      const CyclePageHeader& header);
