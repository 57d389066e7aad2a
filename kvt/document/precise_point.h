#pragma once
// A marker centre finer than a pixel: pixel (x, y)'s centre is (x, y), as for the integer
// points of the track records. Not set is (-1, -1), like PointI.

#include "common/geometry.h"

struct PointD {
    double x = -1;
    double y = -1;

    constexpr PointD() = default;
    constexpr PointD(double px, double py) : x(px), y(py) {}
    explicit constexpr PointD(const PointI& p) : x(p.x), y(p.y) {}
    constexpr bool isSet() const { return x != -1 && y != -1; }
    friend constexpr bool operator==(const PointD&, const PointD&) = default;
};
