#pragma once
// The path comparison window's picture ("経路比較画面"): two or four panels side by side, each
// with the closed mean path of one analysis on a millimetre grid at one scale common to all
// panels, its plane, shooting date and the patient's age above it, the lateral amplitude
// below and the vertical range on the right; and the printed A4 landscape page with the
// patient header. No widgets: the window, the print job, the preview and
// `kvtbatch print --view compare` all call these routines.

#include "kvt/views/compare_slots.h"
#include "kvt/views/view_grid.h"

#include <QPoint>

#include <array>
#include <cstdint>
#include <string>

class QPainter;

// The view's state that drawing reads.
struct CompareViewState {
    int16_t m_nScreens = 2; // 2 side by side, 4 in two rows of two
    int16_t m_nSelPanel = 0;
};

struct ComparePanelRects {
    RectI frame;  // (x0, y0, x1, y1)
    RectI inner;  // the grid and the path
    RectI top;    // header strip
    RectI bottom; // lateral amplitude strip
    RectI right;  // vertical range strip
};

struct CompareLayout {
    double u = 1.0; // print unit: max(width, height) of the layout rectangle / 6774
    bool printing = false;
    int marginLeft = 30, marginRight = 30, marginTop = 40, marginBottom = 30;
    int frameWidth = 2;
    ColorRef frameColour = 0xFFFFFF;
    int hw = 0; // half width
    int ch = 0; // cell height
    int count = 2;
    std::array<ComparePanelRects, 4> panels;
};

// The layout of `screens` panels in `rect`. On paper `rect` is (0, 350, Hp, Vp - 200) of a
// printable area Hp × Vp; the panels then start below the header at (int)(350 u).
CompareLayout CompareLayoutFor(const RectI& rect, int screens, bool printing);

// The common scale in pixels per millimetre: GraphSize millimetres along the shorter side
// of an inner rectangle when set; else the fit scale of the loaded panel with the smallest
// product of fit scale and file scale; 0 without a loaded panel.
double CompareScale(const CompareLayout& layout, const CompareSlots& slotList, int graphSize);

// The panel under `p` on screen (right and bottom edges excluded), -1 for none.
int CompareHitTest(const RectI& client, int screens, QPoint p);

// Settings and patient data drawing reads.
struct CompareStyle {
    ViewColours colours;
    std::string birthDate; // "%Y%m%d"
    std::string patientId;
    std::string patientName;
};

// The panel texts.
std::string CompareHeaderText(const CompareSlot& slot, const std::string& birthDate);
std::string CompareAmplitudeText(const CompareSlot& slot);
std::string CompareRangeText(const CompareSlot& slot);

// Grid, path, header and measures of every shown panel in `rect`; returns the print unit u.
double DrawComparePanels(QPainter& dc, const RectI& rect, const CompareViewState& state,
                         const CompareSlots& slotList, const CompareStyle& style, bool printing);
// The window: the client area filled with the background, the panels and the yellow frame
// around the selected panel when it is shown.
void DrawCompareScreen(QPainter& dc, const RectI& client, const CompareViewState& state,
                       const CompareSlots& slotList, const CompareStyle& style);
// The printed page on hp × vp device pixels: the patient header, then the panels.
void DrawComparePage(QPainter& dc, int hp, int vp, const CompareViewState& state,
                     const CompareSlots& slotList, const CompareStyle& style);
