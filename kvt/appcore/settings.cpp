/*
 * Fills the settings structs from a profile, giving each lookup the struct's own initial value or
 * a literal as its fallback. ReadKvtSettings gets the marker configuration through
 * ReadSlotSettings, so both readers return the same limited point count. SlotCountFor applies that
 * limit again for callers that pass a raw count.
 */
#include "settings.h"

#include <algorithm>
#include <cstdlib>

using namespace kvtkey;

int ClampPointUsed(int pointUsed) {
    return std::clamp(pointUsed, 0, kMaxPointUsed);
}

// The limit is applied before the sum: chaseHorz 1 and pointUsed 40 give 1 + 30 + 2 = 33, and a
// negative pointUsed with chaseHorz 0 gives 1.
int SlotCountFor(int chaseHorz, int pointUsed) {
    return 1 + ClampPointUsed(pointUsed) + (chaseHorz != 0 ? 2 : 0);
}

SlotSettings ReadSlotSettings(const CProfile& p) {
    SlotSettings s;
    s.chaseHorz = p.GetProfileInt(kGlobal, kChaseHorz, s.chaseHorz);
    // Limited after the lookup, so an out-of-range stored value is corrected like any other.
    s.pointUsed = ClampPointUsed(p.GetProfileInt(kGlobal, kPointUsed, s.pointUsed));
    return s;
}

CKvtSettings ReadKvtSettings(const CProfile& p) {
    CKvtSettings s;
    // Colours pass through the profile's int lookup. The defaults are 24-bit values, so the casts
    // to int and back leave them unchanged.
    auto colour = [&](const char* key, ColorRef def) {
        return static_cast<ColorRef>(p.GetProfileInt(kGlobal, key, static_cast<int>(def)));
    };
    const SlotSettings slots = ReadSlotSettings(p);
    s.m_nChaseHorz = slots.chaseHorz;
    s.m_nPointUsed = slots.pointUsed;
    s.m_clrOfCycleOpen = colour(kClrOfCycleOpen, s.m_clrOfCycleOpen);
    s.m_clrOfCycleClose = colour(kClrOfCycleClose, s.m_clrOfCycleClose);
    s.m_clrOfMeanCycleOpen = colour(kClrOfMeanCycleOpen, s.m_clrOfMeanCycleOpen);
    s.m_clrOfMeanCycleClose = colour(kClrOfMeanCycleClose, s.m_clrOfMeanCycleClose);
    s.m_clrOfCycleBk = colour(kClrOfCycleBk, s.m_clrOfCycleBk);
    s.m_clrOfText = colour(kClrOfText, s.m_clrOfText);
    s.m_clrOfGridLine = colour(kClrOfGridLine, s.m_clrOfGridLine);
    s.m_nGridUnit = p.GetProfileInt(kGlobal, kGridUnit, s.m_nGridUnit);
    s.m_nGraphSize = p.GetProfileInt(kGlobal, kGraphSize, s.m_nGraphSize);
    s.m_nCycleType = p.GetProfileInt(kGlobal, kCycleType, s.m_nCycleType);
    s.m_nHowToCreate3D = p.GetProfileInt(kGlobal, kHowToCreate3D, s.m_nHowToCreate3D);
    s.m_nHowToCreateTop = p.GetProfileInt(kGlobal, kHowToCreateTop, s.m_nHowToCreateTop);
    s.m_strProgram = p.GetProfileString(kGlobal, kProgram, "");
    // AV is kept as text; like atof, a value that does not start with a number reads as 0.
    s.m_dAV = std::strtod(p.GetProfileString(kSearch, kAV, "80").c_str(), nullptr);
    s.m_nCAV = p.GetProfileInt(kSearch, kCAV, s.m_nCAV);
    s.m_nDetectingMode = p.GetProfileInt(kSearch, kDetectingMode, s.m_nDetectingMode);
    s.m_nSubpixel = p.GetProfileInt(kSearch, kSubpixel, s.m_nSubpixel);
    s.m_nZoomMode = p.GetProfileInt(kSettings, kZoomMode, s.m_nZoomMode);
    s.m_nShowPoint = p.GetProfileInt(kMGraph, kShowPoint, s.m_nShowPoint);
    s.m_strDatabase = p.GetProfileString(kDbDir, kDatabase, "");
    s.m_strPhoto = p.GetProfileString(kDbDir, kPhoto, "");
    return s;
}
