// Writes the seed corpora of the harnesses with the suite's own writers:
//   fuzz_make_seeds CORPUS_DIR   (CORPUS_DIR/<harness>/<seed>)

#include "backup/backup_log.h"
#include "common/archive.h"
#include "common/qn3d_file.h"
#include "kvt/document/comparison_file.h"
#include "kvt/document/kvt_file.h"
#include "kvt/horizontal/jhd_file.h"
#include "kvt/video/frame_index.h"
#include "kvt/video/movie_writer.h"
#include "outside/profile.h"

#include <QString>
#include <QStringList>

#include <cstring>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Creates the folder on demand, so callers need not prepare it. An existing seed of the same name
// is replaced, while other files in the folder stay.
void put(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Builds the analysis that several corpora share. frames sets both the track length and the end
// frame, so 0 gives an empty track with start frame 1 and end frame 0. slotCount must be at least
// 1, because the used-point value is one less. A scale of 0 makes the uncalibrated seed.
KvtFileContents analysis(int frames, int slotCount, double scale) {
    KvtFileContents c;
    c.m_strDate = "20240131";
    c.m_strComment = "テスト";
    c.m_nDirection = 1;
    c.m_strMovieName = "0000000001.mp4";
    c.m_nSampleFrame = 0;
    c.m_nStartFrame = 1;
    c.m_nEndFrame = frames;
    c.m_nSlotCount = static_cast<int16_t>(slotCount);
    c.m_nPointUsed = static_cast<int16_t>(slotCount - 1);
    for (int s = 0; s < slotCount; ++s) {
        tagTrackPoint tp;
        tp.nWidth = 2;
        tp.nHeight = 2;
        // The stride times the height must equal the size of hImage: 8 bytes × 2 rows = the 16
        // bytes assigned below.
        tp.nStride = 8;
        tp.ptPos = PointI(10 + s, 20 + s);
        tp.rcSample = RectI(s, s, s + 5, s + 5);
        tp.nLimit = 3;
        tp.hImage.assign(16, static_cast<uint8_t>(s * 40));
        c.m_pSamples.push_back(tp);
        c.m_pSearchRects.push_back(RectI(0, 0, 50, 50));
    }
    c.m_arrTrack.resize(static_cast<size_t>(frames));
    // The upper point jitters between y 50 and 51. The lower point is a sawtooth of 12 frames: it
    // goes from 120 in steps of 3 to 153, then drops back to 120, so frames 12, 24 and so on each
    // start a new sweep.
    for (int f = 0; f < frames; ++f) {
        c.m_arrTrack[static_cast<size_t>(f)].m_ptUpper = PointI(100, 50 + f % 2);
        c.m_arrTrack[static_cast<size_t>(f)].m_ptLower[0] = PointI(100, 120 + (f % 12) * 3);
    }
    c.m_dPixelsPerMM = scale;
    // These two flags are fixed whatever the frame count; a caller that needs other flags
    // overwrites them, as the five_cycles seed does.
    c.m_arrCycleEnabled = {1, 0};
    c.m_nDetectMode = 1;
    c.m_nColorTolerance = 60;
    c.m_dJudgeRate = 80;
    c.m_nCycleMethod = 1;
    return c;
}

// Reads to the end of the stream, where {} is the end iterator. A file that cannot be opened gives
// an empty vector.
std::vector<uint8_t> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes the byte-order mark FF FE, then each line with CR LF. The code units are copied in the
// host's byte order, so they agree with the mark on a little-endian machine. No closing "end" line
// is added; callers pass it themselves.
std::vector<uint8_t> utf16List(const QStringList& lines) {
    std::vector<uint8_t> bytes{0xFF, 0xFE};
    for (const QString& line : lines) {
        const QString text = line + QStringLiteral("\r\n");
        const auto* p = reinterpret_cast<const uint8_t*>(text.utf16());
        bytes.insert(bytes.end(), p, p + text.size() * 2);
    }
    return bytes;
}

// A packet of the frame index harness: flags, pts, dts, duration, size.
void putPacket(std::vector<uint8_t>& out, uint8_t flags, int16_t pts, int16_t dts,
               uint8_t duration, uint16_t size) {
    // Each packet takes exactly 8 bytes: 1 for flags, 2 + 2 for the times, 1 for the duration and
    // 2 for the size. The size goes low byte first, so 900 (0x0384) becomes 84 03, and the times
    // are copied in host order.
    out.push_back(flags);
    uint8_t t[4];
    std::memcpy(t, &pts, 2);
    std::memcpy(t + 2, &dts, 2);
    out.insert(out.end(), t, t + 4);
    out.push_back(duration);
    out.push_back(static_cast<uint8_t>(size));
    out.push_back(static_cast<uint8_t>(size >> 8));
}

// A small movie of moving grey levels written with the suite's movie writer.
bool putMovie(const fs::path& dir, const std::string& name, const std::string& format,
              const std::string& codec, int maxBFrames) {
    // Returns true only if opening, all six frames and Finish succeed. The folder is made before
    // anything can fail, and main relies on that when it lists it afterwards.
    fs::create_directories(dir);
    MovieWriterOptions o;
    o.format = format;
    o.codec = codec;
    o.width = 32;
    o.height = 24;
    // Six frames are written below, more than one group of 4.
    o.gop = 4;
    o.maxBFrames = maxBFrames;
    o.qscale = 20;
    o.threads = 1;
    CMovieWriter w;
    if (!w.Open((dir / name).string(), o)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), w.Error().c_str());
        return false;
    }
    std::vector<uint8_t> rgb(32 * 24 * 3);
    // i / 3 is the pixel and % 32 its column, so the three channels are equal and each row ramps
    // from 0 to 248. Each frame adds 20 and the cast wraps: column 31 of frame 1 is 268, stored as
    // 12.
    for (int f = 0; f < 6; ++f) {
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = static_cast<uint8_t>((i / 3 % 32) * 8 + f * 20);
        if (!w.WriteFrame(rgb.data(), 32 * 3))
            return false;
    }
    return w.Finish();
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
    // Reuses the data of the previous seed under the other magic; the closing path stays while the
    // opening one is empty.
    d.magic = kKvdcMagic;
    d.opening.clear();
    put(kvc, "kvdc_no_opening", ComparisonFileBytes(d));

    const fs::path strings = root / "fuzz_archive";
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"empty", ""},
                                     {"ascii", "KVT 0.0.0.8"},
                                     {"japanese", "下顎１平均"},
                                     {"long", std::string(300, 'x')}}) {
        // A fresh writer for each seed. The second string is found only if the length of the first
        // was read correctly, and 300 characters are more than a single length byte can count.
        ArchiveWriter w;
        w.writeString(text);
        w.writeU8(0);
        w.writeString(text);
        put(strings, name, w.takeBytes());
    }

    const fs::path ini = root / "fuzz_profile";
    const fs::path tmp = fs::temp_directory_path() / "velvix_seed.ini";
    // The profile keeps keys already in its file, so a leftover from an earlier run would end up
    // in the seed.
    fs::remove(tmp);
    CProfile profile(tmp);
    profile.WriteProfileInt("GLOBAL", "CycleType", 1);
    profile.WriteProfileString("DB_DIR", "DATABASE", "/srv/velvix/DATABASE/");
    profile.WriteProfileString("MGRAPH", "SHOWPOINT", "1");
    put(ini, "kvt_ini", readFileBytes(tmp));
    fs::remove(tmp);

    // The summary reader takes analysis files of every version, as the loader does.
    const fs::path summary = root / "fuzz_summary";
    // 60 frames hold five 12-frame sweeps, which matches the five flags set below.
    KvtFileContents cycles = analysis(60, 2, 10);
    cycles.m_arrCycleEnabled = {1, 1, 0, 1, 1};
    put(summary, "five_cycles", WriteKvtContents(cycles));
    put(summary, "no_frames", WriteKvtContents(analysis(0, 2, 5)));

    const fs::path jhd = root / "fuzz_jhd_file";
    HorzData h;
    h.date = "20240131";
    h.comment = "水平";
    h.frontalFileName = "0000000001.kvt";
    h.sagittalFileName = "0000000002.kvt";
    h.cycleCount = 2;
    h.sagittalFrameRate = 30;
    h.frontalScale = 8;
    h.sagittalScale = 9;
    h.cycleValid = {1, 0};
    h.rawPoints = {{PointI(1, 2), PointI(3, 4)}, {PointI(5, 6)}};
    // Each of the four members gets three lists, one more than cycleCount. Their lengths of 3, 1
    // and 0 points cover a path, a lone point and an empty list.
    for (auto* lists : {&h.openingPaths, &h.closingPaths, &h.openingVelocity, &h.closingVelocity})
        *lists = {{CPointD(0, 0), CPointD(1, -2), CPointD(2, -4)}, {CPointD(0, 0)}, {}};
    put(jhd, "two_cycles", JhdFileBytes(h));
    put(jhd, "no_cycle", JhdFileBytes(HorzData{}));

    const fs::path qn3d = root / "fuzz_qn3d_file";
    Qn3dFile q;
    q.date = "20240131";
    q.patientName = "山田 太郎";
    q.method = 0;
    q.frontalComparisonPath = "/data/0000000001.kvc";
    q.sagittalComparisonPath = "/data/0000000002.kvc";
    // The two blocks differ only in planeType, 0 and 1. The 40 records agree with start frame 1
    // and end frame 40.
    for (int b = 0; b < 2; ++b) {
        Qn3dAnalysisBlock& block = q.blocks[static_cast<size_t>(b)];
        block.planeType = static_cast<uint8_t>(b);
        block.scale = 10;
        block.frameRate = 30;
        block.startFrame = 1;
        block.endFrame = 40;
        block.trackRecords = analysis(40, 2, 10).m_arrTrack;
        block.cycleFlags = {1, 1, 0};
    }
    put(qn3d, "valid_cycles", Qn3dFileBytes(q));
    q.method = 1;
    // Only the records of the second block go; its flags and frame range stay, so the seed has one
    // block with a track and one without.
    q.blocks[1].trackRecords.clear();
    put(qn3d, "mean_only", Qn3dFileBytes(q));

    const fs::path log = root / "fuzz_backup_log";
    std::vector<uint8_t> records;
    // Gives AAA generations 0 and 1 and BBB generation 2, saved 86400 seconds (one day) apart,
    // with the middle run not completed.
    for (int g = 0; g < 3; ++g) {
        CBackupLogRecord r;
        r.SetSetName(g == 2 ? "BBB" : "AAA");
        r.generation = g;
        r.savedAt = 1700000000 + g * 86400;
        r.completed = g != 1;
        r.databaseGroup = 1;
        r.othersGroup = 2;
        const auto e = EncodeLogRecord(r);
        records.insert(records.end(), e.begin(), e.end());
    }
    put(log, "three_runs", records);
    // Dropping the last 13 bytes leaves the end of the log incomplete.
    records.resize(records.size() - 13);
    put(log, "cut_short", records);

    const fs::path lists = root / "fuzz_step_lists";
    put(lists, "categories", utf16List({"01,braces,装置の種類", "02,elastics,ゴム", "", "end"}));
    // The first step fills several sections. The negative x1 of -450 marks a plain line that
    // starts at 450, and the quotes keep the comma of the red text inside one token. The second
    // step has an image only.
    put(lists, "steps",
        utf16List({"第一段階,100,100,300,200,a.gif#100,400,300,550$400,600,600,600,-450,420,700,"
                   "420@100,600,\"&RRed, with comma\",350,650,&FFramed,&150%",
                   "第二段階,1,2,3,4,b.gif", "end"}));

    const fs::path index = root / "fuzz_frame_index";
    std::vector<uint8_t> plain{0}; // I P P P, every time stamped
    for (int i = 0; i < 4; ++i)
        putPacket(plain, i == 0 ? 4 : 0, static_cast<int16_t>(i), static_cast<int16_t>(i), 1,
                  100);
    put(index, "stamped", plain);
    // Decode times run -1, 0, 1, 2 while presentation times run 1, 4, 2, 3, so sorting by
    // presentation puts the second packet last. No packet is presented before its decode time.
    std::vector<uint8_t> reordered{1}; // I P B B: presentation after decoding
    putPacket(reordered, 4, 1, -1, 1, 900);
    putPacket(reordered, 0, 4, 0, 1, 300);
    putPacket(reordered, 0, 2, 1, 1, 80);
    putPacket(reordered, 0, 3, 2, 1, 80);
    put(index, "reordered", reordered);
    std::vector<uint8_t> dtsOnly{2}; // decode times only, as AVI stores them
    // The flags come out as 5, 1, 1, 5, 9: bit 1 on every packet, bit 4 on every third and bit 8
    // on the last. Decode times step by 2, equal to the duration.
    for (int i = 0; i < 5; ++i)
        putPacket(dtsOnly, static_cast<uint8_t>(1 | (i % 3 == 0 ? 4 : 0) | (i == 4 ? 8 : 0)), 0,
                  static_cast<int16_t>(i * 2), 2, 50);
    put(index, "dts_only", dtsOnly);

    const fs::path movies = root / "fuzz_movie_source";
    const fs::path scratch = fs::temp_directory_path() / "velvix_seed_movies";
    // Every file found in this folder becomes a seed, so remains of an earlier run must go first.
    fs::remove_all(scratch);
    // The chain stops at the first movie that fails. What is in the scratch folder by then is
    // still copied and the folder removed, and the failure shows in the exit code.
    bool moviesOk = putMovie(scratch, "mpeg4.avi", "avi", "mpeg4", 0) &&
                    putMovie(scratch, "mpeg4_b.mp4", "mp4", "mpeg4", 2) &&
                    putMovie(scratch, "mjpeg.avi", "avi", "mjpeg", 0) &&
                    putMovie(scratch, "mpeg1.mpg", "mpeg", "mpeg1video", 1);
    for (const auto& entry : fs::directory_iterator(scratch))
        put(movies, entry.path().filename().string(), bytesOf(entry.path()));
    fs::remove_all(scratch);
    return moviesOk ? 0 : 1;
}
