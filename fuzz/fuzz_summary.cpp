// The summary reader of the horizontal and 3-D synthesis, followed by the preparation of
// what it read (cycles, corrected points, paths): a refused file gives an empty summary and
// a reason; a read one agrees with itself (flags and counts, header without track records
// in the short read), and its preparation runs clean under the sanitizers.

#include "fuzz_check.h"

#include "kvt/horizontal/source_prep.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzScratchFile(data, size, "_summary.kvt").string();
    PreparedSource src;
    std::string error;
    if (!ReadSourceAnalysis(path, true, src.analysis, {}, &error)) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(src.analysis.trackRecords.empty() && src.analysis.cycleValid.empty() &&
                   src.analysis.date.empty() && src.analysis.cycleCount == 0);
        return 0;
    }
    const SourceAnalysis& a = src.analysis;
    FUZZ_CHECK(a.cycleCount == static_cast<int32_t>(a.cycleValid.size()));
    FUZZ_CHECK(a.validCycleCount == std::count(a.cycleValid.begin(), a.cycleValid.end(), 1));

    SourceAnalysis header;
    FUZZ_CHECK(ReadSourceAnalysis(path, false, header));
    FUZZ_CHECK(header.trackRecords.empty());
    FUZZ_CHECK(header.date == a.date && header.comment == a.comment &&
               header.cycleValid == a.cycleValid && header.startFrame == a.startFrame &&
               header.endFrame == a.endFrame);

    const int32_t cycles = SplitSourceCycles(src, static_cast<int>(size % 2));
    FUZZ_CHECK(cycles == src.analysis.cycleCount);
    FUZZ_CHECK(src.cyclePoints.size() == static_cast<size_t>(cycles));
    if (cycles > 0) {
        // The stored flags are kept only when they match the cycles found.
        FUZZ_CHECK(src.analysis.cycleValid.size() == static_cast<size_t>(cycles));
        BuildSourcePaths(src);
        FUZZ_CHECK(src.openingPaths.size() == static_cast<size_t>(cycles) + 1);
        SagittalDirection(src.cyclePoints.front());
    }
    return 0;
}
