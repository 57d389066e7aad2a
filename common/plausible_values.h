#pragma once
// Ranges of the measured values a movie of a face can plausibly have. Files, command lines
// and dialogs refuse values outside them (NaN and infinity included) instead of running
// an analysis that cannot mean anything.

#include "common/track_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// Pixels per millimetre: from a 1 px calibration line over 100 mm up to 1000 px on one
// millimetre (a close-up on an 8K sensor). 0 means "not calibrated" and is no measurement.
inline constexpr double kMinPixelsPerMM = 0.01;
inline constexpr double kMaxPixelsPerMM = 1000;
// Frames per second: from 1 (time lapse) up to 1000 (high-speed cameras and slow motion).
inline constexpr double kMinFrameRate = 1;
inline constexpr double kMaxFrameRate = 1000;
// Marker coordinates in pixels: no frame reaches 2^20 pixels; a hand-dragged marker may lie
// a little outside its frame, so the bound is generous. (-1, -1) stays "not set".
inline constexpr int kMaxMarkerCoordinate = 1 << 20;

inline bool IsPlausiblePixelsPerMM(double v) {
    return std::isfinite(v) && v >= kMinPixelsPerMM && v <= kMaxPixelsPerMM;
}

inline bool IsPlausibleFrameRate(double v) {
    return std::isfinite(v) && v >= kMinFrameRate && v <= kMaxFrameRate;
}

inline bool IsPlausibleMarkerCoordinate(int v) {
    return v >= -kMaxMarkerCoordinate && v <= kMaxMarkerCoordinate;
}

// Millimetres: no movie of a face shows a metre; points further apart than that in a
// calibrated analysis come from a wrong calibration or a damaged file, and drawing their
// paths would cost without bound.
inline constexpr double kMaxFaceSpanMM = 1000;
// Millimetres per second: a point that crosses the whole face span between two frames at
// the highest frame rate.
inline constexpr double kMaxSpeedMMPerSecond = kMaxFaceSpanMM * kMaxFrameRate;

// Pictures drawn for a file: at most 64 megapixels (256 MB at four bytes a pixel), which
// holds an 8K frame and an A4 page at 600 dpi.
inline constexpr long long kMaxPicturePixels = 64LL * 1024 * 1024;
inline bool IsPlausiblePictureSize(long long width, long long height) {
    return width >= 1 && height >= 1 && width * height <= kMaxPicturePixels;
}

// The first set position of `rec` outside the plausible range, or nullptr: coordinates far
// outside any frame would overflow the corrected-point arithmetic.
inline const PointI* ImplausiblePoint(const CTrackObject& rec) {
    const auto bad = [](const PointI& p) {
        return p.isSet() && (!IsPlausibleMarkerCoordinate(p.x) || !IsPlausibleMarkerCoordinate(p.y));
    };
    for (const PointI* p : {&rec.m_ptUpper, &rec.m_ptUpperRight, &rec.m_ptUpperLeft})
        if (bad(*p))
            return p;
    for (const PointI& p : rec.m_ptLower)
        if (bad(p))
            return &p;
    return nullptr;
}

// The widest extent (x or y) of the set points given to Add, in their unit.
class PointSpan {
public:
    void Add(double x, double y) {
        const double v[2] = {x, y};
        for (int a = 0; a < 2; ++a) {
            m_lo[a] = m_any ? std::min(m_lo[a], v[a]) : v[a];
            m_hi[a] = m_any ? std::max(m_hi[a], v[a]) : v[a];
        }
        m_any = true;
    }
    // An unset point and (0, 0), what the records of untracked frames hold for the extra
    // lower-jaw markers (no sample circle fits at the frame's corner), say nothing.
    void Add(const PointI& p) {
        if (p.isSet() && p != PointI(0, 0))
            Add(p.x, p.y);
    }
    double Width() const { return std::max(m_hi[0] - m_lo[0], m_hi[1] - m_lo[1]); }

private:
    double m_lo[2] = {0, 0}, m_hi[2] = {0, 0};
    bool m_any = false;
};

// True when `pixels` at `pixelsPerMM` (0: not calibrated, no limit in millimetres) spans at
// most kMaxFaceSpanMM.
inline bool IsPlausibleSpan(double pixels, double pixelsPerMM) {
    return pixelsPerMM <= 0 || pixels / pixelsPerMM <= kMaxFaceSpanMM;
}

// A coordinate in millimetres (or pixels, with `limit`) that is a number within ±limit.
inline bool IsPlausibleExtent(double v, double limit) {
    return std::isfinite(v) && std::fabs(v) <= limit;
}

// The refusal messages of the doors that take these values.
inline std::string PixelsPerMMRangeText() {
    return "a calibration must lie between 0.01 and 1000 pixels per millimetre";
}
inline std::string SpanRangeText() {
    return "the markers would lie more than 1 m apart: the calibration or the positions are "
           "wrong";
}
inline std::string FrameRateRangeText() {
    return "a frame rate must lie between 1 and 1000 frames per second";
}

// A value as a message shows it ("1e-09", "nan", "2.5").
inline std::string PlausibleValueText(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
