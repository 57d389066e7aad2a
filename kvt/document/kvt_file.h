#pragma once
// The analysis file (".kvt"): every field of versions "KVT 0.0.0.2" … "KVT 0.0.0.8" as
// stored, read into one record; only "KVT 0.0.0.8" is written. The document, the summary
// reader and `kvtbatch info` share this reader.

#include "common/archive.h"
#include "common/track_object.h"
#include "kvt/document/precise_point.h"
#include "kvt/document/track_point.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* kKvtVersionCurrent = "KVT 0.0.0.8";
// Tag of the block of sub-pixel centres that may follow the "KVT 0.0.0.8" layout: "SUBP".
inline constexpr uint32_t kKvtPreciseTag = 0x50425553;

// 2 … 8 for "KVT 0.0.0.2" … "KVT 0.0.0.8", 0 for any other string.
int KvtVersionNumber(const std::string& version);

// The fields of an analysis file, named after the document's fields they fill. Versions
// before 0.0.0.8 carry four slots (upper, lower, upper right, upper left) and four points
// per frame; the record then holds m_bChaseHorz 0, m_nPointUsed 1, m_nSlotCount 4.
struct KvtFileContents {
    std::string m_strVersion;
    int versionNumber = 0; // KvtVersionNumber(m_strVersion)
    std::string m_strDate;
    std::string m_strComment; // 0.0.0.5 and later
    uint8_t m_nDirection = 0;
    int32_t m_nRotation = 0; // 0.0.0.6 and later
    std::string m_strMovieName;
    int32_t trackCount = 0;       // N
    int32_t legacyTrackCount = 0; // N2 of 0.0.0.2 … 0.0.0.4, read and not used
    int32_t m_nSampleFrame = 0;
    int32_t m_nStartFrame = 0;
    int32_t m_nEndFrame = 0;
    int32_t m_bChaseHorz = 0;
    int16_t m_nPointUsed = 1;
    int16_t m_nSlotCount = 4;
    std::vector<tagTrackPoint> m_pSamples;                // m_nSlotCount samples
    std::vector<CTrackObject> m_arrTrack;                 // N records
    double m_dPixelsPerMM = 0;                            // 0.0.0.3 and later
    std::vector<uint16_t> m_arrCycleEnabled;              // 0.0.0.5 and later
    std::vector<std::pair<int32_t, int32_t>> legacyPairs; // 0.0.0.3, 0.0.0.4; unused
    std::vector<RectI> m_pSearchRects;                    // 0.0.0.7 and later
    int32_t m_nDetectMode = 0;
    int32_t m_nColorTolerance = 0;
    double m_dJudgeRate = 0;
    int16_t m_nCycleMethod = 0;
    bool hasCycleMethod = false; // the optional last field was present
    // Sub-pixel centres, one entry per record with one point per slot (unset where the
    // record's integer point holds); empty when the analysis was tracked without them.
    std::vector<std::vector<PointD>> m_arrPrecise;
};

// After the cycle method, version 0.0.0.8 may carry the block of sub-pixel centres: the tag,
// the record count and the slot count (int32, int16, both equal to the layout's), then per
// record per slot x and y as doubles. A block whose counts differ, whose points are not
// finite or lie outside any frame, or that holds more than the rest of the file is refused
// (ArchiveError, ArchiveEndOfFile) before anything is allocated.
// Reads a whole analysis file from `ar`. Returns false, with only m_strVersion and
// versionNumber (0) filled, when the first string is not a known version. Throws
// ArchiveEndOfFile when the file ends early, and ArchiveError for counts that cannot be
// (negative counts or sizes).
bool ReadKvtContents(ArchiveReader& ar, KvtFileContents& out);

// The file image of `in` as version "KVT 0.0.0.8" (whatever in.m_strVersion says). Writes
// m_nSlotCount samples and ranges (missing ones as cleared) and m_arrTrack.size() records;
// each sample's pixel block is written as nStride * nHeight bytes (cut or zero-padded).
// The block of sub-pixel centres follows only when m_arrPrecise is not empty (each entry is
// written as m_nSlotCount points, missing ones unset); without it the bytes are the plain
// 0.0.0.8 layout.
std::vector<uint8_t> WriteKvtContents(const KvtFileContents& in);
