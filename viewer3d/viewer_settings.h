#pragma once
// The settings the 3-D viewer reads from the shared profile (section GLOBAL, and DB_DIR for
// the database folder). Colours are stored red + 256 × green + 65536 × blue.

#include "outside/profile.h"

#include <cstdint>
#include <string>

struct ViewerSettings {
    uint32_t clrCycleOpen = 38400;
    uint32_t clrCycleClose = 38400;
    uint32_t clrMeanOpen = 255;
    uint32_t clrMeanClose = 255;
    uint32_t clrBack = 0;
    uint32_t clrText = 65280;
    uint32_t clrGridLine = 13158600;
    int gridUnit = 1; // not 0: 5 mm grid, 0: 1 mm grid
    int cycleType = 0;
    std::string dbDir; // DB_DIR/DATABASE

    // Reads every value of `profile`, keeping the default of a missing key.
    static ViewerSettings Read(const CProfile& profile);
    // Rereads the colours and the grid unit (after the settings window).
    void ReadDrawing(const CProfile& profile);
};
