// The 3-D data file: a file that reads writes back to an image that reads to the same track
// records and flags, and whose image is a fixed point once its texts went through the code
// page once; the viewer's preparation of what was read runs clean under the sanitizers.

#include "fuzz_check.h"

#include "common/qn3d_file.h"
#include "viewer3d/qn3d_data.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Qn3dFile file;
    try {
        file = ReadQn3dBytes(std::vector<uint8_t>(data, data + size));
    } catch (const ArchiveError&) {
        return 0;
    }
    const std::vector<uint8_t> image = Qn3dFileBytes(file);
    try {
        const Qn3dFile again = ReadQn3dBytes(image);
        for (size_t b = 0; b < 2; ++b) {
            FUZZ_CHECK(again.blocks[b].trackRecords == file.blocks[b].trackRecords);
            FUZZ_CHECK(again.blocks[b].cycleFlags == file.blocks[b].cycleFlags);
        }
        const std::vector<uint8_t> second = Qn3dFileBytes(again);
        FUZZ_CHECK(Qn3dFileBytes(ReadQn3dBytes(second)) == second);
    } catch (const ArchiveError& e) {
        std::fprintf(stderr, "written file does not read: %s\n", e.what());
        std::abort();
    }

    CQn3DData scene;
    scene.m_file = file;
    scene.Prepare(static_cast<int>(size % 2));
    const int frames = scene.PlayFrameCount();
    FUZZ_CHECK(frames >= 0);
    for (int i = 0; i < std::min(frames, 64); ++i) {
        scene.FramePoint(i);
        scene.MarkerPoint(i);
    }
    double centre = 0, half = 0;
    scene.VerticalFrame(&centre, &half);
    return 0;
}
