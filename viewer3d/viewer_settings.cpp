/*
 * Fills the settings from the profile, with the struct's own initialisers as fallbacks; Read
 * covers everything and leaves the colours and grid unit to ReadDrawing, which can also run alone
 * later.
 */
#include "viewer3d/viewer_settings.h"

namespace {

// Profile integers are signed, so the default is cast to int and the result back to unsigned.
uint32_t Colour(const CProfile& p, const char* key, uint32_t def) {
    return static_cast<uint32_t>(p.GetProfileInt("GLOBAL", key, static_cast<int>(def)));
}

} // namespace

void ViewerSettings::ReadDrawing(const CProfile& p) {
    // Defaults come from a fresh object, not from the current members, so a key that has
    // disappeared returns to its initial value on a reread.
    const ViewerSettings d;
    clrCycleOpen = Colour(p, "ClrOfCycleOpen", d.clrCycleOpen);
    clrCycleClose = Colour(p, "ClrOfCycleClose", d.clrCycleClose);
    clrMeanOpen = Colour(p, "ClrOfMeanCycleOpen", d.clrMeanOpen);
    clrMeanClose = Colour(p, "ClrOfMeanCycleClose", d.clrMeanClose);
    clrBack = Colour(p, "ClrOfCycleBk", d.clrBack);
    clrText = Colour(p, "ClrOfText", d.clrText);
    clrGridLine = Colour(p, "ClrOfGridLine", d.clrGridLine);
    gridUnit = p.GetProfileInt("GLOBAL", "GridUnit", d.gridUnit);
}

ViewerSettings ViewerSettings::Read(const CProfile& p) {
    ViewerSettings s;
    s.ReadDrawing(p);
    s.cycleType = p.GetProfileInt("GLOBAL", "CycleType", s.cycleType);
    s.dbDir = p.GetProfileString("DB_DIR", "DATABASE", "");
    return s;
}
