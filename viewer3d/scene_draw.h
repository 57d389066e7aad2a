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

#include <array>
#include <optional>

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
};

using Scenes = std::array<Scene, 4>;

// The four scenes with their pane indices and the initial angles.
Scenes MakeScenes();

// Elevation after a vertical mouse move of `dy` pixels (up is negative), within ±89.9.
double TurnElevation(double elevation, int dy);
// Azimuth after a horizontal move of `dx` pixels, kept within ±360.
double TurnAzimuth(double azimuth, int dx);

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
