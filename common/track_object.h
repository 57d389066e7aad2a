#pragma once
// Per-frame record of the tracked marker positions, and its 264-byte serial form.

#include "archive.h"
#include "geometry.h"

#include <array>

class CTrackObject {
public:
    static constexpr int kLowerCount = 30;
    static constexpr int kPointCount = 3 + kLowerCount; // 33 points
    static constexpr int kSerialSize = kPointCount * 8; // 264 bytes

    // The four named points start unset (-1, -1); m_ptLower[1..29] start at (0, 0),
    // as records made by resizing the track array always did.
    CTrackObject();

    void Serialize(ArchiveWriter& ar) const;
    // Reads the 33 points in field order; a short read throws ArchiveEndOfFile.
    void Serialize(ArchiveReader& ar);

    friend bool operator==(const CTrackObject&, const CTrackObject&) = default;

    PointI m_ptUpper;
    std::array<PointI, kLowerCount> m_ptLower{};
    PointI m_ptUpperRight;
    PointI m_ptUpperLeft;
};
