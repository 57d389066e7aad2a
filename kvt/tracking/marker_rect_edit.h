#pragma once
// Drawing and editing the marker rectangles of the marker setting dialog, in frame pixels
// and without widgets: one rectangle per slot, drawn in slot order; a press hit-tests the
// drawn rectangles (handles first, last rectangle first) or starts the next slot's
// rectangle; moving with the button held spans, resizes or moves the selected one, which
// always stays inside the frame.

#include "common/geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Hit kinds: what a press grabbed.
enum MarkerHit : int16_t {
    kHitNone = -1,
    kHitNew = 0,    // a new rectangle spanned from the press point
    kHitInside = 1, // move the whole rectangle
    kHitTopLeft = 2,
    kHitTop = 3,
    kHitTopRight = 4,
    kHitRight = 5,
    kHitBottomRight = 6,
    kHitBottom = 7,
    kHitBottomLeft = 8,
    kHitLeft = 9,
};

// Pixels around an edge or corner that grab it.
inline constexpr int kHandleReach = 5;

// The kind of `p` on `rc`: a handle (corners outside the rectangle, edge centres), inside,
// or kHitNone.
int16_t HitTestRect(const RectI& rc, PointI p);

class CMarkerRectEdit {
public:
    // `rects` holds one rectangle per slot; the first `drawn` of them are shown.
    void Reset(std::vector<RectI> rects, int drawn, int32_t frameWidth, int32_t frameHeight);
    void SetFrameSize(int32_t width, int32_t height);
    // Starts drawing anew from slot 0 (the rectangles keep their values until redrawn).
    void RestartDrawing();

    int SlotCount() const { return static_cast<int>(m_rects.size()); }
    int Drawn() const { return m_nDrawn; }
    const std::vector<RectI>& Rects() const { return m_rects; }
    const RectI& Rect(int slot) const { return m_rects[static_cast<size_t>(slot)]; }
    int Selected() const { return m_nSelected; }
    int16_t HitKind() const { return m_nHit; }
    bool CanDrawMore() const { return m_nDrawn < SlotCount(); }

    // The kind under `p` without changing anything (for the cursor): the first drawn
    // rectangle hit from the last, else kHitNew while more can be drawn, else kHitNone.
    int16_t KindAt(PointI p) const;

    // Button press at frame point `p`; returns the kind (kHitNone: nothing selected).
    int16_t Press(PointI p);
    // Mouse move with the button held; returns the slot whose rectangle changed, -1 none.
    int Drag(PointI p);
    // Button release: the selection stays for drawing, the drag ends.
    void Release() { m_bDragging = false; }

private:
    // Normalises and clips `rc` to the frame.
    RectI Fit(RectI rc) const;

    std::vector<RectI> m_rects;
    int m_nDrawn = 0;
    int m_nSelected = -1;
    int16_t m_nHit = kHitNone;
    PointI m_ptPress;
    PointI m_ptLast;
    bool m_bDragging = false;
    int32_t m_nFrameWidth = 0;
    int32_t m_nFrameHeight = 0;
};
