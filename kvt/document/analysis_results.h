#pragma once
// Everything the movement analysis derives from the track records. The analysis document
// carries these fields under the same names; the analysis rebuilds all of them at once.

#include "common/geometry.h"
#include "outside/tool.h"

#include <cstdint>
#include <vector>

struct CAnalysisResults {
    PointI m_ptUpperRef{-1, -1};          // topmost upper-jaw marker of the range
    PointI m_ptOrigin{-1, -1};            // most closed corrected lower-jaw point
    RectI m_rcPathBounds{-1, -1, -1, -1}; // min x, min y, max x, max y
    int32_t m_nValidFrames = 0;           // frames of the range with an upper point
    int32_t m_nCycleCount = 0;
    std::vector<uint16_t> m_arrCycleEnabled; // one flag per cycle: 1 valid, 0 excluded
    int16_t m_nEnabledCycles = 0;
    int m_bResetCycleFlags = 1; // the next analysis marks every cycle valid
    RectI m_rcCycleBounds{-1, -1, -1, -1};

    // One list per cycle.
    std::vector<std::vector<PointI>> m_pCyclePoints;
    // One list per cycle plus the mean at index m_nCycleCount; doubled pixel units.
    std::vector<std::vector<CPointD>> m_pPathOpen;
    std::vector<std::vector<CPointD>> m_pPathClose;
    // One list per cycle: x = speed in mm/s, y = depth in mm below the closed position.
    std::vector<std::vector<CPointD>> m_pVelOpen;
    std::vector<std::vector<CPointD>> m_pVelClose;
    // One list per cycle plus the mean at index m_nCycleCount, resampled at 121 depths.
    std::vector<std::vector<CPointD>> m_pVelOpenMean;
    std::vector<std::vector<CPointD>> m_pVelCloseMean;

    // Frees every result of the last analysis: points and bounds unset, counts 0, every
    // list empty. The cycle flags and m_bResetCycleFlags are kept for the next analysis.
    void ClearCycleResults() {
        m_ptUpperRef = PointI(-1, -1);
        m_ptOrigin = PointI(-1, -1);
        m_rcPathBounds = RectI(-1, -1, -1, -1);
        m_rcCycleBounds = RectI(-1, -1, -1, -1);
        m_nValidFrames = 0;
        m_nCycleCount = 0;
        m_nEnabledCycles = 0;
        m_pCyclePoints.clear();
        m_pPathOpen.clear();
        m_pPathClose.clear();
        m_pVelOpen.clear();
        m_pVelClose.clear();
        m_pVelOpenMean.clear();
        m_pVelCloseMean.clear();
    }
};
