#pragma once
// The numbers of the horizontal value list: in path mode the mean path's 20 level points
// with the standard deviation of the valid cycles' level points (the same the document
// keeps as pathLevelSD for the SD mode); in velocity mode the mean velocity
// curves' 11 + 11 level points with their deviations, and every cycle's duration and mean
// speed. The rows and the CSV are those of the cycle value list (cycle_values.h).

#include "kvt/document/cycle_values.h"
#include "kvt/horizontal/horz_doc.h"

// The lists as the dialog creates them: 20 level rows in path mode, 22 in velocity mode.
CycleValueTables MakeHorzValueTables(CycleValueMode mode);

// Path mode. Nothing happens when N = 0. Without a valid cycle (validCycleCount <= 0) or
// without the mean's path levels, columns 1..4 show "-". Otherwise row i shows the mean's
// level point i (x, y in mm) and the deviations over the cycles whose flag is not 0 of their
// level point min(i, count - 1). Returns whether the values were written.
bool RefreshHorzPathValues(const HorzData& doc, CycleValueTables& tables);

// Velocity mode: rows 0..10 from the mean's opening velocity levels, rows 11..21 from its
// closing velocity levels ("-" in all when validCycleCount <= 0). The cycle list gets its
// rows ("1" .. "N", "平均") whenever it has not N + 1 of them: a valid cycle shows
// its duration (raw points / sagittal frame rate; 0 without a rate) and the mean speed of its
// opening and closing curves ("-" when both are empty), an invalid one "-" with item data -1;
// the last row averages the valid cycles.
void RefreshHorzVelocityValues(const HorzData& doc, CycleValueTables& tables);
