#pragma once
// Analysis results for the drawing tests: chewing-like loops (open down the right side, close
// up the left) and small image helpers.

#include "kvt/document/analysis_results.h"
#include "kvt/document/cycle_curves.h"
#include "kvt/document/cycle_values.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace drawtest {

inline constexpr double kPixelsPerMM = 8.0;

// n loops, each a little different in depth, width and number of points; `size` scales them.
// Every cycle valid, paths and mean computed.
inline CAnalysisResults MakeLoops(int n, double size = 1.0) {
    CAnalysisResults r;
    r.m_nCycleCount = n;
    r.m_arrCycleEnabled.assign(static_cast<std::size_t>(n), 1);
    r.m_nEnabledCycles = static_cast<int16_t>(n);
    r.m_ptOrigin = PointI(320, 240);
    RectI b(1 << 30, 1 << 30, -(1 << 30), -(1 << 30));
    for (int c = 0; c < n; ++c) {
        const int count = 36 + 2 * (c % 4);
        const double depth = (50 + 5 * (c % 5)) * size;
        const double width = (10 + 3 * (c % 3)) * size;
        const int x0 = 320 + (c % 3) - 1;
        const int y0 = 240 + (c % 2);
        std::vector<PointI> points;
        for (int j = 0; j < count; ++j) {
            const double th = 2 * std::numbers::pi * j / count;
            const PointI p(x0 + static_cast<int>(std::lround(width * std::sin(th))),
                           y0 + static_cast<int>(std::lround(depth * (1 - std::cos(th)) / 2)));
            points.push_back(p);
            b = RectI(std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x),
                      std::max(b.bottom, p.y));
        }
        r.m_pCyclePoints.push_back(points);
    }
    r.m_rcCycleBounds = b;
    ComputeCyclePaths(r);
    ComputeMeanPath(r);
    return r;
}

// Sets the flags, the valid count and the mean, as the view's revalidation does.
inline void SetFlags(CAnalysisResults& r, const std::vector<uint16_t>& flags) {
    r.m_arrCycleEnabled = flags;
    r.m_nEnabledCycles = static_cast<int16_t>(std::count(flags.begin(), flags.end(), 1));
    ComputeMeanPath(r);
}

inline CycleSdValues SdValuesOf(const CAnalysisResults& r) {
    CycleValueTables tables = MakeCycleValueTables(CycleValueMode::Path);
    CycleSdValues sd;
    RefreshPathValues({r, kPixelsPerMM, 0.0}, tables, sd);
    return sd;
}

inline QImage Canvas(int w, int h, QColor fill) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// Pixels of `area` (clipped to the image) for which `pred` holds.
inline int CountIf(const QImage& img, const QRect& area, const std::function<bool(QRgb)>& pred) {
    const QRect a = area.intersected(img.rect());
    int count = 0;
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            count += pred(img.pixel(x, y)) ? 1 : 0;
    return count;
}

inline int CountColour(const QImage& img, const QRect& area, QColor colour) {
    const QRgb want = colour.rgb();
    return CountIf(img, area, [want](QRgb p) { return (p | 0xFF000000u) == want; });
}

// (left, top, right, bottom) → QRect covering left … right - 1.
inline QRect Q(const RectI& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Bounding box of the pixels of one colour.
inline QRect BoxOf(const QImage& img, QColor colour) {
    QRect box;
    const QRgb want = colour.rgb();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) | 0xFF000000u) == want)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace drawtest
