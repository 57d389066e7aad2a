#pragma once
// Drawing of the viewer's four panes with QPainter: the scene is projected through
// QMatrix4x4 cameras (the left-handed scene is mirrored in z for Qt's right-handed
// matrices), lines are drawn in scene order and the marker's sphere faces back to front.
// One routine draws a pane on screen, into an image and on paper.

#include "viewer3d/qn3d_data.h"
#include "viewer3d/viewer_settings.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QPainter;

// What one pane shows (pane 0 perspective, 1 side, 2 front, 3 top).
struct Scene {
    int pane = 0;
    double elevation = -30.5; // degrees, pane 0
    double azimuth = 45;      // degrees, pane 0
    int currentFrame = -1;    // -1: no marker
    bool showMean = true;
    bool showActual = true;
    bool showScale = true;
    bool showGrid = true; // off only to time the paths alone
    double zoom = 1; // magnification of the pane's picture about the pane's centre
    QPointF pan;     // shift of the magnified picture, in pixels
};

using Scenes = std::array<Scene, 4>;

// The four scenes with their pane indices and the initial angles.
Scenes MakeScenes();

// Elevation after a vertical mouse move of `dy` pixels (up is negative), within ±89.9.
double TurnElevation(double elevation, int dy);
// Azimuth after a horizontal move of `dx` pixels, kept within ±360.
double TurnAzimuth(double azimuth, int dx);

// The scene magnified by `factor` about `pointer` (a pixel of a pane drawn into `rect`):
// the scene point under the pointer stays under it. The magnification stays within
// kMinZoom … kMaxZoom.
inline constexpr double kMinZoom = 0.05;
inline constexpr double kMaxZoom = 100;
Scene ZoomAt(const Scene& scene, const QRect& rect, const QPointF& pointer, double factor);

// The scene magnified and shifted so that the bounds of the data's paths (the mean paths
// and, with valid cycles, the actual path) fill a pane drawn into `rect` but for a margin
// of a tenth of the pane's smaller side.
Scene FitScene(const Scene& scene, const QRect& rect, const CQn3DData& data);

// Grid lines closer than this many pixels are thinned out.
inline constexpr double kMinGridSpacing = 6;

// A scale number of a pane: the axis it counts along (0 x, 1 y, 2 z), its text and the box
// it is written into. Numbers that would leave the pane or overlap one already placed
// (nearer the origin) are left out.
struct ScaleLabel {
    int axis;
    QString text;
    QRectF box;
};
std::vector<ScaleLabel> ScaleLabels(const QRect& rect, const Scene& scene, const CQn3DData& data,
                                    const ViewerSettings& settings);

// Draws one pane into `rect`. False (nothing drawn) when the scene cannot be built: the
// frontal mean opening path is empty.
bool DrawPane(QPainter& painter, const QRect& rect, const Scene& scene, const CQn3DData& data,
              const ViewerSettings& settings);

// Where a scene point appears in a pane drawn into `rect`; nullopt when it is not in front
// of the camera.
std::optional<QPointF> ProjectScenePoint(const QRect& rect, const Scene& scene,
                                         const ScenePoint& p);

// The panes' rectangles in `area`: pane 0 large on the left, 1–3 in the right column from
// top to bottom.
std::array<QRect, 4> PaneRects(const QRect& area);

// The four panes and the frames around them; false when a pane cannot be drawn.
bool DrawPanes(QPainter& painter, const QRect& area, const Scenes& scenes, const CQn3DData& data,
               const ViewerSettings& settings);

// The four panes in an image of `size`; a null image when a pane cannot be drawn.
QImage RenderPanes(const QSize& size, const Scenes& scenes, const CQn3DData& data,
                   const ViewerSettings& settings);
