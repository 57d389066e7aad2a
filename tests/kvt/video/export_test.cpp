// The two exports of an analysis on a demo movie tracked at test time: the per-frame CSV
// (`kvtbatch export-track`) against the track records and the cycles of `kvtbatch analyse`,
// true times of a variable-rate movie, and the annotated movie (`kvtbatch export-movie` and
// the core routine): frame count, rate, timestamps, markers drawn, cancel, unwritable output;
// both from the first tracked frame on, with the source's frame times.

#include "tests/support/run_process.h"

#include "common/archive.h"
#include "common/cycle_split.h"
#include "kvt/appcore/app_state.h"
#include "kvt/document/kvt_doc.h"
#include "kvt/document/kvt_file.h"
#include "kvt/document/track_export.h"
#include "kvt/video/ffmpeg_reader.h"
#include "kvt/video/frame_index.h"
#include "kvt/video/movie_export.h"
#include "kvt/video/movie_library.h"
#include "kvt/video/movie_writer.h"
#include "kvt/video/xmovie.h"
#include "outside/qntools.h"

#include <QGuiApplication>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
// Must equal the seconds times the rate that SetUpTestSuite asks of the demo program, 2 * 30.
constexpr int kFrames = 60;
// Passed to the tracker as the calibration and used again to turn pixel distances into the
// millimetres expected in the CSV: 3 pixels are 1.5 mm.
constexpr double kPixelsPerMM = 2;

// Binary mode keeps CR LF as stored, which CsvRows relies on to find the line ends.
std::string Text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines of a CR LF text, each split at commas (empty cells kept).
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    // The last line needs its CR LF too. A line without one is reported and ends the parsing, so
    // the rows before it are still returned.
    std::vector<std::vector<std::string>> rows;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        if (end == std::string::npos)
            break;
        const std::string line = text.substr(at, end - at);
        std::vector<std::string> cells;
        size_t from = 0;
        for (;;) {
            const size_t comma = line.find(',', from);
            // On the last cell comma is npos, and the huge length makes substr take the rest of
            // the line. A line ending in a comma therefore gives a final empty cell, as for a
            // frame outside the cycles.
            cells.push_back(line.substr(from, comma - from));
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        rows.push_back(cells);
        at = end + 2;
    }
    return rows;
}

// Frame times (seconds from the first) of every picture of the movie's stream (the route
// that counts pictures, not steps of the stated rate).
std::vector<double> FrameTimes(const fs::path& movie, double* rate = nullptr) {
    // A frame without a time is entered as -1, which keeps the list as long as the frame count and
    // makes a later comparison fail at that frame.
    CXMovie m;
    m.SetQuickTimeAvailable(1);
    EXPECT_EQ(m.Open(movie.string(), 2), 1) << m.LastError();
    std::vector<double> times;
    for (int f = 0; f < m.GetFrameCount(); ++f)
        times.push_back(m.GetFrameTime(f).value_or(-1));
    if (rate)
        *rate = m.GetFrameRate();
    return times;
}

// Presentation times in seconds of every picture as the file stores them (an edit that
// delays the first picture included), in presentation order.
std::vector<double> StoredFrameTimes(const fs::path& movie) {
    // Timestamps are turned into seconds with the stream's time base and not shifted to start at
    // zero. A movie whose first picture is shown at 0.333 s gives 0.333 here, where FrameTimes
    // gives 0.
    CFFmpegReader reader;
    EXPECT_EQ(reader.Open(movie.string()), 0) << reader.ErrorText();
    std::vector<double> times;
    const FrameIndex& index = reader.Index();
    for (int64_t k = 0; k < index.FrameCount(); ++k)
        times.push_back(static_cast<double>(index.FramePts(k)) * reader.TimeBaseNum() /
                        reader.TimeBaseDen());
    return times;
}

