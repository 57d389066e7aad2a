#pragma once
// Analysis files made at test time for the horizontal synthesis: track records of a jaw
// that opens and closes K times (rest, opening, closing), seen from the front or the side.

#include "common/archive.h"
#include "kvt/appcore/app_state.h"
#include "kvt/appcore/settings.h"
#include "kvt/document/kvt_file.h"
#include "tests/support/test_database.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

class HorzTempDir {
public:
    HorzTempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "horz-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = tmpl;
    }
    ~HorzTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    HorzTempDir(const HorzTempDir&) = delete;
    HorzTempDir& operator=(const HorzTempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

struct JawMotion {
    int cycles = 4;
    int rest = 8, open = 10, close = 10;
    int depth = 40;       // pixels at the widest opening
    int depthStep = 0;    // each further cycle opens this many pixels wider
    double forward = 0.5; // sagittal: x moves forward * depth (sign = side)
    double lateral = 4;   // frontal: sideways swing in pixels
    bool sagittal = false;
    int width = 200; // mirror axis of a mirrored movie
    bool mirror = false;
};

// Track records of the motion: upper marker still at (100, 50), lower marker below it.
inline std::vector<CTrackObject> JawTrack(const JawMotion& m) {
    std::vector<CTrackObject> track;
    auto add = [&](double open, double phase) {
        CTrackObject t;
        t.m_ptUpper = PointI(100, 50);
        double x = 100, y = 150 + m.depth * open;
        if (m.sagittal)
            x += m.forward * m.depth * open;
        else
            x += m.lateral * std::sin(std::numbers::pi * phase);
        if (m.mirror)
            x = m.width - x;
        t.m_ptLower[0] = PointI(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
        track.push_back(t);
    };
    for (int f = 0; f < m.rest; ++f)
        add(0, 0);
    for (int c = 0; c < m.cycles; ++c) {
        const double scale = double(m.depth + c * m.depthStep) / m.depth;
        for (int f = 1; f <= m.open; ++f) {
            const double s = std::sin(std::numbers::pi / 2 * f / m.open);
            add(scale * s * s, 0.5 * f / m.open);
        }
        for (int f = 1; f <= m.close; ++f) {
            const double s = std::cos(std::numbers::pi / 2 * f / m.close);
            add(scale * s * s, 0.5 + 0.5 * f / m.close);
        }
        for (int f = 0; f < m.rest; ++f)
            add(0, 0);
    }
    return track;
}

// Writes an analysis file of the motion ("KVT 0.0.0.8").
inline std::string WriteJawAnalysis(const std::filesystem::path& path, const JawMotion& m,
                                    double pixelsPerMM, std::vector<uint16_t> flags = {},
                                    const std::string& date = "20240102") {
    KvtFileContents c;
    c.m_strVersion = kKvtVersionCurrent;
    c.versionNumber = 8;
    c.m_strDate = date;
    c.m_strComment = m.sagittal ? "side" : "front";
    c.m_nDirection = m.sagittal ? 1 : 0;
    c.m_arrTrack = JawTrack(m);
    c.trackCount = static_cast<int32_t>(c.m_arrTrack.size());
    c.m_nStartFrame = 0;
    c.m_nEndFrame = c.trackCount - 1;
    c.m_nSlotCount = 2;
    c.m_dPixelsPerMM = pixelsPerMM;
    c.m_arrCycleEnabled = std::move(flags);
    c.m_nCycleMethod = 1;
    c.hasCycleMethod = true;
    WriteBytes(path, WriteKvtContents(c));
    return path.string();
}

struct HorzTestEnv {
    HorzTempDir dir;
    CKvtAppState app{CProfile(dir.path() / "kvt.ini")};
    HorzTestEnv() { app.ReadSettings(); }
    // The test database and patient P000000001 without a movie.
    void UseDatabase() { UseTestDatabase(app, dir.path(), "0000000000"); }
};
