/*
 * Builds repeatable test data from sine and cosine curves. MakePair fills one block per plane from
 * a shared opening curve, writes each plane's mean paths through WriteKvc and returns the 3-D data
 * in memory only, so the caller still saves it with WriteQn3dFile. The folder passed in must
 * already exist, which a TempDir sees to.
 */
#include "viewer_fixture.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include <unistd.h>

namespace viewer3d_test {

TempDir::TempDir() {
    static int counter = 0;
    // The process id keeps test programs running side by side apart; the counter does so within
    // one process.
    m_path = std::filesystem::temp_directory_path() /
             ("viewer3d_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // Process ids come round again, so a folder left by a killed run is cleared first.
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void WriteKvc(const std::filesystem::path& path, const std::string& magic,
              const std::vector<CPointD>& opening, const std::vector<CPointD>& closing) {
    ArchiveWriter w;
    w.writeString(magic);
    w.writeString("20240105");
    w.writeString("mean");
    w.writeU8(0);
    w.writeDouble(3.0);
    // The counts precede the points; empty lists give two zeros and no points, a file without mean
    // paths.
    w.writeI32(static_cast<int32_t>(opening.size()));
    w.writeI32(static_cast<int32_t>(closing.size()));
    for (const auto* list : {&opening, &closing})
        for (const CPointD& p : *list) {
            w.writeDouble(p.x);
            w.writeDouble(p.y);
        }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(w.bytes().data()),
              static_cast<std::streamsize>(w.bytes().size()));
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// Opening depth at phase t (0 closed, 0.5 fully open).
double Depth(double t, double depth) {
    return depth * (1 - std::cos(2 * M_PI * t)) / 2;
}

} // namespace

Qn3dFile MakePair(const std::filesystem::path& dir, const PairOptions& o) {
    Qn3dFile d;
    d.date = "20240105";
    d.comment = "frontal";
    d.regNo = "0000000007";
    d.patientName = "山田 花子";
    d.nameReading = "ﾔﾏﾀﾞ ﾊﾅｺ";
    d.patientId = "P-7";
    d.birthDate = "19900412";
    d.sex = 1;
    d.method = o.method;
    d.frontalComparisonPath = (dir / "0000000001.kvc").string();
    d.sagittalComparisonPath = (dir / "0000000002.kvc").string();
    const double scales[2] = {3.0, 4.0};
    for (int a = 0; a < 2; ++a) {
        Qn3dAnalysisBlock& b = d.blocks[static_cast<size_t>(a)];
        b.planeType = static_cast<uint8_t>(a);
        b.scale = scales[a];
        b.frameRate = o.frameRate;
        b.startFrame = 0;
        b.endFrame = o.frames - 1;
        b.comment = a == 0 ? "frontal" : "sagittal";
        b.date = "20240105";
        b.trackRecords.resize(static_cast<size_t>(o.frames));
        for (int i = 0; i < o.frames; ++i) {
            const double t = static_cast<double>(i) / o.period;
            // At scale 4 against 3, a frontal opening of 60 pixels becomes 80, so both planes give
            // 20 once divided by their scale.
            const double dep = Depth(t, o.depth) * (a == 0 ? 1.0 : scales[1] / scales[0]);
            // The head sways; the lower jaw follows it and opens.
            const PointI head(static_cast<int>(std::lround(200 + 6 * std::sin(0.05 * i))),
                              static_cast<int>(std::lround(100 + 4 * std::cos(0.07 * i))));
            CTrackObject& rec = b.trackRecords[static_cast<size_t>(i)];
            rec.m_ptUpper = head;
            // Frontal: 8 pixels to +x while opening and to -x while closing, so the path is a
            // loop. Sagittal: out and back on one line, 32 pixels to -x at depth 80.
            const double side = a == 0 ? 8 * std::sin(2 * M_PI * t) : -0.4 * dep;
            rec.m_ptLower[0] = PointI(static_cast<int>(std::lround(head.x + side)),
                                      static_cast<int>(std::lround(head.y + 150 + dep)));
        }
        // Cycles: closed positions every period frames.
        b.cycleFlags.assign(static_cast<size_t>(std::max(0, o.frames / o.period - 1)), 1);
        std::vector<CPointD> opening, closing;
        for (int k = 0; k < o.meanPoints; ++k) {
            // u includes both 0 and 1, so meanPoints must be at least 2; opening ends where
            // closing starts, at t = 0.5.
            const double u = static_cast<double>(k) / (o.meanPoints - 1);
            for (auto [list, t] : {std::pair{&opening, 0.5 * u}, {&closing, 0.5 + 0.5 * u}}) {
                const double dep = Depth(t, o.depth) * (a == 0 ? 1.0 : scales[1] / scales[0]);
                const double side = a == 0 ? 8 * std::sin(2 * M_PI * t) : -0.4 * dep;
                // The mean paths leave out the head's sway: 250 is its middle height of 100 plus
                // the 150 to the closed jaw.
                list->emplace_back(200 + side, 250 + dep);
            }
        }
        WriteKvc(a == 0 ? d.frontalComparisonPath : d.sagittalComparisonPath, o.kvcMagic, opening,
                 closing);
    }
    return d;
}

} // namespace viewer3d_test
