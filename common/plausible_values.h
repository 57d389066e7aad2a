#pragma once
// Ranges of the measured values a movie of a face can plausibly have. Files, command lines
// and dialogs refuse values outside them (NaN and infinity included) instead of running
// an analysis that cannot mean anything.

#include "common/track_object.h"

#include <cmath>
#include <cstdio>
#include <string>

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

// The refusal messages of the doors that take these values.
inline std::string PixelsPerMMRangeText() {
    return "a calibration must lie between 0.01 and 1000 pixels per millimetre";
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