// Writes the frames of `source` again with the timestamps `ms` (milliseconds), as Matroska.
void WriteVariableRateCopy(const fs::path& source, const fs::path& out,
                           const std::vector<int64_t>& ms) {
    // Needs one entry in ms for each frame of the source. The ASSERT macros leave only this
    // function, so a caller carries on after a failure here.
    CXMovie in;
    in.SetQuickTimeAvailable(1);
    ASSERT_EQ(in.Open(source.string()), 1);
    MovieWriterOptions o;
    o.format = "matroska";
    o.codec = "mpeg4";
    o.width = kWidth;
    o.height = kHeight;
    o.fpsNum = 30;
    // A time base of 1/1000 lets the millisecond values be passed to WriteFrame unchanged. The
    // rate of 30 above does not decide the spacing of the frames; the timestamps do.
    o.timeBaseNum = 1;
    o.timeBaseDen = 1000;
    o.qscale = 2;
    CMovieWriter writer;
    ASSERT_TRUE(writer.Open(out.string(), o)) << writer.Error();
    for (int f = 0; f < in.GetFrameCount(); ++f) {
        const std::optional<FrameImage> image = in.GetFrameImage(f);
        ASSERT_TRUE(image);
        // Bottom-up blue-green-red to top-down red-green-blue.
        std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
        // Output row 0 is read from stored row 119, and for each pixel c = 0, red, is read from
        // byte 2 of the stored triple. The stored rows are addressed by stride because they may
        // carry padding, while the output rows are packed.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[(static_cast<size_t>(y) * kWidth + x) * 3 + c] =
                        image->bits[static_cast<size_t>(kHeight - 1 - y) * image->stride + x * 3 +
                                    2 - c];
        ASSERT_TRUE(writer.WriteFrame(rgb.data(), kWidth * 3, ms[static_cast<size_t>(f)]))
            << writer.Error();
    }
    ASSERT_TRUE(writer.Finish()) << writer.Error();
}

