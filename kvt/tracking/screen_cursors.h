#pragma once
// Cursor pictures of the marker screens: 140 over a marker and 141 while one is dragged
// (tracking screen), 155 where a new marker rectangle can be drawn (marker setting dialog).
// The hit kinds of a marker rectangle map to the move and size cursors.

#include <QCursor>

#include <cstdint>

// Cursor `id` (140, 141 or 155); the arrow for any other id.
QCursor MarkerCursor(int id);
// The cursor of rectangle hit kind `kind` (MarkerHit); the arrow for kHitNone.
QCursor RectHitCursor(int16_t kind);
