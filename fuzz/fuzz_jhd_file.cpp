// The horizontal data file: a refused file leaves the document as it was and names the
// reason; a file that loads saves to an image that loads to the same image (a fixed point),
// with the derived data computed clean under the sanitizers.

#include "fuzz_check.h"

#include "common/plausible_values.h"
#include "kvt/appcore/app_state.h"
#include "kvt/horizontal/jhd_file.h"
#include "outside/profile.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CKvtAppState app{CProfile(std::filesystem::temp_directory_path() /
                                     ("velvix_fuzz_" + std::to_string(getpid()) + "_kvt.ini"))};
    CHorzDoc doc(app);
    doc.SetShootingDate("19990101");
    doc.SetComment("before");
    doc.SetPathName("/before.kvt");
    const std::vector<uint8_t> before = JhdFileBytes(doc.Data());

    const JhdLoadResult result = LoadJhdBytes(doc, std::vector<uint8_t>(data, data + size),
                                              "/fuzz.kvt");
    if (!result.ok()) {
        FUZZ_CHECK(!result.message.empty());
        FUZZ_CHECK(JhdFileBytes(doc.Data()) == before);
        FUZZ_CHECK(doc.GetPathName() == "/before.kvt");
        return 0;
    }
    FUZZ_CHECK(doc.GetPathName() == "/fuzz.kvt");
    const HorzData& d = doc.Data();
    FUZZ_CHECK(d.sagittalFrameRate == 0 || IsPlausibleFrameRate(d.sagittalFrameRate));
    FUZZ_CHECK(d.cycleValid.size() == static_cast<size_t>(std::max(d.cycleCount, 0)));
    const std::vector<uint8_t> saved = JhdFileBytes(d);
    CHorzDoc again(app);
    const JhdLoadResult reloaded = LoadJhdBytes(again, saved, "/again.kvt");
    if (!reloaded.ok()) {
        std::fprintf(stderr, "saved file does not load: %s\n", reloaded.message.c_str());
        std::abort();
    }
    FUZZ_CHECK(JhdFileBytes(again.Data()) == saved);
    return 0;
}
