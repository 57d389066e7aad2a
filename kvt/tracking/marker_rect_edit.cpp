/*
 * Lets the mouse draw, move and resize rectangles over a frame. Press picks the rectangle and the
 * grip under the pointer, or starts a new rectangle, and stores the choice; each Drag then applies
 * the pointer's movement to that selection and writes the result back through Fit. KindAt gives
 * the same answer as Press without changing anything.
 */
#include "kvt/tracking/marker_rect_edit.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

bool Near(int32_t v, int32_t centre) {
    return std::abs(v - centre) <= kHandleReach;
}
// v lies on the outer side of `edge`, within reach: below it for a leading edge.
bool Before(int32_t v, int32_t edge) {
    return v >= edge - kHandleReach && v <= edge;
}
bool After(int32_t v, int32_t edge) {
    return v >= edge && v <= edge + kHandleReach;
}

} // namespace

// Handles are tested before the interior, so a point on the left edge at mid-height is kHitLeft
// though it also lies inside. The order also settles overlaps on small rectangles: a zero-size one
// pressed at its own point gives kHitTopLeft.
int16_t HitTestRect(const RectI& rc, PointI p) {
    const int32_t cx = (rc.left + rc.right) / 2;
    const int32_t cy = (rc.top + rc.bottom) / 2;
    if (Before(p.x, rc.left) && Before(p.y, rc.top))
        return kHitTopLeft;
    if (Near(p.x, cx) && Before(p.y, rc.top))
        return kHitTop;
    if (After(p.x, rc.right) && Before(p.y, rc.top))
        return kHitTopRight;
    if (After(p.x, rc.right) && Near(p.y, cy))
        return kHitRight;
    if (After(p.x, rc.right) && After(p.y, rc.bottom))
        return kHitBottomRight;
    if (Near(p.x, cx) && After(p.y, rc.bottom))
        return kHitBottom;
    if (Before(p.x, rc.left) && After(p.y, rc.bottom))
        return kHitBottomLeft;
    if (Before(p.x, rc.left) && Near(p.y, cy))
        return kHitLeft;
    if (p.x >= rc.left && p.x < rc.right && p.y >= rc.top && p.y < rc.bottom)
        return kHitInside;
    return kHitNone;
}

void CMarkerRectEdit::Reset(std::vector<RectI> rects, int drawn, int32_t frameWidth,
                            int32_t frameHeight) {
    m_rects = std::move(rects);
    m_nDrawn = std::clamp(drawn, 0, SlotCount());
    m_nSelected = -1;
    m_nHit = kHitNone;
    m_bDragging = false;
    SetFrameSize(frameWidth, frameHeight);
}

// Stored rectangles stay as they are; a new size takes effect when Drag next passes the selected
// one through Fit.
void CMarkerRectEdit::SetFrameSize(int32_t width, int32_t height) {
    m_nFrameWidth = width;
    m_nFrameHeight = height;
}

// The rectangles stay in m_rects, but a count of 0 hides them from hit tests, and Press overwrites
// them from slot 0 on.
void CMarkerRectEdit::RestartDrawing() {
    m_nDrawn = 0;
    m_nSelected = -1;
    m_nHit = kHitNone;
    m_bDragging = false;
}

int16_t CMarkerRectEdit::KindAt(PointI p) const {
    for (int i = m_nDrawn - 1; i >= 0; --i) {
        const int16_t kind = HitTestRect(Rect(i), p);
        if (kind != kHitNone)
            return kind;
    }
    return CanDrawMore() ? kHitNew : kHitNone;
}

int16_t CMarkerRectEdit::Press(PointI p) {
    m_nSelected = -1;
    m_nHit = kHitNone;
    // Runs from the last drawn back, so the later of two overlapping rectangles wins; KindAt must
    // use the same order to match.
    for (int i = m_nDrawn - 1; i >= 0; --i) {
        const int16_t kind = HitTestRect(Rect(i), p);
        if (kind != kHitNone) {
            m_nSelected = i;
            m_nHit = kind;
            break;
        }
    }
    // The new rectangle counts as drawn at once, so a press without a drag leaves one of zero
    // size.
    if (m_nSelected < 0 && CanDrawMore()) {
        m_nSelected = m_nDrawn++;
        m_nHit = kHitNew;
        m_rects[static_cast<size_t>(m_nSelected)] = RectI(p.x, p.y, p.x, p.y);
    }
    m_ptPress = p;
    m_ptLast = p;
    m_bDragging = m_nSelected >= 0;
    return m_nHit;
}

int CMarkerRectEdit::Drag(PointI p) {
    if (!m_bDragging || m_nSelected < 0)
        return -1;
    RectI rc = Rect(m_nSelected);
    const int32_t dx = p.x - m_ptLast.x;
    const int32_t dy = p.y - m_ptLast.y;
    // An edge moves only as far as it stays on its side of the opposite edge.
    const auto moveLeft = [&] {
        // A step that would reach the opposite edge is dropped whole, not shortened: with left 10
        // and right 20, dx 9 gives 19 but dx 10 leaves 10.
        if (rc.left + dx < rc.right)
            rc.left += dx;
    };
    const auto moveRight = [&] {
        if (rc.right + dx > rc.left)
            rc.right += dx;
    };
    const auto moveTop = [&] {
        if (rc.top + dy < rc.bottom)
            rc.top += dy;
    };
    const auto moveBottom = [&] {
        if (rc.bottom + dy > rc.top)
            rc.bottom += dy;
    };
    switch (m_nHit) {
    case kHitNew:
        // Built from the press point each time, so the pointer may cross it: press (50, 40) and
        // pointer (30, 60) give left 50 and right 30, which Fit swaps.
        rc = RectI(m_ptPress.x, m_ptPress.y, p.x, p.y);
        break;
    case kHitInside:
        rc = RectI(rc.left + dx, rc.top + dy, rc.right + dx, rc.bottom + dy);
        break;
    case kHitTopLeft:
        moveLeft();
        moveTop();
        break;
    case kHitTop:
        moveTop();
        break;
    case kHitTopRight:
        moveRight();
        moveTop();
        break;
    case kHitRight:
        moveRight();
        break;
    case kHitBottomRight:
        moveRight();
        moveBottom();
        break;
    case kHitBottom:
        moveBottom();
        break;
    case kHitBottomLeft:
        moveLeft();
        moveBottom();
        break;
    case kHitLeft:
        moveLeft();
        break;
    default:
        return -1;
    }
    m_ptLast = p;
    m_rects[static_cast<size_t>(m_nSelected)] = Fit(rc);
    return m_nSelected;
}

RectI CMarkerRectEdit::Fit(RectI rc) const {
    if (rc.left > rc.right)
        std::swap(rc.left, rc.right);
    if (rc.top > rc.bottom)
        std::swap(rc.top, rc.bottom);
    if (rc.left < 1)
        rc.left = 0;
    if (rc.top < 1)
        rc.top = 0;
    // In a frame 640 wide, 620 to 650 is cut to 620 to 640, and moving back doesn't restore the
    // lost width; 650 to 680 ends as an empty 640 to 640.
    rc.right = std::min(rc.right, m_nFrameWidth);
    rc.bottom = std::min(rc.bottom, m_nFrameHeight);
    // A rectangle moved wholly past the right or bottom edge keeps no area there.
    rc.left = std::min(rc.left, rc.right);
    rc.top = std::min(rc.top, rc.bottom);
    return rc;
}
