#pragma once
// The cycle view's picture: the thumbnail panel (12 cycles a page, tick boxes, paging
// arrows), the path panel (valid, selected and mean cycles on the millimetre grid, or the
// mean with SD crosses) and the measuring arrow, on screen; and the printed A4 landscape
// page with header, legend, thumbnails and path panel. No widgets: the window, the print
// job, the preview and `kvtbatch print` all call these routines.

#include "kvt/appcore/app_state.h"
#include "kvt/document/analysis_results.h"
#include "kvt/document/cycle_values.h"
#include "kvt/views/view_grid.h"

#include <QPoint>

#include <array>
#include <functional>
#include <cstdint>
#include <string>
#include <utility>

class QPaintDevice;
class QPainter;

// The view's state that drawing reads.
struct CycleViewState {
    int m_nSelCycle = 0;
    int m_bShowValid = 1;
    int m_bShowSelected = 1;
    int m_bShowMean = 1;
    int16_t m_bSDMode = 0;
    int16_t m_nSDRow = -1; // value-list row: 0..10 opening levels, 11..20 closing levels 9..0
    int m_nFirstThumb = 0; // a multiple of 12
    int16_t m_nDragState = -1;
    QPoint m_ptDragStart{-1, -1};
    QPoint m_ptDragEnd{-1, -1};
    CycleSdValues sd; // written by the value list
};

// The document's data that drawing reads.
struct CycleDrawData {
    const CAnalysisResults* results = nullptr;
    double pixelsPerMM = 0;
    ViewColours colours;
};

// The print header's texts.
struct CyclePageHeader {
    std::string patientId;
    std::string patientName;
    std::string birthDate; // "%Y%m%d"
    std::string date;      // shooting date, "%Y%m%d"
    std::string comment;
    int direction = 0; // plane code

    // The header of every printed page of an analysis: the patient's identifier, name and
    // birth date, and the analysis's shooting date, comment and plane.
    static CyclePageHeader Of(const PatientFields& patient, std::string date, std::string comment,
                              int direction) {
        return {patient.m_strPatientId, patient.m_strName,  patient.m_strBirthDate,
                std::move(date),        std::move(comment), direction};
    }
};

inline constexpr int kThumbsPerPage = 12;

// Cells of the thumbnail panel (row by row) and the two paging buttons.
struct ThumbLayout {
    std::array<RectI, kThumbsPerPage> cells; // the picture part; the label band lies below
    int bandHeight = 20;
    RectI previous; // previous-page button
    RectI next;     // next-page button
};

// The screen layout of the client area (l, t, r, b) with scroll-arrow height `arrow`.
struct CycleScreenLayout {
    RectI thumbPanel;
    RectI pathPanel;
    ThumbLayout thumbs;
};
CycleScreenLayout CycleLayout(const RectI& client, int arrow);

// The printed page's layout on a printable area of hp × vp device pixels: the print unit u,
// the graph area, its left half (thumbnails) and right half (path panel).
struct CyclePageLayout {
    double u = 1.0;
    RectI graph;
    RectI thumbHalf;
    RectI pathPanel;
    ThumbLayout thumbs; // bandHeight and arrow height (int)(100 u)
};
CyclePageLayout CyclePageLayoutFor(int hp, int vp);
// The same layout with a given print unit and the graph area moved down by `shift`
// (CyclePageLayoutFor uses u = max(hp, vp) / 6754 and a shift of (int)(350 u)).
CyclePageLayout CyclePageLayoutFor(int hp, int vp, double u, int shift);

// The start scale s0 of a path panel on screen or on paper (from the cycle bounds; not finite
// when the bounds have no extent).
double CycleStartScale(const RectI& panel, const CycleViewState& state,
                       const CAnalysisResults& results, const DrawTarget& target);

// The whole client area on screen. Returns the scale of the path panel (m_dDrawScale;
// 0 when nothing was fitted).
double DrawCycleScreen(QPainter& dc, const RectI& client, int arrow, const CycleViewState& state,
                       const CycleDrawData& data);

// The path panel alone (normal or SD mode as the state says), clipped to `panel`; on screen
// it is filled with the background colour first, on paper nothing is filled. Returns its scale
// (0 when nothing was fitted). The measuring arrow is drawn by DrawCycleScreen only.
double DrawCyclePathPanel(QPainter& dc, const RectI& panel, double startScale,
                          const CycleViewState& state, const CycleDrawData& data,
                          const DrawTarget& target);

// The thumbnail panel: twelve cells from m_nFirstThumb with their bands, and the paging
// buttons. `centredGrid`: the pictures' vertical grid lines start at the cell's centre.
void DrawThumbPanel(QPainter& dc, const ThumbLayout& lay, const CycleViewState& state,
                    const CycleDrawData& data, const DrawTarget& target, bool centredGrid);

// What the thumbnail panel shows of another kind of document: its cycle count, each cycle's
// validity and the routine drawing cycle i's picture in a cell.
struct ThumbSource {
    int count = 0;
    std::function<bool(int i)> valid;
    std::function<void(QPainter& dc, const RectI& cell, int i, const DrawTarget& target)> picture;
};
void DrawThumbPanel(QPainter& dc, const ThumbLayout& lay, const CycleViewState& state,
                    const ThumbSource& source, const DrawTarget& target);

// What differs between the printed pages of the cycle and velocity windows: the legend's row
// labels and the title (string numbers), the thumbnails' grid, and the right half.
struct AnalysisPageKind {
    int legend[3];
    int title;
    bool centredThumbGrid;
};
using RightHalfDrawer =
    std::function<void(QPainter& dc, const CyclePageLayout& lay, const DrawTarget& paper)>;
double DrawAnalysisPage(QPainter& dc, int hp, int vp, const CycleViewState& state,
                        const CycleDrawData& data, const CyclePageHeader& header,
                        const AnalysisPageKind& kind, const RightHalfDrawer& drawRight);
// The page of another kind of document on the layout `lay` (header, legend and title moved
// down by `shift`), with its thumbnails from `thumbs`.
void DrawAnalysisPage(QPainter& dc, int hp, const CyclePageLayout& lay, int shift,
                      const CycleViewState& state, const ViewColours& colours,
                      const CyclePageHeader& header, const AnalysisPageKind& kind,
                      const RightHalfDrawer& drawRight, const ThumbSource& thumbs);

// Where the printed page's legend puts its two columns (close and open) on a page hp device
// pixels wide with print unit u: each head ("Close", "Open") is centred over its swatches
// and measured in the page's font on `device` (the screen's metrics when null), so the two
// words keep at least a quarter of their height apart; the row labels start right of both.
struct PageLegendColumns {
    struct Column {
        int headLeft = 0, headRight = 0;     // the head's text, measured
        int swatchLeft = 0, swatchRight = 0; // the swatches below it
    };
    Column close, open;
    int labelLeft = 0;
};
PageLegendColumns PageLegendColumnsFor(int hp, double u, QPaintDevice* device);

// The printed page on a printable area of hp × vp device pixels (the paper is not filled).
// Returns the print unit u.
double DrawCyclePage(QPainter& dc, int hp, int vp, const CycleViewState& state,
                     const CycleDrawData& data, const CyclePageHeader& header);
