#pragma once
// A synthetic frontal/sagittal pair for the 3-D viewer: track records of a jaw opening and
// closing every `period` frames while the head sways, the two comparison data files with
// the mean paths, and the 3-D data file naming them.

#include "common/qn3d_file.h"
#include "outside/tool.h"

#include <filesystem>
#include <string>
#include <vector>

namespace viewer3d_test {

// A folder removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

struct PairOptions {
    int frames = 240;
    int period = 40;      // frames per opening-closing cycle
    double depth = 60;    // opening in frontal pixels
    int meanPoints = 120; // points of each mean path
    uint8_t method = 0;   // 0 valid cycles, 1 mean cycle only
    double frameRate = 30;
    std::string kvcMagic = "KVC 0.0.0.1";
};

// The 3-D data of the pair, its comparison files written into `dir`.
Qn3dFile MakePair(const std::filesystem::path& dir, const PairOptions& options = {});

// Writes a comparison data file with `magic` and the given mean paths.
void WriteKvc(const std::filesystem::path& path, const std::string& magic,
              const std::vector<CPointD>& opening, const std::vector<CPointD>& closing);

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);

} // namespace viewer3d_test