class Export : public ::testing::Test {
protected:
    // Runs once, before the first test: makes the demo movie with its true marker positions,
    // tracks it from rectangles around those positions, and keeps the result in the static members
    // that the tests share. The process id in the folder name keeps runs that overlap in time
    // apart.
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("velvix_export_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "settings");
        // Set before any program is started, so that child processes inherit it, and the settings
        // come from this folder instead of the user's own.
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
        for (const char* name : {"upper", "lower"}) {
            // Only the first frame's true position is used, as the place where tracking samples
            // the marker. A marker at x = 50 gives the edges 45 and 56, which is 11 pixels centred
            // on it if the right edge is exclusive.
            const int x = truth["frames"][0][name][0], y = truth["frames"][0][name][1];
            rects.push_back("--rect");
            rects.push_back(std::to_string(x - 5) + "," + std::to_string(y - 5) + "," +
                            std::to_string(x + 6) + "," + std::to_string(y + 6));
        }
        // An ASSERT inside Track returns from Track alone; this wrapper stops the setup as well.
        // The rectangles must be complete by now, since Track adds them to its command line.
        ASSERT_NO_FATAL_FAILURE(Track(analysis, {}, kvt));
        ASSERT_EQ(kvt.m_arrTrack.size(), static_cast<size_t>(kFrames));
        // Tracked from the first frame to the last, as the tracking screen numbers them.
        ASSERT_EQ(kvt.m_nStartFrame, 1);
        ASSERT_EQ(kvt.m_nEndFrame, kFrames);
    }
    // Tracks the demo movie into `out` (`range`: --start/--end options, empty for all frames)
    // and reads the analysis back.
    static void Track(const fs::path& out, std::vector<std::string> range,
                      KvtFileContents& contents) {
        std::vector<std::string> args = {"track",         movie.string(),
                                         "--calibration", std::to_string(kPixelsPerMM),
                                         "--out",         out.string()};
        // The same marker rectangles are given whatever the range.
        args.insert(args.end(), rects.begin(), rects.end());
        args.insert(args.end(), range.begin(), range.end());
        const RunResult r = RunProgram(KVTBATCH_EXE, args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ArchiveReader ar = ArchiveReader::fromFile(out.string());
        ASSERT_TRUE(ReadKvtContents(ar, contents));
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    // If the setup stopped early, kvt has no records. Failing here keeps the tests from indexing
    // an empty array.
    void SetUp() override {
        ASSERT_EQ(kvt.m_arrTrack.size(), static_cast<size_t>(kFrames))
            << "the demo analysis was not made";
    }
    // The frames both exports write: every tracked frame, here all of the movie.
    static FrameRange Range() { return {0, kFrames}; }
    // The range is half-open: {0, 60} has 60 frames, with 59 as the last index.
    static int RangeFrames() { return Range().end - Range().begin; }
    // Hands back exit code and output unjudged, because some tests expect the program to fail.
    static RunResult Kvtbatch(std::vector<std::string> args) {
        return RunProgram(KVTBATCH_EXE, std::move(args), dir);
    }

    // Static because the setup runs once for the whole suite. The tests read these and write their
    // own output under other names in dir, so they do not depend on each other's order.
    static inline fs::path dir, movie, analysis;
    static inline std::vector<std::string> rects; // the --rect options of the markers
    static inline KvtFileContents kvt;
};

TEST_F(Export, TrackCsvHoldsTheRecordsCyclesAndCorrectedPoints) {
    const fs::path csv = dir / "track.csv";
    RunResult r = Kvtbatch(
        {"export-track", analysis.string(), "--movie", movie.string(), "--csv", csv.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Kvtbatch({"analyse", analysis.string(), "--movie", movie.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json analysed = nlohmann::json::parse(r.out);
    // Both are frame indices from 0, and end is made inclusive: 0 and 59 here. The table then has
    // 59 - 0 + 2 = 61 lines, one of them the heading.
    const int start = Range().begin, end = Range().end - 1;
    ASSERT_GE(analysed["cycles"].size(), 2u);
    const int originX = analysed["origin"][0], originY = analysed["origin"][1];
    // The origin and the upper reference point come from the analyse command, so the CSV is
    // checked against a second route through the program and not against its own numbers.
    const int refX = analysed["upperRef"][0], refY = analysed["upperRef"][1];

    const auto rows = CsvRows(Text(csv));
    ASSERT_EQ(rows.size(), static_cast<size_t>(end - start + 2));
    EXPECT_EQ(rows[0], (std::vector<std::string>{"フレーム", "時間(s)", "上顎X(px)", "上顎Y(px)",
                                                 "下顎X(px)", "下顎Y(px)", "補正下顎X(mm)",
                                                 "補正下顎Y(mm)", "サイクル"}));
    int framesInCycles = 0;
    for (int f = start; f <= end; ++f) {
        const auto& row = rows[static_cast<size_t>(f - start + 1)];
        SCOPED_TRACE("frame " + std::to_string(f));
        ASSERT_EQ(row.size(), 9u);
        const CTrackObject& rec = kvt.m_arrTrack[static_cast<size_t>(f)];
        EXPECT_EQ(row[0], std::to_string(f + 1));
        EXPECT_NEAR(std::stod(row[1]), f / 30.0, 1e-6);
        // An unset coordinate is -1 in the records and an empty cell in the CSV.
        auto cell = [](int v) { return v == -1 ? std::string() : std::to_string(v); };
        EXPECT_EQ(row[2], cell(rec.m_ptUpper.x));
        EXPECT_EQ(row[3], cell(rec.m_ptUpper.y));
        EXPECT_EQ(row[4], cell(rec.m_ptLower[0].x));
        EXPECT_EQ(row[5], cell(rec.m_ptLower[0].y));
        if (rec.m_ptUpper.isSet() && rec.m_ptLower[0].isSet()) {
            // Head movement is taken out by shifting the lower marker by as much as the upper one
            // has left its reference. With the upper marker at 53 instead of 50, a lower x of 100
            // becomes 97; with the origin at 100 that is -3 pixels, or -1.5 mm.
            const double cx = rec.m_ptLower[0].x + refX - rec.m_ptUpper.x;
            const double cy = rec.m_ptLower[0].y + refY - rec.m_ptUpper.y;
            EXPECT_NEAR(std::stod(row[6]), (cx - originX) / kPixelsPerMM, 1e-3);
            EXPECT_NEAR(std::stod(row[7]), (cy - originY) / kPixelsPerMM, 1e-3);
        } else {
            EXPECT_EQ(row[6], "");
        }
        // Cycles are numbered from 1 and include both their end frames. The search stops at the
        // first match, so a frame that ends one cycle and starts the next is expected under the
        // earlier number.
        std::string expected;
        for (size_t c = 0; c < analysed["cycles"].size() && expected.empty(); ++c)
            if (f >= analysed["cycles"][c][0] && f <= analysed["cycles"][c][1])
                expected = std::to_string(c + 1);
        EXPECT_EQ(row[8], expected);
        framesInCycles += !expected.empty();
    }
    // Without this the test would also pass if the cycle column were empty throughout and no cycle
    // covered an exported frame.
    EXPECT_GT(framesInCycles, 0);
}

TEST_F(Export, TrackCsvTimesFromRateOrVariableRateMovie) {
    // Without a movie the given rate makes the times.
    const fs::path byRate = dir / "rate.csv";
    RunResult r = Kvtbatch(
        {"export-track", analysis.string(), "--frame-rate", "25", "--csv", byRate.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto rows = CsvRows(Text(byRate));
    ASSERT_GT(rows.size(), 3u);
    // The time is counted from the movie's first frame, and the first column is numbered from 1:
    // frame 26 at 25 frames a second is at 1.0 s.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_NEAR(std::stod(rows[i][1]), (std::stoi(rows[i][0]) - 1) / 25.0, 1e-6);
    EXPECT_EQ(rows[1][1].size(), std::string("0.000000").size()); // microsecond digits

    // A variable-rate movie gives the container's times.
    std::vector<int64_t> ms;
    // The steps are uneven but the times keep rising: 0, 42, 84, then 99, with a jump of over 400
    // ms from frame 30 at 990 to frame 31 at 1432. Times computed from any single rate would miss
    // them.
    for (int f = 0; f < kFrames; ++f)
        ms.push_back(f * 33 + (f % 3) * 9 + (f > 30 ? 400 : 0));
    const fs::path vfr = dir / "vfr.mkv";
    WriteVariableRateCopy(movie, vfr, ms);
    const fs::path byMovie = dir / "vfr.csv";
    r = Kvtbatch(
        {"export-track", analysis.string(), "--movie", vfr.string(), "--csv", byMovie.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    rows = CsvRows(Text(byMovie));
    ASSERT_GT(rows.size(), 30u);
    for (size_t i = 1; i < rows.size(); ++i) {
        const int f = std::stoi(rows[i][0]) - 1;
        EXPECT_NEAR(std::stod(rows[i][1]), ms[static_cast<size_t>(f)] / 1000.0, 1e-6)
            << "frame " << f;
    }

    // And the movie export keeps them.
    const fs::path out = dir / "vfr_out.mp4";
    r = Kvtbatch(
        {"export-movie", analysis.string(), "--movie", vfr.string(), "--out", out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Times from the first exported frame on.
    const std::vector<double> times = FrameTimes(out);
    ASSERT_EQ(times.size(), rows.size() - 1);
    // FrameTimes counts from the first exported picture, so the source time of that picture is
    // subtracted from the expected values. The row count, less the heading, gives the number of
    // pictures the movie must have.
    const int first = std::stoi(rows[1][0]) - 1;
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i],
                    (ms[i + static_cast<size_t>(first)] - ms[static_cast<size_t>(first)]) / 1000.0,
                    1e-3)
            << "frame " << i + static_cast<size_t>(first);
}

// Both exports begin with the first tracked frame (number S of a range S … E) and give each
// frame the time it has in the source; they end with the last frame the analysis covers (the
// one after E where the movie has it, as the analysis reads it too).
TEST_F(Export, ExportsStartAtTheFirstTrackedFrameWithTheSourceTimes) {
    // These are the reference for both cases below. The movie's own first picture is frame 0, so
    // entry number - 1 belongs to the frame with that number.
    const std::vector<double> source = FrameTimes(movie);
    ASSERT_EQ(source.size(), static_cast<size_t>(kFrames));
    EXPECT_NEAR(source[1], 1 / 30.0, 1e-3); // a steady 30 frames a second
    const struct Case {
        const char* name;
        std::vector<std::string> range; // tracking options
        int first, last;                // frame numbers (from 1) of the first and last row
    } cases[] = {
        {"whole", {}, 1, kFrames},
        {"part", {"--start", "11", "--end", "40"}, 11, 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / (std::string("range_") + c.name + ".kvt");
        KvtFileContents tracked;
        // Each case is tracked into a file of its own, leaving the shared analysis as it was.
        ASSERT_NO_FATAL_FAILURE(Track(file, c.range, tracked));
        const int rows = c.last - c.first + 1;

        const fs::path csv = dir / (std::string("range_") + c.name + ".csv");
        RunResult r = Kvtbatch(
            {"export-track", file.string(), "--movie", movie.string(), "--csv", csv.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out)["rows"], rows);
        const auto lines = CsvRows(Text(csv));
        ASSERT_EQ(lines.size(), static_cast<size_t>(rows + 1));
        for (int k = 0; k < rows; ++k) {
            const int number = c.first + k;
            const auto& row = lines[static_cast<size_t>(k + 1)];
            EXPECT_EQ(row[0], std::to_string(number));
            // The time stays that of the source even when the range starts late: the first row of
            // the part case is frame 11 with 10 / 30 = 0.333333, not 0.
            EXPECT_NEAR(std::stod(row[1]), source[static_cast<size_t>(number - 1)], 1e-6)
                << "frame " << number;
        }
        // The first tracked frame is there with its markers.
        const CTrackObject& first = tracked.m_arrTrack[static_cast<size_t>(c.first - 1)];
        ASSERT_TRUE(first.m_ptUpper.isSet() && first.m_ptLower[0].isSet());
        EXPECT_EQ(lines[1][2], std::to_string(first.m_ptUpper.x));
        EXPECT_EQ(lines[1][5], std::to_string(first.m_ptLower[0].y));

        const fs::path out = dir / (std::string("range_") + c.name + ".mp4");
        r = Kvtbatch(
            {"export-movie", file.string(), "--movie", movie.string(), "--out", out.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out)["frames"], rows);
        // The times are read as stored, because FrameTimes starts at zero and would not show
        // whether the delay before the first exported frame was kept. The part case must begin at
        // about 0.333 s.
        const std::vector<double> times = StoredFrameTimes(out);
        ASSERT_EQ(times.size(), static_cast<size_t>(rows));
        for (int k = 0; k < rows; ++k)
            EXPECT_NEAR(times[static_cast<size_t>(k)], source[static_cast<size_t>(c.first - 1 + k)],
                        2e-5)
                << "frame " << c.first + k;
    }
}

TEST_F(Export, MovieHasTheSourceFramesAndShowsTheMarkers) {
    const fs::path out = dir / "annotated.mp4";
    const RunResult r = Kvtbatch({"export-movie", analysis.string(), "--movie", movie.string(),
                                  "--grid", "--out", out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const int exported = RangeFrames();
    // The progress goes to the error stream and must reach its end, "60 / 60 frames", while the
    // standard output holds only the JSON summary.
    const std::string done = std::to_string(exported) + " / " + std::to_string(exported);
    EXPECT_NE(r.err.find(done + " frames"), std::string::npos) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["frames"], exported);

    double rate = 0;
    const std::vector<double> times = FrameTimes(out, &rate);
    EXPECT_EQ(static_cast<int>(times.size()), RangeFrames());
    EXPECT_NEAR(rate, 30.0, 1e-6);
    CXMovie m;
    m.SetQuickTimeAvailable(1);
    ASSERT_EQ(m.Open(out.string()), 1) << m.LastError();
    int32_t w = 0, h = 0;
    m.GetFrameSize(w, h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    // Frames at the start, early on and well into the movie, so that markers drawn at a fixed
    // place or one frame late can show up as a mismatch.
    for (int f : {0, 7, 45}) {
        const std::optional<FrameImage> image = m.GetFrameImage(f);
        ASSERT_TRUE(image);
        // Marker positions count y from the top, while the image stores its bottom row first: y =
        // 0 is row 119. The bytes are blue, green, red and are returned as red, green, blue. The
        // point has to be set, as -1 would index outside the picture.
        auto pixel = [&](PointI p) {
            const uint8_t* bgr =
                &image->bits[static_cast<size_t>(kHeight - 1 - p.y) * image->stride +
                             static_cast<size_t>(p.x) * 3];
            return std::array<int, 3>{bgr[2], bgr[1], bgr[0]};
        };
        // Picture f of the export is movie frame f + begin, so the offset is needed as soon as the
        // range does not start at 0.
        const CTrackObject& rec = kvt.m_arrTrack[static_cast<size_t>(f + Range().begin)];
        ASSERT_TRUE(rec.m_ptUpper.isSet() && rec.m_ptLower[0].isSet());
        // The demo draws a blue upper and a green lower marker; the view spots them red and
        // yellow.
        const auto upper = pixel(rec.m_ptUpper);
        // The bounds are loose because coding the video shifts colours a little. A blue marker
        // left without its spot has low red and high blue and fails.
        EXPECT_GT(upper[0], 170) << "frame " << f;
        EXPECT_LT(upper[2], 110) << "frame " << f;
        const auto lower = pixel(rec.m_ptLower[0]);
        // High red is what separates the yellow spot from the demo's own green marker, whose green
        // alone would pass the next check.
        EXPECT_GT(lower[0], 170) << "frame " << f;
        EXPECT_GT(lower[1], 170) << "frame " << f;
        EXPECT_LT(lower[2], 110) << "frame " << f;
    }
}

TEST_F(Export, FailuresAndCancelLeaveNoFile) {
    // Unwritable targets: a clear message, exit code 1, nothing written.
    const fs::path missing = dir / "no such folder";
    RunResult r = Kvtbatch({"export-movie", analysis.string(), "--movie", movie.string(), "--out",
                            (missing / "a.mp4").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot write the movie"), std::string::npos) << r.err;
    r = Kvtbatch({"export-track", analysis.string(), "--frame-rate", "30", "--csv",
                  (missing / "a.csv").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(missing));

    // The movie is MP4: another container's extension (or none) is refused, not written.
    for (const char* name : {"x.avi", "x.MOV", "x"}) {
        r = Kvtbatch({"export-movie", analysis.string(), "--movie", movie.string(), "--out",
                      (dir / name).string()});
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_NE(r.err.find("ending in .mp4"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    }
    // The extension is compared without regard to case, so .MP4 is accepted.
    r = Kvtbatch({"export-movie", analysis.string(), "--movie", movie.string(), "--out",
                  (dir / "upper.MP4").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // Cancel after a few frames through the core routine the window uses.
    int argc = 1;
    // QGuiApplication keeps references to argc and argv, so both are local variables that outlive
    // it, and the name is a writable array instead of a literal.
    char name[] = "export_test";
    char* argv[] = {name, nullptr};
    QGuiApplication gui(argc, argv);
    CKvtAppState app(CProfile(CQNTools::GetProfilePath()));
    app.ReadSettings();
    app.m_bQuickTime = InitializeMovieLibrary();
    CKVTDoc doc(app, std::make_unique<CXMovie>());
    ASSERT_TRUE(doc.OnOpenDocument(analysis.string()).ok());
    // OpenMovie takes no path; the path is placed in the application state between opening the
    // analysis and opening the movie.
    app.m_strMoviePath = movie.string();
    ASSERT_TRUE(doc.OpenMovie());
    const fs::path cancelDir = dir / "cancel";
    // A folder used by this export alone, so that the check at the end also catches a partial file
    // under some temporary name.
    fs::create_directories(cancelDir);
    int calls = 0;
    const AnnotatedMovieInput input = AnnotatedMovieInputOf(doc);
    const MovieExportResult cancelled = ExportAnnotatedMovie(
        input, *doc.Movie(), {}, (cancelDir / "c.mp4").string(), [&](int done, int total) {
            ++calls;
            EXPECT_EQ(total, RangeFrames());
            // The callback returns true to go on. It agrees for 1 to 4 and refuses at 5, so
            // exactly five calls mean that done rises by one from 1 and that nothing more is
            // reported after the refusal.
            return done < 5;
        });
    // A cancelled export is told apart from a failed one by this flag, since ok is false in both.
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(calls, 5);
    EXPECT_TRUE(fs::is_empty(cancelDir)) << "a cancelled export leaves nothing behind";
}

} // namespace
