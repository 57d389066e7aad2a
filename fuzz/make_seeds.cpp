// Writes the seed corpora of the harnesses with the suite's own writers:
//   fuzz_make_seeds CORPUS_DIR   (CORPUS_DIR/<harness>/<seed>)

#include "common/archive.h"
#include "kvt/document/comparison_file.h"
#include "kvt/document/kvt_file.h"
#include "outside/profile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void put(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

KvtFileContents analysis(int frames, int slots, double scale) {
    KvtFileContents c;
    c.m_strDate = "20240131";
    c.m_strComment = "テスト";
    c.m_nDirection = 1;
    c.m_strMovieName = "0000000001.mp4";
    c.m_nSampleFrame = 0;
    c.m_nStartFrame = 1;
    c.m_nEndFrame = frames;
    c.m_nSlotCount = static_cast<int16_t>(slots);
    c.m_nPointUsed = static_cast<int16_t>(slots - 1);
    for (int s = 0; s < slots; ++s) {
        tagTrackPoint tp;
        tp.nWidth = 2;
        tp.nHeight = 2;
        tp.nStride = 8;
        tp.ptPos = PointI(10 + s, 20 + s);
        tp.rcSample = RectI(s, s, s + 5, s + 5);
        tp.nLimit = 3;
        tp.hImage.assign(16, static_cast<uint8_t>(s * 40));
        c.m_pSamples.push_back(tp);
        c.m_pSearchRects.push_back(RectI(0, 0, 50, 50));
    }
    c.m_arrTrack.resize(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        c.m_arrTrack[static_cast<size_t>(f)].m_ptUpper = PointI(100, 50 + f % 2);
        c.m_arrTrack[static_cast<size_t>(f)].m_ptLower[0] = PointI(100, 120 + (f % 12) * 3);
    }
    c.m_dPixelsPerMM = scale;
    c.m_arrCycleEnabled = {1, 0};
    c.m_nDetectMode = 1;
    c.m_nColorTolerance = 60;
    c.m_dJudgeRate = 80;
    c.m_nCycleMethod = 1;
    return c;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_DIR\n");
        return 1;
    }
    const fs::path root = argv[1];

    const fs::path kvt = root / "fuzz_kvt_file";
    put(kvt, "calibrated_2slots", WriteKvtContents(analysis(30, 2, 10)));
    put(kvt, "uncalibrated_4slots", WriteKvtContents(analysis(3, 4, 0)));
    put(kvt, "no_frames", WriteKvtContents(analysis(0, 2, 5)));

    const fs::path kvc = root / "fuzz_comparison_file";
    ComparisonData d;
    d.date = "20240131";
    d.comment = "平均";
    d.plane = 1;
    d.scale = 7.25;
    d.opening = {CPointD(100.5, 40), CPointD(101, 45)};
    d.closing = {CPointD(90, 70)};
    put(kvc, "kvc", ComparisonFileBytes(d));
    d.magic = kKvdcMagic;
    d.opening.clear();
    put(kvc, "kvdc_no_opening", ComparisonFileBytes(d));

    const fs::path strings = root / "fuzz_archive";
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"empty", ""},
                                     {"ascii", "KVT 0.0.0.8"},
                                     {"japanese", "下顎１平均"},
                                     {"long", std::string(300, 'x')}}) {
        ArchiveWriter w;
        w.writeString(text);
        w.writeU8(0);
        w.writeString(text);
        put(strings, name, w.takeBytes());
    }

    const fs::path ini = root / "fuzz_profile";
    const fs::path tmp = fs::temp_directory_path() / "velvix_seed.ini";
    fs::remove(tmp);
    CProfile profile(tmp);
    profile.WriteProfileInt("GLOBAL", "CycleType", 1);
    profile.WriteProfileString("DB_DIR", "DATABASE", "/srv/velvix/DATABASE/");
    profile.WriteProfileString("MGRAPH", "SHOWPOINT", "1");
    put(ini, "kvt_ini", readFileBytes(tmp));
    fs::remove(tmp);
    return 0;
}
