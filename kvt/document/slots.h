#pragma once
// Marker slots: which point of a track record a slot stands for, and its label.
//
//  slot | ChaseHorz = 0              | ChaseHorz = 1
//  0    | m_ptUpper "上顎"           | m_ptUpper "上顎"
//  1    | m_ptLower[0] "下顎"/"下顎1" | same
//  2, 3 | m_ptLower[1], [2]          | m_ptUpperRight "上顎右", m_ptUpperLeft "上顎左"
//  n≥4  | m_ptLower[n-1] "下顎n"     | m_ptLower[n-3] "下顎(n-2)"

#include "common/track_object.h"

#include <string>
#include <vector>

// The point of `record` that `slot` stands for; nullptr when the slot is negative or lies
// beyond the record's points (possible only with a slot count read from a foreign file).
PointI* SlotPoint(CTrackObject& record, int slot, bool chaseHorz);
const PointI* SlotPoint(const CTrackObject& record, int slot, bool chaseHorz);

// The label shown for `slot`; slot 1 is "下顎" when pointUsed < 2, else "下顎1".
std::string SlotLabel(int slot, bool chaseHorz, int pointUsed);

// The widest extent in pixels (x or y) of the points of slots 0 … slotCount − 1 set in
// `track`: with the calibration it tells whether the markers lie within a face's reach.
double SlotSpanPixels(const std::vector<CTrackObject>& track, int slotCount, bool chaseHorz);
