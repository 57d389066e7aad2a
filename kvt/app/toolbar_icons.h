#pragma once
// Toolbar pictures and mouse cursors of the analysis program. They are drawn with QPainter
// when asked for, so they need no image files and stay sharp at every screen scale.

#include <QCursor>
#include <QIcon>

class QToolBar;

// Resource numbers of the calibration cursors.
inline constexpr int kCursorPickPoint = 143;  // two-point tool: crosshair
inline constexpr int kCursorHandOpen = 166;   // move-image tool
inline constexpr int kCursorHandClosed = 167; // move-image tool while dragging

// Picture of the toolbar button of command `id`: 24×24 logical pixels, with a 48×48
// rendering in the same icon for high-DPI screens. A null QIcon for an id without one.
// The disabled look is left to QIcon.
QIcon CommandIcon(int id);

// The calibration cursors (32×32, black strokes with a white outline so that they show on
// a dark picture): kCursorPickPoint, hot spot at the crossing; kCursorHandOpen and
// kCursorHandClosed, hot spot in the palm. Any other id: Qt::ArrowCursor.
QCursor CalibrationCursor(int id);

// Gives every button of `bar` its picture, the caption staying under it and as the tooltip.
void SetToolbarIcons(QToolBar* bar);
