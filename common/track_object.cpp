/*
 * Sets the unset markers and defines the field order of the serial form, which both Serialize
 * overloads must share.
 */
#include "track_object.h"

CTrackObject::CTrackObject() : m_ptUpper(-1, -1), m_ptUpperRight(-1, -1), m_ptUpperLeft(-1, -1) {
    m_ptLower[0] = PointI(-1, -1);
}

void CTrackObject::Serialize(ArchiveWriter& ar) const {
    ar.writePoint(m_ptUpper);
    for (const PointI& p : m_ptLower)
        ar.writePoint(p);
    ar.writePoint(m_ptUpperRight);
    ar.writePoint(m_ptUpperLeft);
}

void CTrackObject::Serialize(ArchiveReader& ar) {
    // Filled separately, so a short read that throws leaves this object unchanged.
    CTrackObject read;
    read.m_ptUpper = ar.readPoint();
    for (PointI& p : read.m_ptLower)
        p = ar.readPoint();
    read.m_ptUpperRight = ar.readPoint();
    read.m_ptUpperLeft = ar.readPoint();
    *this = read;
}
