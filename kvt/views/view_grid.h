#pragma once
// Drawing pieces shared by the analysis views (cycle, velocity, horizontal, graph and
// comparison): the millimetre grid with its labels, the fit step that chooses the scale
// of a path panel, a cycle's closed polygon and the standard-deviation cross. Plain
// routines on a QPainter: the same calls draw on screen, into images, PDFs and on paper.
//
// Rectangles are (left, top, right, bottom) in the painter's pixels, as RectI.

#include "common/geometry.h"
#include "kvt/appcore/settings.h"

#include <QColor>
#include <QPoint>

#include <vector>

class QPainter;

// Colours and grid settings of the views, from the settings table.
struct ViewColours {
    ColorRef cycleOpen = 38400;
    ColorRef cycleClose = 38400;
    ColorRef meanOpen = 255;
    ColorRef meanClose = 255;
    ColorRef background = 0;
    ColorRef text = 65280;
    ColorRef gridLine = 13158600;
    int gridUnit = 1;  // 0: 1 mm steps, else 5 mm
    int graphSize = 0; // 0: fit the paths; else millimetres along the shorter side
    static ViewColours From(const CKvtSettings& settings);
};

// How a routine draws: on screen (u = 1) or on paper with print unit u.
struct DrawTarget {
    bool printing = false;
    double u = 1.0; // print unit: max(printable width, height) / 6754
};

// A colour as drawn for `target`: on paper a light yellow (the selected cycle, or a yellow
// chosen in the settings) becomes a dark gold that shows on white paper; every other colour,
// and every colour on screen, stays as it is.
ColorRef OnPaper(ColorRef colour, const DrawTarget& target);
inline constexpr ColorRef kPaperGold = 0x0096C8; // RGB(200, 150, 0)

// The grid over `area` from origin (gx, gy) at `scale` screen pixels per image pixel.
// Nothing is drawn when pixelsPerMM is 0 or scale is not positive. Thumbnails use 5 mm
// steps and no labels; otherwise labelled every 5 mm below and right of the origin
// (" %2d", "%2d"), "-%2d" to the left, nothing above. On screen the labels of vertical
// lines sit in the band y = 2 … 12 of the painter; on paper in area.top … top + 80u.
void DrawGrid(QPainter& dc, const RectI& area, int gx, int gy, double scale, double pixelsPerMM,
              bool thumbnail, const DrawTarget& target, const ViewColours& colours);

// Line widths (thin lines, the origin lines, the labelled 5 mm lines), label height and
// colour, and the label band of vertical lines: as DrawGrid uses them for `target`.
struct GridPens {
    int thin = 1;
    int thick = 2;
    int fifth = 2;
    int textHeight = 12;
    ColorRef textColour = 0;
    int bandTop = 2;
    int bandBottom = 12;
};
GridPens GridPensFor(const RectI& area, bool thumbnail, const DrawTarget& target,
                     const ViewColours& colours);
// DrawGrid with pens of the caller's (the path graph draws its own widths).
void DrawGridWithPens(QPainter& dc, const RectI& area, int gx, int gy, double scale,
                      double pixelsPerMM, bool thumbnail, const ViewColours& colours,
                      const GridPens& pens);

// The fit step: from the bounding box (screen pixels at the start scale) and q0 (five
// millimetres at the start scale), the scale s, the new centre x and the y result. A scale
// that is not a finite number (no calibration, a GraphSize giving no unit) is returned as 0.
struct FitResult {
    double scale = 0;
    double cx = 0;
    double y = 0;
};
FitResult FitStep(double minX, double minY, double maxX, double maxY, double q0, double cx,
                  double cy, const RectI& panel, int graphSize, double pixelsPerMM);

// A cycle's closed polygon: opening points then closing points, N in all. Segment k (point
// k - 1 to point k mod N, k = 1 … N) takes the opening colour while k is at most the number of
// opening points, else the closing colour: the segment from the last opening point to the
// first closing point is in the opening colour, the one back to the first point in the closing
// colour.
void DrawClosedPolygon(QPainter& dc, const std::vector<QPoint>& open,
                       const std::vector<QPoint>& close, QColor openColour, QColor closeColour,
                       int width);

// A standard-deviation cross at (x, y) with half-lengths a (horizontal) and h (vertical)
// and end ticks.
void DrawSdCross(QPainter& dc, int x, int y, int a, int h, QColor colour, const DrawTarget& target);
