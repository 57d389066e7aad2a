#pragma once
// Integer frame coordinates as stored in the system's files: (-1, -1) means "not set".

#include <cstdint>

struct PointI {
    int32_t x = 0;
    int32_t y = 0;

    constexpr PointI() = default;
    constexpr PointI(int32_t px, int32_t py) : x(px), y(py) {}
    constexpr bool isSet() const { return x != -1 && y != -1; }
    friend constexpr bool operator==(const PointI&, const PointI&) = default;
};

struct RectI {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr RectI() = default;
    constexpr RectI(int32_t l, int32_t t, int32_t r, int32_t b)
        : left(l), top(t), right(r), bottom(b) {}
    constexpr int32_t width() const { return right - left; }
    constexpr int32_t height() const { return bottom - top; }
    // Empty in the framework's sense: no area.
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    friend constexpr bool operator==(const RectI&, const RectI&) = default;

    // Grows to take in `p` (corners inclusive); becomes `p` alone when `first`.
    constexpr void Widen(int32_t x, int32_t y, bool first) {
        if (first) {
            *this = RectI(x, y, x, y);
            return;
        }
        left = x < left ? x : left;
        top = y < top ? y : top;
        right = x > right ? x : right;
        bottom = y > bottom ? y : bottom;
    }
};
