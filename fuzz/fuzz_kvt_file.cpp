// The analysis file loader (every version) followed by the analysis: a file that loads
// saves as the current version and reloads to the same file image; the analysis of what
// loaded runs clean under the sanitizers.

#include "fuzz_check.h"

#include "kvt/document/analysis_results.h"
#include "kvt/document/cycle_analysis.h"
#include "kvt/document/kvt_file.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ArchiveReader ar(std::vector<uint8_t>(data, data + size));
    KvtFileContents c;
    try {
        if (!ReadKvtContents(ar, c))
            return 0;
    } catch (const ArchiveError&) {
        return 0;
    }
    const std::vector<uint8_t> saved = WriteKvtContents(c);
    KvtFileContents reloaded;
    ArchiveReader again(saved);
    try {
        FUZZ_CHECK(ReadKvtContents(again, reloaded));
    } catch (const ArchiveError& e) {
        std::fprintf(stderr, "saved file does not reload: %s\n", e.what());
        std::abort();
    }
    FUZZ_CHECK(reloaded.m_arrTrack == c.m_arrTrack);
    FUZZ_CHECK(reloaded.m_dPixelsPerMM == c.m_dPixelsPerMM || c.m_dPixelsPerMM != c.m_dPixelsPerMM);
    // The saved image is a fixed point once the text went through the code page once.
    KvtFileContents third;
    ArchiveReader thirdReader(WriteKvtContents(reloaded));
    FUZZ_CHECK(ReadKvtContents(thirdReader, third));
    FUZZ_CHECK(WriteKvtContents(third) == WriteKvtContents(reloaded));

    CAnalysisResults results;
    const CycleAnalysisInput input{.track = c.m_arrTrack,
                                   .startFrame = c.m_nStartFrame,
                                   .endFrame = c.m_nEndFrame,
                                   .cycleMethod = c.m_nCycleMethod,
                                   .cycleType = static_cast<int>(size % 2),
                                   .pixelsPerMM = c.m_dPixelsPerMM,
                                   .frameRate = 30};
    Analyse(input, results);
    return 0;
}
