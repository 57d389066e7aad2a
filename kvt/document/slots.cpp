/*
 * Maps a slot number to a point of a track record and to its label, with two numberings chosen by
 * chaseHorz. The pointer returned leads into the record passed in, so it lives only as long as
 * that record stays in place. SlotSpanPixels walks the same mapping and passes over slots that
 * yield null.
 */
#include "slots.h"

#include "common/plausible_values.h"

const PointI* SlotPoint(const CTrackObject& record, int slot, bool chaseHorz) {
    if (slot < 0)
        return nullptr;
    if (slot == 0)
        return &record.m_ptUpper;
    if (chaseHorz) {
        if (slot == 2)
            return &record.m_ptUpperRight;
        if (slot == 3)
            return &record.m_ptUpperLeft;
    }
    // With chaseHorz, slots 2 and 3 belong to the upper points, so slot 4 gives lower index 1;
    // without it, slot 4 gives index 3.
    const int lower = chaseHorz && slot >= 4 ? slot - 3 : slot - 1;
    if (lower >= CTrackObject::kLowerCount)
        return nullptr;
    return &record.m_ptLower[static_cast<size_t>(lower)];
}

PointI* SlotPoint(CTrackObject& record, int slot, bool chaseHorz) {
    return const_cast<PointI*>(
        SlotPoint(static_cast<const CTrackObject&>(record), slot, chaseHorz));
}

std::string SlotLabel(int slot, bool chaseHorz, int pointUsed) {
    if (slot <= 0)
        return slot == 0 ? "上顎" : "";
    if (slot == 1)
        return pointUsed < 2 ? "下顎" : "下顎1";
    if (chaseHorz) {
        if (slot == 2)
            return "上顎右";
        if (slot == 3)
            return "上顎左";
        return "下顎" + std::to_string(slot - 2);
    }
    return "下顎" + std::to_string(slot);
}

double SlotSpanPixels(const std::vector<CTrackObject>& track, int slotCount, bool chaseHorz) {
    PointSpan span;
    for (const CTrackObject& t : track)
        for (int slot = 0; slot < slotCount; ++slot)
            if (const PointI* p = SlotPoint(t, slot, chaseHorz))
                span.Add(*p);
    return span.Width();
}
