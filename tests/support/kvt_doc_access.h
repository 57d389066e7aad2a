#pragma once
// Write access to the analysis document's state for tests that build states no operation
// makes: a cycle count without cycles, records of a given size without a movie, a damaged
// sample. Everything else goes through the document's operations.

#include "kvt/document/kvt_doc.h"

struct CKVTDocTestAccess {
    static CAnalysisResults& Results(CKVTDoc& d) { return d; }
    static std::vector<CTrackObject>& Track(CKVTDoc& d) { return d.m_arrTrack; }
    static std::vector<tagTrackPoint>& Samples(CKVTDoc& d) { return d.m_pSamples; }
    static std::vector<RectI>& SearchRects(CKVTDoc& d) { return d.m_pSearchRects; }
    static int32_t& StartFrame(CKVTDoc& d) { return d.m_nStartFrame; }
    static int32_t& EndFrame(CKVTDoc& d) { return d.m_nEndFrame; }
    static int16_t& CycleMethod(CKVTDoc& d) { return d.m_nCycleMethod; }
    static std::string& Version(CKVTDoc& d) { return d.m_strVersion; }
    static std::string& MovieExt(CKVTDoc& d) { return d.m_strMovieExt; }
    static std::string& MoviePath(CKVTDoc& d) { return d.m_strMoviePath; }
    static int32_t& FrameWidth(CKVTDoc& d) { return d.m_nFrameWidth; }
    static int32_t& FrameHeight(CKVTDoc& d) { return d.m_nFrameHeight; }
    static int32_t& SampleFrame(CKVTDoc& d) { return d.m_nSampleFrame; }
    static int32_t& DetectMode(CKVTDoc& d) { return d.m_nDetectMode; }
    static int32_t& ColorTolerance(CKVTDoc& d) { return d.m_nColorTolerance; }
    static double& JudgeRate(CKVTDoc& d) { return d.m_dJudgeRate; }
    static int& NewAnalysis(CKVTDoc& d) { return d.m_bNewAnalysis; }
    // The analysis anew after the records were set here.
    static void RecomputeVelocity(CKVTDoc& d) { d.RecomputeVelocity(); }
};
using DocAccess = CKVTDocTestAccess;
