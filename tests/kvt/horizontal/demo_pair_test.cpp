// Horizontal data from two demo movies filmed "at the same time": a frontal and a sagittal
// demo rendered with velvix-demomovie, both tracked with `kvtbatch track`, synthesised with
// `kvtbatch horizontal`; the JHD file round-trips byte for byte and the value lists of the
// loaded file equal those of the synthesis.

#include "horz_fixture.h"
#include "tests/support/run_process.h"

#include "common/qn3d_file.h"
#include "kvt/horizontal/jhd_file.h"
#ifdef QN3DVIEWER_EXE
#include "tests/viewer3d/pane_checks.h"
#include "viewer3d/qn3d_data.h"
#endif

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Renders a frontal and a sagittal demo movie, tracks both and synthesises horizontal data from
// them once for the whole suite, then checks the results and the refusals against that one set of
// files. The suite's set-up leaves the movies, the two analyses and the horizontal file in the
// shared directory and keeps the parsed output of the synthesis. The tests compare files, program
// output and printed pages with it. They put extra files under other names and leave those of the
// set-up as they are, so their order does not matter. A set-up that stops half way leaves the
// synthesis null, which each test asserts against first.
class DemoPair : public ::testing::Test {
protected:
    // An ASSERT here only leaves this function, so a failed step skips the later steps and the
    // assignment of synthesis at the end.
    static void SetUpTestSuite() {
        // The process id keeps test programs running at the same time out of each other's files.
        dir = fs::temp_directory_path() / ("velvix_horz_demo_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "settings");
        // Set before the first program is started, because a child process receives its
        // environment at its start.
        setenv("VELVIX_SETTINGS_DIR", (dir / "settings").c_str(), 1);
        // Both views take the same rate, length, cycle count and seed, so that the two films can
        // stand for one recording. 30 frames per second for 4 seconds give 120 frames, the count
        // the 3-D test expects in its track records.
        for (const char* view : {"frontal", "sagittal"}) {
            const fs::path movie = dir / (std::string(view) + ".mp4");
            const fs::path truth = dir / (std::string(view) + ".json");
            RunResult r =
                RunProgram(DEMOMOVIE_EXE,
                           {movie.string(), "--truth", truth.string(), "--size", "160x120", "--fps",
                            "30", "--seconds", "4", "--cycles", "3", "--seed", "7", "--view", view},
                           dir);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            std::ifstream in(truth);
            const Json t = Json::parse(in);
            // Calibration 2 means two pixels per millimetre and comes back as frontalScale 2.0.
            // The plane is 0 for the frontal and 1 for the sagittal view, and the synthesis
            // depends on it to tell the two analyses apart.
            std::vector<std::string> args = {
                "track", movie.string(), "--calibration",
                "2",     "--out",        (dir / (std::string(view) + ".kvt")).string(),
                "--plane", std::string(view) == "sagittal" ? "1" : "0"};
            // The order matters for the pairing of rectangles and markers: the upper marker's
            // rectangle is passed first, then the lower one's.
            for (const char* name : {"upper", "lower"}) {
                // The truth file gives the marker's true position in frame 0, so tracking starts
                // on the marker without a search or a fixed position in the test.
                const int x = t["frames"][0][name][0], y = t["frames"][0][name][1];
                args.push_back("--rect");
                // The rectangle reaches 5 pixels before the marker and 6 past it: a marker at
                // 80,40 gives "75,35,86,46".
                args.push_back(std::to_string(x - 5) + "," + std::to_string(y - 5) + "," +
                               std::to_string(x + 6) + "," + std::to_string(y + 6));
            }
            r = RunProgram(KVTBATCH_EXE, args, dir);
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        // Both movies are passed, so the frame rate of 30 can come from them and no movie info is
        // needed. The --jhd file is the input of most later tests, and the JSON on standard output
        // is what they compare it with.
        const RunResult r = RunProgram(
            KVTBATCH_EXE,
            {"horizontal", (dir / "frontal.kvt").string(), (dir / "sagittal.kvt").string(),
             "--frontal-movie", (dir / "frontal.mp4").string(), "--sagittal-movie",
             (dir / "sagittal.mp4").string(), "--jhd", (dir / "horizontal.kvt").string()},
            dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Assigned last, so a value that is not null proves that every step before it succeeded.
        synthesis = Json::parse(r.out);
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    // For runs that must succeed. ASSERT cannot be used in a function that returns a value, so a
    // failure is recorded with EXPECT and a null Json comes back; the output of a failed run is
    // not parsed, since text that is not JSON would throw.
    static Json Kvtbatch(std::vector<std::string> args) {
        const RunResult r = RunProgram(KVTBATCH_EXE, std::move(args), dir);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }
    // Static, because the set-up of the suite runs without a fixture object and each test gets a
    // new one.
    static inline fs::path dir;
    static inline Json synthesis;
};

// The expected numbers follow from the options given to the demo movies, not from an earlier run
// of the synthesis.
TEST_F(DemoPair, SynthesisPairsTheDemoCyclesWithTheSagittalDirection) {
    ASSERT_FALSE(synthesis.is_null());
    // Three cycles are filmed, but a cycle at the edge of the movie may be lost, so two are
    // enough.
    EXPECT_GE(synthesis["cycleCount"].get<int>(), 2);
    EXPECT_EQ(synthesis["sagittalDirection"], 1) << "the demo chin moves towards +x";
    EXPECT_EQ(synthesis["sagittalFrameRate"], 30.0);
    EXPECT_EQ(synthesis["frontalScale"], 2.0);
    const int n = synthesis["cycleCount"];
    // The lists hold one path per cycle and then the mean, so the mean is at index n: with 3
    // cycles the paths are 0 to 2 and the mean is 3.
    const Json& mean = synthesis["openingPaths"][static_cast<size_t>(n)];
    // Points run from 0 to 120, and the last one is read next, so a shorter list must stop the
    // test here. The expected value there is 0.45 * 10.8 px / 2 = 2.43 mm, and the tolerance of
    // 0.8 accepts 1.63 to 3.23.
    ASSERT_EQ(mean.size(), 121u);
    // Demo amplitude about 0.09 x 120 px, the chin moving forward 0.45 of it: about 2.4 mm.
    EXPECT_NEAR(mean[120][1].get<double>(), 0.45 * 0.09 * 120 / 2, 0.8);
    EXPECT_EQ(synthesis["pathLevels"][static_cast<size_t>(n)].size(), 20u);
}

TEST_F(DemoPair, TheJhdFileRoundTripsAndItsValueListsEqualTheSynthesis) {
    ASSERT_FALSE(synthesis.is_null());
    const fs::path jhd = dir / "horizontal.kvt";
    // The application state gets its ini file in a directory of its own, apart from the files the
    // suite shares.
    HorzTempDir scratch;
    CKvtAppState app{CProfile(scratch.path() / "kvt.ini")};
    CHorzDoc doc(app);
    ASSERT_TRUE(LoadJhdFile(doc, jhd.string()).ok());
    // Comparing bytes also catches a field that is lost in loading and that none of the JSON lists
    // below shows.
    EXPECT_EQ(JhdFileBytes(doc.Data()), ReadBytes(jhd)) << "load and save give the same bytes";

    // This run gets nothing but the file, so a field equal to that of the synthesis must have
    // survived the save. The numbers are compared exactly, without a tolerance.
    const Json info = Kvtbatch({"info", jhd.string()});
    for (const char* field :
         {"date", "cycleCount", "cycleValid", "rawPoints", "openingPaths", "closingPaths",
          "openingVelocity", "closingVelocity", "cycleBounds", "viewBounds", "pathLevels",
          "openingVelocityLevels", "closingVelocityLevels", "values"})
        EXPECT_EQ(info[field], synthesis[field]) << field;

    const Json path = Kvtbatch({"values", jhd.string(), "--mode", "path"});
    EXPECT_EQ(path["levels"], synthesis["values"]["path"]["levels"]);
    // Two tables full of "-" would be equal as well; this cell shows that real values were
    // compared.
    EXPECT_NE(path["levels"][3]["cells"][1], "-");
    const Json velocity = Kvtbatch({"values", jhd.string(), "--mode", "velocity"});
    EXPECT_EQ(velocity["levels"], synthesis["values"]["velocity"]["levels"]);
    EXPECT_EQ(velocity["cycles"], synthesis["values"]["velocity"]["cycles"]);
    EXPECT_EQ(velocity["defaultCsvName"], "水平面 速度解析データ.csv");
}

TEST_F(DemoPair, HorizontalFilesAreRefusedAsSourcesAndTruncatedOnesByInfo) {
    ASSERT_FALSE(synthesis.is_null());
    const fs::path jhd = dir / "horizontal.kvt";
    // The horizontal file takes the sagittal place, with movie info in place of a sagittal movie.
    RunResult r = RunProgram(KVTBATCH_EXE,
                             {"horizontal", (dir / "frontal.kvt").string(), jhd.string(),
                              "--sagittal-movie-info", "30,160,120"},
                             dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("合成水平面の解析データの作成はできませんでした。"), std::string::npos) << r.err;

    std::vector<uint8_t> bytes = ReadBytes(jhd);
    // Cutting 8 bytes off the end leaves the beginning intact, so the file is still taken for
    // horizontal data and the missing end has to be noticed while reading.
    bytes.resize(bytes.size() - 8);
    const fs::path cut = dir / "cut.kvt";
    // The cut copy gets its own name because the other tests still need the whole file.
    WriteBytes(cut, bytes);
    r = RunProgram(KVTBATCH_EXE, {"info", cut.string()}, dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("途中で終わっています"), std::string::npos) << r.err;
}

// A synthesis needs one frontal and one sagittal analysis in two files, and its --jhd output
// never replaces a source, a source's comparison data or a movie: each is refused with exit
// status 1 and every file stays as it was.
TEST_F(DemoPair, OutputsOverInputsAndWrongPairsAreRefused) {
    ASSERT_FALSE(synthesis.is_null());
    const std::string f = (dir / "frontal.kvt").string(), s = (dir / "sagittal.kvt").string();
    const std::string movie = (dir / "frontal.mp4").string();
    // The same analysis under a second name gets past the check for one file given twice, so the
    // refusal has to come from the kind of the second source.
    const fs::path otherFrontal = dir / "frontal-copy.kvt";
    fs::copy_file(f, otherFrontal, fs::copy_options::overwrite_existing);
    // Stands in for the movies in the cases that name none.
    const std::vector<std::string> info = {"--frontal-movie-info", "30,160,120",
                                           "--sagittal-movie-info", "30,160,120"};
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The two .kvc cases are refused by name alone: the path next to the source is protected
    // whether or not the file is there.
    const Case cases[] = {
        {{f, s, "--jhd", f}, "refusing to write over an input"},
        {{f, s, "--jhd", s}, "refusing to write over an input"},
        {{f, s, "--jhd", (dir / "frontal.kvc").string()}, "refusing to write over an input"},
        {{f, s, "--jhd", (dir / "sagittal.kvc").string()}, "refusing to write over an input"},
        {{f, s, "--frontal-movie", movie, "--jhd", movie}, "refusing to write over an input"},
        {{f, f}, "one file"},
        {{s, f}, "must be a frontal analysis"},
        {{f, otherFrontal.string()}, "must be a frontal analysis"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"horizontal"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The case that names a movie gets no movie info, so there the movie itself is the input
        // the output would overwrite.
        if (std::find(c.args.begin(), c.args.end(), "--frontal-movie") == c.args.end())
            args.insert(args.end(), info.begin(), info.end());
        std::string line;
        for (const std::string& a : args)
            line += a + " ";
        SCOPED_TRACE(line);
        // Read anew for each case, so a changed file is reported under the case that changed it.
        const std::vector<uint8_t> frontalBefore = ReadBytes(f), sagittalBefore = ReadBytes(s),
                                   movieBefore = ReadBytes(movie);
        // The comparison files may or may not exist at this point, so their presence is compared
        // before and after instead of being required.
        const bool kvcBefore = fs::exists(dir / "frontal.kvc") || fs::exists(dir / "sagittal.kvc");
        const RunResult r = RunProgram(KVTBATCH_EXE, args, dir);
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(ReadBytes(f), frontalBefore);
        EXPECT_EQ(ReadBytes(s), sagittalBefore);
        EXPECT_EQ(ReadBytes(movie), movieBefore);
        EXPECT_EQ(fs::exists(dir / "frontal.kvc") || fs::exists(dir / "sagittal.kvc"), kvcBefore);
    }
}

// export-3d reads each source as the analysis program does and needs a frontal then a
// sagittal analysis in two files; its output never replaces a source or a source's
// comparison data. Each refusal exits with 1 and writes nothing.
TEST_F(DemoPair, Export3dRefusesWrongSourcesAndOutputsOverInputs) {
    ASSERT_FALSE(synthesis.is_null());
    const std::string f = (dir / "frontal.kvt").string(), s = (dir / "sagittal.kvt").string();
    const fs::path text = dir / "notes.kvt", cut = dir / "cut-frontal.kvt",
                   fifo = dir / "pipe.fifo";
    // The text begins with the letters KVT and has the right extension, and neither may be enough
    // to pass as an analysis.
    WriteBytes(text, std::vector<uint8_t>{'K', 'V', 'T', ' ', 'n', 'o', 't', 'e', 's', '\n'});
    std::vector<uint8_t> head = ReadBytes(f);
    // 40 bytes keep the true start of an analysis and lose the rest.
    head.resize(40);
    WriteBytes(cut, head);
    // mkfifo fails when the path already exists.
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Output of the cases refused for their sources; it must not exist after any case.
    const fs::path fresh = dir / "refused.qnd";
    struct Case {
        std::string frontal, sagittal, out;
        const char* says;
    };
    // Opening a pipe without a writer for reading blocks, so the pipe case would hang if the file
    // type were checked only after the open. The last two cases have good sources and are refused
    // for their output.
    const Case cases[] = {
        {text.string(), s, fresh.string(), "cannot be read as an analysis"},
        {cut.string(), s, fresh.string(), "cannot be read as an analysis"},
        {f, fifo.string(), fresh.string(), "not a regular file"},
        {f, "/dev/null", fresh.string(), "not a regular file"},
        {f, (dir / "horizontal.kvt").string(), fresh.string(), "cannot be read as an analysis"},
        {f, f, fresh.string(), "one file"},
        {s, f, fresh.string(), "not a frontal analysis"},
        {f, s, s, "refusing to write over an input"},
        {f, s, (dir / "sagittal.kvc").string(), "refusing to write over an input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frontal + " " + c.sagittal + " --out " + c.out);
        // Both output cases aim at the sagittal side, so this is the source a wrong write would
        // hit.
        const std::vector<uint8_t> sagittalBefore = ReadBytes(s);
        const RunResult r =
            RunProgram(KVTBATCH_EXE, {"export-3d", c.frontal, c.sagittal, "--out", c.out}, dir);
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(fresh));
        EXPECT_EQ(ReadBytes(s), sagittalBefore);
    }
    fs::remove(fifo);
}

// The pages' drawing is checked pixel by pixel in horz_print_test.cpp; here the demo pair's
// pages are printed and carry their texts.
TEST_F(DemoPair, BothWindowsPrintTheirPagesOfTheDemoPair) {
    ASSERT_FALSE(synthesis.is_null());
    const fs::path jhd = dir / "horizontal.kvt";
    for (const std::string& view : {std::string("horizontal"), std::string("horizontal-velocity")}) {
        SCOPED_TRACE(view);
        const fs::path pdf = dir / (view + ".pdf");
        const Json printed =
            Kvtbatch({"print", jhd.string(), "--view", view, "--pdf", pdf.string()});
        EXPECT_EQ(printed["cycles"], synthesis["cycleCount"]);
        // -layout keeps words of one printed line together, which the two-word title needs, and
        // "-" sends the text to standard output.
        const RunResult text = RunProgram("/usr/bin/pdftotext", {"-layout", pdf.string(), "-"}, dir);
        ASSERT_EQ(text.exitCode, 0) << text.err;
        // The title tells the two pages apart; the other three texts are the same on both.
        for (const std::string& expected :
             {std::string("水平面 ") + (view == "horizontal" ? "顎運動経路" : "顎運動速度変位"),
              std::string("患者ＩＤ"), std::string("撮影日"), std::string("(単位: mm)")})
            EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;
    }
}

#ifdef QN3DVIEWER_EXE
// The 3-D data set of the demo pair: written by kvtbatch as the program hands it to the
// viewer, read and written back unchanged, and drawn by the viewer's snapshot with the
// marker and the grid's zero lines where the scene puts them.
TEST_F(DemoPair, ThreeDDataSetOfTheDemoPairAndTheViewersSnapshot) {
    const fs::path qnd = dir / "demo.qnd";
    const Json exported = Kvtbatch({"export-3d", (dir / "frontal.kvt").string(),
                                    (dir / "sagittal.kvt").string(), "--out", qnd.string()});
    EXPECT_EQ(exported["method"], 1);
    // The comparison path is the source's path with .kvc as its extension.
    EXPECT_EQ(exported["frontalComparisonPath"], (dir / "frontal.kvc").string());
    const std::vector<uint8_t> bytes = ReadBytes(qnd);
    const Qn3dFile q = ReadQn3dFile(qnd);
    // Writing the parsed structure again must give the file's bytes, so nothing in the file is
    // dropped or changed by the reader.
    EXPECT_EQ(Qn3dFileBytes(q), bytes) << "read and written back unchanged";
    // The frontal analysis is block 0 and the sagittal block 1, with the plane numbers they were
    // tracked with.
    EXPECT_EQ(q.blocks[0].planeType, 0);
    EXPECT_EQ(q.blocks[1].planeType, 1);
    EXPECT_EQ(q.blocks[0].trackRecords.size(), 120u);

    CQn3DData data;
    // The viewer's own loader supplies the data from which the expected pixel positions are taken.
    ASSERT_TRUE(data.LoadData(qnd.string(), false, "", 0));
    const fs::path png = dir / "demo3d.png";
    // The frame drawn here and the one passed to the pixel check must be the same, 40, or the
    // marker would be looked for in the wrong place.
    const RunResult r = RunProgram(QN3DVIEWER_EXE,
                                   {"--snapshot", png.string(), qnd.string(), "--frame", "40",
                                    "--size", "1280x960"},
                                   dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    viewer3d_test::CheckKnownPixels(QImage(QString::fromStdString(png.string())), data, 40);
}
#endif

} // namespace
