// `kvtbatch snapshot` on a demo analysis tracked at test time: the frame at 1:1 with the
// tracked markers, every path display checked pixel for pixel against the track records,
// the grid, and the refusals that must leave no file behind.

#include "tests/support/run_process.h"

#include "common/archive.h"
#include "kvt/document/kvt_file.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const QRgb kRed = qRgb(255, 0, 0);          // current upper-jaw marker, reference of "all"
const QRgb kYellow = qRgb(255, 255, 0);     // current lower-jaw marker, every point of "all"
const QRgb kDarkRed = qRgb(150, 0, 0);      // upper-jaw path and reference point
const QRgb kDarkYellow = qRgb(150, 150, 0); // lower-jaw path
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kGridGrey = qRgb(200, 200, 200);
const QRgb kScaleGreen = qRgb(0, 255, 0);

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFrames = 60;
constexpr double kPixelsPerMM = 2; // a grid line every 20 pixels
// A frame in the first opening, where the lower marker moves fast.
constexpr int kFrame = 7;

std::string Text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One demo movie and its tracked, calibrated analysis for every test.
class Snapshot : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("velvix_snapshot_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "settings");
        setenv("VELVIX_SETTINGS_DIR", (dir / "settings").c_str(), 1);
        movie = dir / "demo.mp4";
        analysis = dir / "demo.kvt";
        const fs::path truthPath = dir / "demo.json";
        RunResult r = RunProgram(DEMOMOVIE_EXE,
                                 {movie.string(), "--truth", truthPath.string(), "--size",
                                  std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                  "--seconds", "2", "--fps", "30", "--cycles", "2"},
                                 dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::ifstream in(truthPath);
        const nlohmann::json truth = nlohmann::json::parse(in);
        std::vector<std::string> args = {"track",         movie.string(),
                                         "--calibration", std::to_string(kPixelsPerMM),
                                         "--out",         analysis.string()};
        for (const char* name : {"upper", "lower"}) {
            const int x = truth["frames"][0][name][0], y = truth["frames"][0][name][1];
            args.push_back("--rect");
            args.push_back(std::to_string(x - 5) + "," + std::to_string(y - 5) + "," +
                           std::to_string(x + 6) + "," + std::to_string(y + 6));
        }
        r = RunProgram(KVTBATCH_EXE, args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ArchiveReader ar = ArchiveReader::fromFile(analysis.string());
        KvtFileContents kvt;
        ASSERT_TRUE(ReadKvtContents(ar, kvt));
        track = kvt.m_arrTrack;
        ASSERT_EQ(track.size(), static_cast<size_t>(kFrames));
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    void SetUp() override {
        ASSERT_EQ(track.size(), static_cast<size_t>(kFrames)) << "the demo analysis was not made";
    }

    // Runs `kvtbatch snapshot` on the demo analysis, writing `out`.
    static RunResult Run(std::vector<std::string> args, const fs::path& out) {
        args.insert(args.begin(), {"snapshot", analysis.string()});
        args.push_back("--out");
        args.push_back(out.string());
        return RunProgram(KVTBATCH_EXE, args, dir);
    }
    static QImage Load(const fs::path& p) {
        return QImage(QString::fromStdString(p.string())).convertToFormat(QImage::Format_RGB32);
    }

    static inline fs::path dir, movie, analysis;
    static inline std::vector<CTrackObject> track;
};

// The reference point of the corrected displays: the topmost upper-jaw point.
PointI Reference(const std::vector<CTrackObject>& t) {
    PointI best(-1, -1);
    for (const CTrackObject& rec : t)
        if (rec.m_ptUpper.isSet() && (!best.isSet() || rec.m_ptUpper.y < best.y))
            best = rec.m_ptUpper;
    return best;
}

PointI Corrected(PointI p, PointI upper, PointI reference) {
    if (!p.isSet() || !upper.isSet())
        return {-1, -1};
    return {p.x - (upper.x - reference.x), p.y - (upper.y - reference.y)};
}

// A point's mark: the 5 × 5 square centred on it, drawn over what was there.
void Mark(QImage& image, PointI p, QRgb colour) {
    if (!p.isSet())
        return;
    for (int y = p.y - 2; y <= p.y + 2; ++y)
        for (int x = p.x - 2; x <= p.x + 2; ++x)
            if (image.rect().contains(x, y))
                image.setPixel(x, y, colour);
}

// Every pixel that differs, as "(x,y) got … expected …", at most a few.
std::string Differences(const QImage& got, const QImage& expected) {
    if (got.size() != expected.size())
        return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height()) +
               ", expected " + std::to_string(expected.width()) + "x" +
               std::to_string(expected.height());
    std::string text;
    int count = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (got.pixel(x, y) != expected.pixel(x, y) && count++ < 5)
                text += "(" + std::to_string(x) + "," + std::to_string(y) + ") got " +
                        QColor(got.pixel(x, y)).name().toStdString() + " expected " +
                        QColor(expected.pixel(x, y)).name().toStdString() + "; ";
    return count == 0 ? "" : std::to_string(count) + " pixels differ: " + text;
}

// `kvtbatch movie` takes any file name — bytes that are not UTF-8 (replaced in the JSON),
// a name starting with '-' after "--" — and says why a file is no movie, without the
// window message's code line.
TEST_F(Snapshot, MovieCommandNamesAnyFileAndSaysWhyItFails) {
    const fs::path odd = dir / "face\xFF.mp4";
    fs::copy_file(movie, odd, fs::copy_options::overwrite_existing);
    RunResult r = RunProgram(KVTBATCH_EXE, {"movie", odd.string()}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["movie"], (dir / "face\xEF\xBF\xBD.mp4").string());

    fs::copy_file(movie, dir / "-dash.mp4", fs::copy_options::overwrite_existing);
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    const RunResult bare = RunProgram(KVTBATCH_EXE, {"movie", "-dash.mp4"}, dir);
    r = RunProgram(KVTBATCH_EXE, {"movie", "--", "-dash.mp4"}, dir);
    fs::current_path(cwd);
    EXPECT_NE(bare.err.find("goes after \"--\""), std::string::npos) << bare.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;

    std::ofstream(dir / "text.mp4") << "text, not a movie";
    r = RunProgram(KVTBATCH_EXE, {"movie", (dir / "text.mp4").string()}, dir);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.find("DxMediaFile"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("text.mp4: cannot open the movie file: "), std::string::npos) << r.err;
}

TEST_F(Snapshot, FrameAtOneToOneWithTheTrackedMarkers) {
    // The same frame as `kvtbatch movie` writes it; only the two marks may differ.
    const fs::path framePng = dir / "frame.png", snap = dir / "none.png";
    RunResult r = RunProgram(
        KVTBATCH_EXE,
        {"movie", movie.string(), "--frame", std::to_string(kFrame), "--out", framePng.string()},
        dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Run({"--frame", std::to_string(kFrame), "--movie", movie.string()}, snap);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json summary = nlohmann::json::parse(r.out);
    EXPECT_EQ(summary["width"], kWidth);
    EXPECT_EQ(summary["height"], kHeight);

    const CTrackObject& rec = track[kFrame];
    ASSERT_TRUE(rec.m_ptUpper.isSet());
    ASSERT_TRUE(rec.m_ptLower[0].isSet());
    // The lower marker moves here, so a neighbouring frame's marks would sit elsewhere.
    ASSERT_NE(rec.m_ptLower[0], track[kFrame - 1].m_ptLower[0]);
    ASSERT_NE(rec.m_ptLower[0], track[kFrame + 1].m_ptLower[0]);
    QImage expected = Load(framePng);
    ASSERT_FALSE(expected.isNull());
    Mark(expected, rec.m_ptUpper, kRed);
    Mark(expected, rec.m_ptLower[0], kYellow);
    EXPECT_EQ(Differences(Load(snap), expected), "");
}

// Each path display against a picture built from the track records: black, the marks in
// drawing order (paths, then the current frame's markers over them).
TEST_F(Snapshot, PathDisplaysMarkExactlyTheirPoints) {
    const PointI ref = Reference(track);
    ASSERT_TRUE(ref.isSet());
    auto pathSoFar = [&](QImage& image, bool corrected) {
        if (corrected)
            Mark(image, ref, kDarkRed);
        for (int i = 0; i < kFrame; ++i) {
            const CTrackObject& rec = track[static_cast<size_t>(i)];
            if (!corrected)
                Mark(image, rec.m_ptUpper, kDarkRed);
            Mark(image,
                 corrected ? Corrected(rec.m_ptLower[0], rec.m_ptUpper, ref) : rec.m_ptLower[0],
                 kDarkYellow);
        }
        const CTrackObject& now = track[kFrame];
        Mark(image, corrected ? ref : now.m_ptUpper, kRed);
        Mark(image, corrected ? Corrected(now.m_ptLower[0], now.m_ptUpper, ref) : now.m_ptLower[0],
             kYellow);
    };
    auto allCorrected = [&](QImage& image) {
        Mark(image, ref, kRed);
        for (const CTrackObject& rec : track)
            if (rec.m_ptUpper.isSet())
                Mark(image, Corrected(rec.m_ptLower[0], rec.m_ptUpper, ref), kYellow);
    };
    auto allRaw = [&](QImage& image) {
        for (const CTrackObject& rec : track) {
            Mark(image, rec.m_ptUpper, kRed);
            Mark(image, rec.m_ptLower[0], kYellow);
        }
    };
    // Without a movie the picture holds every point drawn and tracked, with 16 pixels to
    // spare, in even sizes.
    auto fitted = [&](bool corrected) {
        int maxX = 0, maxY = 0;
        for (const CTrackObject& rec : track) {
            std::vector<PointI> points = {rec.m_ptUpper, rec.m_ptLower[0]};
            if (corrected)
                points.push_back(Corrected(rec.m_ptLower[0], rec.m_ptUpper, ref));
            for (PointI p : points) {
                maxX = std::max(maxX, p.x);
                maxY = std::max(maxY, p.y);
            }
        }
        auto even = [](int v) { return v % 2 == 0 ? v : v + 1; };
        return QSize(even(maxX + 17), even(maxY + 17));
    };
    // Else the cases would not tell the sizes apart.
    ASSERT_LT(fitted(true).width(), kWidth);
    ASSERT_NE(fitted(true), fitted(false));

    struct Case {
        const char* paths;
        bool withMovie;
        std::optional<QSize> size; // --size
        QSize expectedSize;
        std::function<void(QImage&)> draw;
    };
    const QSize frameSize(kWidth, kHeight);
    const std::vector<Case> cases = {
        {"raw", true, {}, frameSize, [&](QImage& i) { pathSoFar(i, false); }},
        {"corrected", true, {}, frameSize, [&](QImage& i) { pathSoFar(i, true); }},
        {"all", false, {}, fitted(true), allCorrected},
        {"all", true, {}, frameSize, allCorrected},
        {"all", false, QSize(200, 150), QSize(200, 150), allCorrected},
        {"all-raw", false, {}, fitted(false), allRaw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.paths) + (c.withMovie ? " with the movie" : "") +
                     (c.size ? " with --size" : ""));
        const fs::path out = dir / "paths.png";
        fs::remove(out);
        std::vector<std::string> args = {"--frame", std::to_string(kFrame), "--paths", c.paths};
        if (c.withMovie)
            args.insert(args.end(), {"--movie", movie.string()});
        if (c.size)
            args.insert(args.end(), {"--size", std::to_string(c.size->width()) + "x" +
                                                   std::to_string(c.size->height())});
        const RunResult r = Run(args, out);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        QImage expected(c.expectedSize, QImage::Format_RGB32);
        expected.fill(kBlack);
        c.draw(expected);
        EXPECT_EQ(Differences(Load(out), expected), "");
    }
}

TEST_F(Snapshot, GridOfTheCalibrationWithItsScaleBar) {
    const fs::path out = dir / "grid.png";
    const RunResult r = Run(
        {"--frame", std::to_string(kFrame), "--paths", "raw", "--grid", "--movie", movie.string()},
        out);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QImage image = Load(out);
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    // 10 mm = 20 pixels from the centre (80, 60); rows and columns away from the markers.
    for (int x : {0, 20, 40, 60, 100, 120, 140})
        EXPECT_EQ(image.pixel(x, 5), kGridGrey) << "column " << x;
    for (int y : {0, 20, 40, 100})
        EXPECT_EQ(image.pixel(5, y), kGridGrey) << "row " << y;
    EXPECT_EQ(image.pixel(30, 5), kBlack);
    EXPECT_EQ(image.pixel(5, 30), kBlack);
    // The scale bar: 20 pixels right of the centre, 9 and 10 pixels above the bottom.
    for (int y : {kHeight - 10, kHeight - 9})
        EXPECT_EQ(image.pixel(90, y), kScaleGreen) << "row " << y;
}

// Refusals: exit code 1, a message that says what is wrong, and the old file untouched
// with no temporary file beside it.
TEST_F(Snapshot, RefusalsWriteNothing) {
    const fs::path notMovie = dir / "not_a_movie.mp4";
    std::ofstream(notMovie) << "text, not a movie";
    const std::string frame = std::to_string(kFrame);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
        bool outFolderExists = true;
    };
    const std::vector<Case> cases = {
        {"frame past the end",
         {"--frame", std::to_string(kFrames), "--movie", movie.string()},
         "frame 60 is outside 0 … 59"},
        {"negative frame", {"--frame=-1", "--movie", movie.string()}, "frame -1 is outside 0 … 59"},
        {"frame past the end without a movie",
         {"--frame", "60", "--paths", "all"},
         "frame 60 is outside 0 … 59"},
        {"no movie for the frame's picture", {"--frame", frame}, "give --movie"},
        {"no movie for the path so far", {"--frame", frame, "--paths", "raw"}, "give --movie"},
        {"a movie that does not open",
         {"--frame", frame, "--movie", notMovie.string()},
         "cannot open the movie " + notMovie.string() + ": cannot open the movie file: "},
        {"--size on one frame's picture",
         {"--frame", frame, "--movie", movie.string(), "--size", "100x100"},
         "--size applies only to --paths all"},
        {"a malformed --size", {"--frame", frame, "--paths", "all", "--size", "100"}, "--size"},
        {"an output folder that does not exist",
         {"--frame", frame, "--movie", movie.string()},
         "cannot write",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / "out";
        fs::remove_all(folder);
        if (c.outFolderExists) {
            fs::create_directories(folder);
            std::ofstream(folder / "snap.png") << "old";
        }
        const RunResult r = Run(c.args, folder / "snap.png");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (!c.outFolderExists) {
            EXPECT_FALSE(fs::exists(folder));
            continue;
        }
        EXPECT_EQ(Text(folder / "snap.png"), "old");
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }

    // A file that is not an analysis.
    const fs::path out = dir / "foreign.png";
    const RunResult r = RunProgram(KVTBATCH_EXE,
                                   {"snapshot", movie.string(), "--frame", frame, "--movie",
                                    movie.string(), "--out", out.string()},
                                   dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("is not an analysis"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
}

} // namespace

namespace {

// The analysis command opens an .mp4 movie given with --movie and takes its frame rate.
TEST_F(Snapshot, AnalyseReadsTheFrameRateOfAnMp4Movie) {
    const RunResult r =
        RunProgram(KVTBATCH_EXE, {"analyse", analysis.string(), "--movie", movie.string()}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"frameRateSource\":\"movie\""), std::string::npos) << r.out;
}

} // namespace
