#pragma once
// The analysis program's settings table: section and key names, defaults, and one struct
// holding every value as read from the profile.

#include "outside/profile.h"

#include <cstdint>
#include <string>

// 24-bit colour: red + 256 * green + 65536 * blue.
using ColorRef = uint32_t;

namespace kvtkey {
inline constexpr const char* kGlobal = "GLOBAL";
inline constexpr const char* kSearch = "SearchSettings";
inline constexpr const char* kSettings = "Settings";
inline constexpr const char* kMGraph = "MGRAPH";
inline constexpr const char* kDbDir = "DB_DIR";

inline constexpr const char* kChaseHorz = "ChaseHorz";
inline constexpr const char* kPointUsed = "POINTUSED";
inline constexpr const char* kClrOfCycleOpen = "ClrOfCycleOpen";
inline constexpr const char* kClrOfCycleClose = "ClrOfCycleClose";
inline constexpr const char* kClrOfMeanCycleOpen = "ClrOfMeanCycleOpen";
inline constexpr const char* kClrOfMeanCycleClose = "ClrOfMeanCycleClose";
inline constexpr const char* kClrOfCycleBk = "ClrOfCycleBk";
inline constexpr const char* kClrOfText = "ClrOfText";
inline constexpr const char* kClrOfGridLine = "ClrOfGridLine";
inline constexpr const char* kGridUnit = "GridUnit";
inline constexpr const char* kGraphSize = "GraphSize";
inline constexpr const char* kCycleType = "CycleType";
inline constexpr const char* kHowToCreate3D = "HowToCreate3D";
inline constexpr const char* kHowToCreateTop = "HowToCreateTop";
inline constexpr const char* kProgram = "Program";
inline constexpr const char* kAV = "AV";
inline constexpr const char* kCAV = "CAV";
inline constexpr const char* kDetectingMode = "DetectingMode";
inline constexpr const char* kSubpixel = "Subpixel"; // sub-pixel centres in new analyses
inline constexpr const char* kZoomMode = "ZoomMode";
inline constexpr const char* kShowPoint = "SHOWPOINT";
inline constexpr const char* kDatabase = "DATABASE";
inline constexpr const char* kPhoto = "PHOTO";
} // namespace kvtkey

// The most lower-jaw markers a track record can hold.
inline constexpr int kMaxPointUsed = 30;

// Slot count of a marker configuration: 1 + pointUsed, plus 2 when chaseHorz is non-zero.
// `pointUsed` is limited to 0 … kMaxPointUsed first, so every slot has a point.
int SlotCountFor(int chaseHorz, int pointUsed);
// `pointUsed` limited to 0 … kMaxPointUsed.
int ClampPointUsed(int pointUsed);

struct CKvtSettings {
    int m_nChaseHorz = 0;
    int m_nPointUsed = 1; // limited to 0 … kMaxPointUsed
    ColorRef m_clrOfCycleOpen = 38400;
    ColorRef m_clrOfCycleClose = 38400;
    ColorRef m_clrOfMeanCycleOpen = 255;
    ColorRef m_clrOfMeanCycleClose = 255;
    ColorRef m_clrOfCycleBk = 0;
    ColorRef m_clrOfText = 65280;
    ColorRef m_clrOfGridLine = 13158600;
    int m_nGridUnit = 1;
    int m_nGraphSize = 0;
    int m_nCycleType = 0;
    int m_nHowToCreate3D = 1;
    int m_nHowToCreateTop = 0;
    std::string m_strProgram;
    double m_dAV = 80; // the AV string read as a number
    int m_nCAV = 60;
    int m_nDetectingMode = 0;
    int m_nSubpixel = 0;
    int m_nZoomMode = 0;
    int m_nShowPoint = 1;
    std::string m_strDatabase;
    std::string m_strPhoto;

    int SlotCount() const { return SlotCountFor(m_nChaseHorz, m_nPointUsed); }
    bool operator==(const CKvtSettings&) const = default;
};

// Every setting of the table from `profile`; a missing key gives its default.
CKvtSettings ReadKvtSettings(const CProfile& profile);

// The marker configuration alone: ChaseHorz and POINTUSED of section GLOBAL (defaults 0 and
// 1, POINTUSED limited), as a new document and the conversion of a 0.0.0.7 file take it.
struct SlotSettings {
    int chaseHorz = 0;
    int pointUsed = 1;
};
SlotSettings ReadSlotSettings(const CProfile& profile);
