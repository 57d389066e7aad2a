// The comparison data file reader: a file that reads writes an image that reads back to
// the same image.

#include "fuzz_check.h"

#include "common/archive.h"
#include "kvt/document/comparison_file.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ComparisonData d;
    try {
        d = ReadComparisonBytes(std::vector<uint8_t>(data, data + size));
    } catch (const ArchiveError&) {
        return 0;
    }
    const std::vector<uint8_t> image = ComparisonFileBytes(d);
    ComparisonData back;
    try {
        back = ReadComparisonBytes(image);
    } catch (const ArchiveError& e) {
        std::fprintf(stderr, "written file does not read: %s\n", e.what());
        std::abort();
    }
    FUZZ_CHECK(back.opening.size() == d.opening.size());
    FUZZ_CHECK(back.closing.size() == d.closing.size());
    FUZZ_CHECK(ComparisonFileBytes(ReadComparisonBytes(ComparisonFileBytes(back))) ==
               ComparisonFileBytes(back));
    return 0;
}
