// `kvtbatch track` on movies encoded at test time: positions, the analysis file, the
// refusals, and Ctrl+C.

#include "scene_movie.h"

#include "common/archive.h"
#include "kvt/appcore/settings.h"
#include "kvt/document/kvt_file.h"
#include "outside/profile.h"
#include "outside/recordlink_ops.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs `kvtbatch track`, and the demo movie program where it is available, as child processes and
// checks the exit code, standard error and the files they leave. Most tests draw a scene with
// known marker centres, encode it, pass sample rectangles around the centres of frame 0 and
// compare the results with the scene. RunProgram collects standard error through a pipe while the
// child runs, which also lets it send an interrupt at a chosen point of the output. The fixture
// gives each test a folder of its own for movies, settings and results.
struct Result {
    int code = -1; // exit code; 128 + signal when killed
    std::string err;
};

// Runs `exe` with `args`; with `interruptOn`, sends SIGINT once standard error shows it.
Result RunProgram(const std::string& program, const std::vector<std::string>& args,
                  const fs::path& settings, const std::string& interruptOn = {}) {
    int pipeFd[2];
    // Without a pipe nothing is started and the caller gets code -1, which a finished program
    // cannot produce.
    if (pipe(pipeFd) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // Standard error alone goes into the pipe; standard output stays that of the test process.
        // The original descriptors can be closed because the copy made here keeps the pipe open.
        dup2(pipeFd[1], STDERR_FILENO);
        close(pipeFd[0]);
        close(pipeFd[1]);
        setenv("VELVIX_SETTINGS_DIR", settings.c_str(), 1);
        std::vector<char*> argv;
        std::string exe = program;
        argv.push_back(exe.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only when execv fails; _exit keeps the forked copy of the test program from
        // running on.
        _exit(127);
    }
    // The parent must give up its write end before reading. While that end is open, read does not
    // report the end of the output and the loop below would hang after the child has exited.
    close(pipeFd[1]);
    Result r;
    bool sent = false;
    char buf[4096];
    ssize_t n;
    // The pipe is emptied before waitpid. In the reverse order a child with more output than the
    // pipe holds would block in its write while the parent waits for it to exit.
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0) {
        r.err.append(buf, static_cast<size_t>(n));
        // The search covers all text so far, because the awaited words can be split between two
        // reads. `sent` limits the run to one signal. The child has not been waited for yet, so
        // its id cannot have passed to another process.
        if (!sent && !interruptOn.empty() && r.err.find(interruptOn) != std::string::npos) {
            kill(pid, SIGINT);
            sent = true;
        }
    }
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program that catches SIGINT and exits with 130 looks the same here as one killed by it,
    // since SIGINT is signal 2. A test of an interrupt has to look at the output as well.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

Result RunKvtbatch(const std::vector<std::string>& args, const fs::path& settings,
                   const std::string& interruptOn = {}) {
    return RunProgram(KVTBATCH_EXE, args, settings, interruptOn);
}

// An upper red marker that shakes by a pixel and a lower green one that opens and closes
// `cycles` times, 320 x 240 at 30 frames per second.
Scene JawMovieScene(int frames, int cycles) {
    Scene s;
    s.width = 320;
    s.height = 240;
    s.radius = 7;
    s.background = {60, 80, 120};
    s.colours = {Bgr{30, 30, 220}, Bgr{0, 200, 0}};
    for (int f = 0; f < frames; ++f) {
        // The opening swings between 0 and 48 pixels. With 90 frames and 3 cycles, frame 45 is one
        // and a half cycles in: the cosine is -1, the opening is 48 and the lower marker stands at
        // y = 178. With 0 cycles the opening stays 0.
        const double open = 24 * (1 - std::cos(f * 2 * M_PI * cycles / frames));
        s.centres.push_back(
            {PointI(160 + f % 2, 60), PointI(160, 130 + static_cast<int>(std::lround(open)))});
    }
    return s;
}

class KvtbatchTrack : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs apart, and clearing the folder keeps
        // results of an earlier run from satisfying a check.
        dir = fs::temp_directory_path() /
              ("kvtbatch_track_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "settings");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string MakeMovie(const Scene& scene) {
        // The file name is fixed, so a second call replaces the first movie and a path kept from
        // before leads to the new one.
        const std::string path = (dir / "jaw.mp4").string();
        MovieWriterOptions o;
        o.codec = "libx264";
        o.fpsNum = 30;
        // A low crf keeps the encoding loss small, so the decoded markers stay close to the
        // colours that were drawn.
        o.codecOptions = {{"crf", "12"}, {"preset", "veryfast"}};
        // ASSERT needs a function that returns void, so a failed write is recorded here and the
        // path is returned all the same.
        EXPECT_EQ(WriteSceneMovie(path, scene, o), "");
        return path;
    }
    // Sample rectangles centred on the markers of frame 0.
    static std::vector<std::string> RectArgs(const Scene& scene) {
        std::vector<std::string> args;
        // The upper marker comes first, and the order of the --rect options sets the sample index
        // in the results. Half a side is the radius plus 1, so (160, 60) with radius 7 becomes
        // 152,52,168,68. Options and values alternate, so entries 0 and 1 belong to the upper
        // marker.
        for (const PointI& c : scene.centres[0]) {
            const int h = scene.radius + 1;
            args.push_back("--rect");
            args.push_back(std::to_string(c.x - h) + "," + std::to_string(c.y - h) + "," +
                           std::to_string(c.x + h) + "," + std::to_string(c.y + h));
        }
        return args;
    }
    nlohmann::json ReadJson(const fs::path& p) {
        // A missing or incomplete file makes parse throw, which fails the test.
        std::ifstream in(p);
        return nlohmann::json::parse(in);
    }

    fs::path dir;
};

TEST_F(KvtbatchTrack, RegistersTheAnalysisAsThePatientsNextOne) {
    // A suite root with patient 0000000007 and its movie 0000000001, shot on 2022-02-02.
    const fs::path db = dir / "DATABASE";
    const fs::path photoDir = dir / "PHOTO" / "0000000007";
    fs::create_directories(db / "Mova");
    fs::create_directories(photoDir);
    CProfile profile(dir / "settings" / "kvt.ini");
    profile.WriteProfileString(kvtkey::kDbDir, kvtkey::kDatabase, db.string() + "/");
    profile.WriteProfileString(kvtkey::kDbDir, kvtkey::kPhoto, (dir / "PHOTO").string() + "/");
    const std::string dbDir = db.string() + "/";
    PatientRecord patient;
    patient.m_strRegNo = "0000000007";
    ASSERT_EQ(SavePatientRecord(dbDir, patient), kRlOk);
    PhotoRecord photo;
    photo.m_strPatientKey = "0000000007";
    photo.m_strPhotoId = "0000000001";
    photo.m_strDate = "20220202";
    photo.m_nMovieType = 5; // .mp4
    ASSERT_EQ(SavePhotoRecord(dbDir, photo), kRlOk);
    const Scene scene = JawMovieScene(90, 3);
    // The copy bears the photo id and lies in the patient's folder, because the command names the
    // movie by --patient and --photo and not by a path.
    fs::copy_file(MakeMovie(scene), photoDir / "0000000001.mp4");

    std::vector<std::string> args = {"track",       "--patient",   "0000000007", "--photo",
                                     "0000000001",  "--tolerance", "40",         "--calibration",
                                     "10",          "--comment",   "batch"};
    for (const std::string& a : RectArgs(scene))
        args.push_back(a);
    // The same command is run twice to show that a second analysis is added and the first is not
    // replaced. The two must come back as numbers 0000000001 and 0000000002, in that order.
    for (int run = 1; run <= 2; ++run) {
        const Result r = RunKvtbatch(args, dir / "settings");
        ASSERT_EQ(r.code, 0) << r.err;
    }
    std::vector<MovaRecord> records;
    ASSERT_EQ(ListPatientAnalyses(dbDir, "0000000007", records), kRlOk);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].m_strAnalysisId, "0000000001");
    EXPECT_EQ(records[1].m_strAnalysisId, "0000000002");
    EXPECT_EQ(records[0].m_strPhotoId, "0000000001");
    EXPECT_EQ(records[0].m_strDate, "20220202"); // the movie's record, not the file's time
    EXPECT_EQ(records[0].m_strComment, "batch");
    {
        // The record's cycle count is the stored analysis's.
        ArchiveReader ar =
            ArchiveReader::fromFile((db / "Mova" / "0000000007" / "0000000001.kvt").string());
        KvtFileContents kvt;
        ASSERT_TRUE(ReadKvtContents(ar, kvt));
        EXPECT_EQ(kvt.m_strMovieName, "0000000001.mp4");
        // Checked before the counts are compared, so that a count of 0 on both sides cannot pass
        // for agreement.
        EXPECT_FALSE(kvt.m_arrCycleEnabled.empty());
        EXPECT_EQ(records[0].m_strCycleCount, std::to_string(kvt.m_arrCycleEnabled.size()));
    }
    EXPECT_TRUE(fs::exists(db / "Mova" / "0000000007" / "0000000002.kvt"));
    EXPECT_TRUE(fs::exists(db / "Mova" / "0000000007" / "0000000002.kvc"));

    // A patient that is not registered is refused before tracking; nothing is added.
    args[2] = "0000000008";
    const Result refused = RunKvtbatch(args, dir / "settings");
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("patient 0000000008 is not registered"), std::string::npos)
        << refused.err;
    // The summary line of a finished run contains this word, so its absence shows that the refusal
    // came first.
    EXPECT_EQ(refused.err.find("tracked"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(db / "Mova" / "0000000008"));
}

TEST_F(KvtbatchTrack, TracksEveryFrameAndWritesTheAnalysis) {
    const Scene scene = JawMovieScene(90, 3);
    const std::string movie = MakeMovie(scene);
    std::vector<std::string> args = {"track",         movie,
                                     "--mode",        "A",
                                     "--tolerance",   "40",
                                     "--rate",        "80",
                                     "--calibration", "10",
                                     "--out",         (dir / "jaw.kvt").string(),
                                     "--positions",   (dir / "pos.json").string()};
    for (const std::string& a : RectArgs(scene))
        args.push_back(a);
    const Result r = RunKvtbatch(args, dir / "settings");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("tracked 90 frames"), std::string::npos) << r.err;

    const nlohmann::json pos = ReadJson(dir / "pos.json");
    ASSERT_EQ(pos["frames"].size(), 90u);
    EXPECT_EQ(pos["errors"], 0);
    // This is the rate the run reached, 100 with no errors. The limit given with --rate is a
    // separate number, checked below as m_dJudgeRate.
    EXPECT_DOUBLE_EQ(pos["rate"].get<double>(), 100.0);
    // Positions are indexed by frame, then sample, then 0 for x and 1 for y. One pixel of
    // difference is allowed because the discs have been through a lossy codec.
    for (size_t f = 0; f < 90; ++f)
        for (size_t s = 0; s < 2; ++s) {
            const PointI truth = scene.centres[f][s];
            EXPECT_LE(std::abs(pos["frames"][f][s][0].get<int>() - truth.x), 1) << f << " " << s;
            EXPECT_LE(std::abs(pos["frames"][f][s][1].get<int>() - truth.y), 1) << f << " " << s;
        }

    ArchiveReader ar = ArchiveReader::fromFile((dir / "jaw.kvt").string());
    KvtFileContents kvt;
    ASSERT_TRUE(ReadKvtContents(ar, kvt));
    EXPECT_EQ(kvt.m_strVersion, "KVT 0.0.0.8");
    EXPECT_EQ(kvt.m_strMovieName, "jaw.mp4");
    EXPECT_EQ(kvt.m_nCycleMethod, 1);
    // The start and end frames count from 1, while the track array and the JSON frames count from
    // 0, so index 45 below is the movie's 46th frame.
    EXPECT_EQ(kvt.m_nStartFrame, 1);
    EXPECT_EQ(kvt.m_nEndFrame, 90);
    EXPECT_EQ(kvt.m_nColorTolerance, 40);
    EXPECT_DOUBLE_EQ(kvt.m_dJudgeRate, 80);
    EXPECT_DOUBLE_EQ(kvt.m_dPixelsPerMM, 10);
    ASSERT_EQ(kvt.m_pSamples.size(), 2u);
    // The second --rect comes back unchanged: the centre (160, 130) less 8 and plus 8.
    EXPECT_EQ(kvt.m_pSamples[1].rcSample, RectI(152, 122, 168, 138));
    EXPECT_GT(kvt.m_pSamples[1].nLimit, 200);
    ASSERT_EQ(kvt.m_arrTrack.size(), 90u);
    // At this index the lower marker is at its lowest point, far from where it started. The file
    // and the JSON describe the same search, so they must agree without any tolerance.
    EXPECT_EQ(kvt.m_arrTrack[45].m_ptLower[0].x, pos["frames"][45][1][0].get<int>());
    EXPECT_EQ(kvt.m_arrTrack[45].m_ptLower[0].y, pos["frames"][45][1][1].get<int>());
}

TEST_F(KvtbatchTrack, RefusesWhatTheScreenRefuses) {
    const Scene scene = JawMovieScene(10, 1);
    const std::string movie = MakeMovie(scene);
    const std::vector<std::string> rects = RectArgs(scene);

    // rects[0] and rects[1] are one option and its value, so this run has one sample where two are
    // needed.
    std::vector<std::string> one = {"track", movie, rects[0], rects[1]};
    Result r = RunKvtbatch(one, dir / "settings");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("needs 2 --rect"), std::string::npos) << r.err;

    // No --range is given here. The expected message says in Japanese that mode B needs a
    // detection range to be set.
    std::vector<std::string> modeB = {"track", movie, "--mode", "B"};
    modeB.insert(modeB.end(), rects.begin(), rects.end());
    r = RunKvtbatch(modeB, dir / "settings");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("モードＢを使用する場合は、検出範囲を設定しください。"), std::string::npos)
        << r.err;

    // The number of samples is right this time, so the refusal comes from the place of the first
    // rectangle, in the corner of the frame.
    std::vector<std::string> outside = {"track", movie, "--rect", "0,0,10,10", rects[2], rects[3]};
    r = RunKvtbatch(outside, dir / "settings");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("does not lie inside"), std::string::npos) << r.err;

    // With ranges, mode B runs; a marker outside its range is not found. (The channel
    // factors of a red marker make red lenient, so the tolerance is kept low.)
    std::vector<std::string> ranged = modeB;
    ranged.push_back("--tolerance");
    ranged.push_back("30");
    // The ranges follow the order of the samples. The first contains the upper marker near (160,
    // 60); the second ends at 50, 50 and the lower marker stays at x = 160, so it cannot be found
    // in any frame.
    for (const char* range : {"100,0,220,120", "0,0,50,50"}) {
        ranged.push_back("--range");
        ranged.push_back(range);
    }
    ranged.push_back("--positions");
    ranged.push_back((dir / "pos.json").string());
    r = RunKvtbatch(ranged, dir / "settings");
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json pos = ReadJson(dir / "pos.json");
    EXPECT_EQ(pos["frames"][3][0][0], 160 + 3 % 2);
    // A position that was not found is stored as -1. The lower marker is missed in all 10 frames
    // and the upper one in none, hence 10 errors; the run still exits with 0.
    EXPECT_EQ(pos["frames"][3][1][0], -1);
    EXPECT_EQ(pos["errors"], 10);
}

// Values no run can use, and outputs that would destroy an input or another output, are
// refused before any tracking: exit 1, a message naming the fault, and no file written.
TEST_F(KvtbatchTrack, RefusesImpossibleValuesAndOutputsBeforeTracking) {
    const Scene scene = JawMovieScene(10, 1);
    const std::string movie = MakeMovie(scene);
    // Taken before the first run, so that each case can prove the movie unchanged byte for byte.
    const std::vector<std::uint8_t> movieBytes = [&] {
        std::ifstream in(movie, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    const std::string kvt = (dir / "a.kvt").string();
    // `extra` needs at least an option and its value, because the trace text in the loop reads its
    // first two entries.
    struct Case {
        std::vector<std::string> extra;
        std::string message;
    };
    // nan has its own cases because it compares false with every bound, so a plain range check can
    // miss it. Frames count from 1 to 10 here, which puts 0, -4 and 11 outside. A .kvc path is
    // refused for --positions because the run's comparison data goes there, beside the .kvt. The
    // path with "." in it is another spelling of the input movie, so comparing the paths as plain
    // text would not catch it.
    const Case cases[] = {
        {{"--calibration", "1e-6"}, "pixels per millimetre"},
        {{"--calibration", "nan"}, "pixels per millimetre"},
        {{"--calibration", "inf"}, "pixels per millimetre"},
        {{"--calibration", "-2e-106"}, "pixels per millimetre"},
        {{"--calibration", "1e9"}, "pixels per millimetre"},
        {{"--rate", "nan"}, "percentage"},
        {{"--rate", "inf"}, "percentage"},
        {{"--rate", "-1"}, "percentage"},
        {{"--tolerance", "-5"}, "--tolerance"},
        {{"--start", "8", "--end", "3"}, "frame range"},
        {{"--start", "0"}, "frame range"},
        {{"--start", "-4"}, "frame range"},
        {{"--end", "11"}, "frame range"},
        {{"--sample-frame", "-1"}, "--sample-frame"},
        {{"--out", (dir / "a.kvc").string()}, "must end in .kvt"},
        {{"--out", (dir / "a.json").string()}, "must end in .kvt"},
        {{"--out", kvt, "--positions", kvt}, "give each output a file of its own"},
        {{"--out", kvt, "--positions", (dir / "a.kvc").string()}, "give each output"},
        {{"--positions", movie}, "refusing to write over an input"},
        {{"--out", (dir / "jaw.kvt").string(), "--positions", (dir / "." / "jaw.mp4").string()},
         "refusing to write over an input"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"track", movie};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        for (const std::string& a : RectArgs(scene))
            args.push_back(a);
        const Result r = RunKvtbatch(args, dir / "settings");
        SCOPED_TRACE(c.extra[0] + " " + c.extra[1]);
        EXPECT_NE(r.code, 0) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("tracked"), std::string::npos) << r.err; // no work was done
        // These are the names the cases could have written, with the .kvc that goes with each
        // .kvt. The cases share one folder, so a file left by one would also fail those after it.
        for (const char* name : {"a.kvt", "a.kvc", "a.json", "jaw.kvt", "jaw.kvc"})
            EXPECT_FALSE(fs::exists(dir / name)) << name;
        std::ifstream in(movie, std::ios::binary);
        EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), movieBytes);
    }
}

// A run that finds no cycle replaces the analysis and leaves no comparison data of the
// analysis it replaced.
TEST_F(KvtbatchTrack, RunWithoutCyclesLeavesNoOldComparisonData) {
    const Scene moving = JawMovieScene(90, 3);
    std::string movie = MakeMovie(moving);
    std::vector<std::string> args = {"track", movie,   "--calibration",
                                     "10",    "--out", (dir / "jaw.kvt").string()};
    for (const std::string& a : RectArgs(moving))
        args.push_back(a);
    Result r = RunKvtbatch(args, dir / "settings");
    ASSERT_EQ(r.code, 0) << r.err;
    // Needed for the last check of the test: the absence of the .kvc means something only if the
    // first run had written one.
    ASSERT_TRUE(fs::exists(dir / "jaw.kvc"));

    // The new movie takes the place of the old one under the same path, so the second run has the
    // same arguments and the same output file as the first.
    args[1] = MakeMovie(JawMovieScene(10, 0)); // a mouth that never opens
    r = RunKvtbatch(args, dir / "settings");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("cycles: 0"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir / "jaw.kvt"));
    EXPECT_FALSE(fs::exists(dir / "jaw.kvc"));
}

TEST_F(KvtbatchTrack, InterruptStopsAndStillWritesWhatWasTracked) {
    const Scene scene = JawMovieScene(3000, 40);
    const std::string movie = MakeMovie(scene);
    std::vector<std::string> args = {"track",       movie,
                                     "--out",       (dir / "cut.kvt").string(),
                                     "--positions", (dir / "pos.json").string()};
    for (const std::string& a : RectArgs(scene))
        args.push_back(a);
    // The signal is sent when the first progress message appears. With 3000 frames, plenty of work
    // is left at that moment, so the run is cut short and does not finish first.
    const Result r = RunKvtbatch(args, dir / "settings", "tracking 1/3000");
    ASSERT_EQ(r.code, 130) << r.err;
    EXPECT_NE(r.err.find("(stopped)"), std::string::npos) << r.err;
    const nlohmann::json pos = ReadJson(dir / "pos.json");
    // The positions keep an entry for every frame of the movie, tracked or not. Frame 0 has the
    // true y of 130, and the -1 in the last frame shows that the run ended before reaching it.
    ASSERT_EQ(pos["frames"].size(), 3000u);
    EXPECT_EQ(pos["frames"][0][1][1], 130);
    EXPECT_EQ(pos["frames"][2999][1][0], -1);
    EXPECT_TRUE(fs::exists(dir / "cut.kvt"));
}

#ifdef DEMOMOVIE_EXE
// The demo movie of the suite: a drawn face with an upper and a lower marker in four
// opening-closing cycles, with the true marker centres of every frame.
TEST_F(KvtbatchTrack, DemoMovieMarkersWithinOnePixelAndItsCycles) {
    const fs::path movie = dir / "demo.mp4", truthPath = dir / "demo.json";
    Result r = RunProgram(DEMOMOVIE_EXE,
                          {movie.string(), "--truth", truthPath.string(), "--size", "320x240",
                           "--seconds", "8", "--cycles", "4"},
                          dir / "settings");
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json truth = ReadJson(truthPath);
    const nlohmann::json& frames = truth["frames"];
    ASSERT_EQ(frames.size(), 240u);

    // Sample rectangles of 11 x 11 pixels: their circles (13 across) lie inside the discs.
    std::vector<std::string> args = {"track",         movie.string(),
                                     "--calibration", "10",
                                     "--out",         (dir / "demo.kvt").string(),
                                     "--positions",   (dir / "pos.json").string()};
    for (const char* name : {"upper", "lower"}) {
        // The right and lower edges are exclusive, so x - 5 to x + 6 covers 11 pixels with x in
        // the middle.
        const int x = frames[0][name][0], y = frames[0][name][1];
        args.push_back("--rect");
        args.push_back(std::to_string(x - 5) + "," + std::to_string(y - 5) + "," +
                       std::to_string(x + 6) + "," + std::to_string(y + 6));
    }
    r = RunKvtbatch(args, dir / "settings");
    ASSERT_EQ(r.code, 0) << r.err;

    const nlohmann::json pos = ReadJson(dir / "pos.json");
    ASSERT_EQ(pos["frames"].size(), frames.size());
    size_t exact = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
        bool ok = true;
        for (size_t s = 0; s < 2; ++s) {
            const nlohmann::json& t = frames[f][s == 0 ? "upper" : "lower"];
            ok = ok && std::abs(pos["frames"][f][s][0].get<int>() - t[0].get<int>()) <= 1 &&
                 std::abs(pos["frames"][f][s][1].get<int>() - t[1].get<int>()) <= 1;
        }
        // A frame counts when both markers are within one pixel on both axes. A marker that was
        // not found has -1 as its position and makes the frame a miss.
        exact += ok ? 1 : 0;
    }
    // Written with products to stay in whole numbers. For 240 frames the right side is 23760, so
    // at least 238 frames must match and 2 may miss.
    EXPECT_GE(exact * 100, frames.size() * 99) << exact << " of " << frames.size();

    ArchiveReader ar = ArchiveReader::fromFile((dir / "demo.kvt").string());
    KvtFileContents kvt;
    ASSERT_TRUE(ReadKvtContents(ar, kvt));
    EXPECT_EQ(kvt.m_nCycleMethod, 1);
    EXPECT_EQ(kvt.m_arrCycleEnabled.size(), truth["cycles"].size()); // one flag per cycle
    EXPECT_TRUE(fs::exists(dir / "demo.kvc"));
}

// Four frames per cycle at the least: more cycles than that are refused before any file is
// written; at the limit every listed cycle lies within the movie.
TEST_F(KvtbatchTrack, DemoMovieRefusesMoreCyclesThanItsFramesHold) {
    struct Case {
        const char* seconds;
        int frames;
        bool accepted;
    };
    // Three cycles need 3 x 4 = 12 frames. At 10 frames per second, 1 second gives 10 and is
    // refused, while 1.2 seconds gives exactly 12 and is accepted.
    for (const Case& c : {Case{"1", 10, false}, Case{"1.2", 12, true}}) {
        // --truth is not passed in this test, so few.json is where the program puts the list by
        // itself, beside the movie. Both files are removed first because the two cases share their
        // names.
        const fs::path movie = dir / "few.avi", truthPath = dir / "few.json";
        fs::remove(movie);
        fs::remove(truthPath);
        const Result r = RunProgram(DEMOMOVIE_EXE,
                                    {movie.string(), "--size", "64x48", "--fps", "10", "--seconds",
                                     c.seconds, "--cycles", "3"},
                                    dir / "settings");
        if (!c.accepted) {
            EXPECT_NE(r.code, 0);
            EXPECT_NE(r.err.find("--cycles 3 needs at least 12 frames"), std::string::npos)
                << r.err;
            EXPECT_FALSE(fs::exists(movie));
            EXPECT_FALSE(fs::exists(truthPath));
            continue;
        }
        ASSERT_EQ(r.code, 0) << r.err;
        const nlohmann::json truth = ReadJson(truthPath);
        ASSERT_EQ(truth["frameCount"], c.frames);
        ASSERT_EQ(truth["cycles"].size(), 3u);
        // Starting at -1 lets the first cycle begin at frame 0. The strict comparisons below mean
        // that a cycle has three distinct frames and shares none with the one before it.
        int previousEnd = -1;
        for (const nlohmann::json& cycle : truth["cycles"]) {
            const int start = cycle["start"], peak = cycle["peak"], end = cycle["end"];
            EXPECT_LT(previousEnd, start);
            EXPECT_LT(start, peak);
            EXPECT_LT(peak, end);
            EXPECT_LT(end, c.frames);
            previousEnd = end;
        }
    }
}
#endif

} // namespace

#ifdef DEMOMOVIE_EXE
// `--subpixel`: the same integer search and records, so the file tracked without it is the
// one tracked with it up to the block of centres; the positions carry the centres as decimals.
namespace {
// The movie is drawn with fractional centres and tracked twice, with arguments that differ in
// --subpixel and the output names alone.
TEST_F(KvtbatchTrack, SubpixelKeepsTheIntegerRecordsAndAddsOnlyTheCentres) {
    const fs::path movie = dir / "demo.mp4", truthPath = dir / "demo.json";
    Result r = RunProgram(DEMOMOVIE_EXE,
                          {movie.string(), "--truth", truthPath.string(), "--size", "320x240",
                           "--seconds", "2", "--cycles", "1", "--subpixel"},
                          dir / "settings");
    ASSERT_EQ(r.code, 0) << r.err;
    // The array is copied out, since the document returned by ReadJson is gone at the end of this
    // statement.
    const nlohmann::json frames = ReadJson(truthPath)["frames"];
    std::vector<std::string> base = {"track", movie.string(), "--calibration", "10"};
    for (const char* name : {"upper", "lower"}) {
        // --rect is given in whole pixels, so the fractional centre is rounded to the nearest one
        // before the rectangle is laid around it.
        const int x = static_cast<int>(std::lround(frames[0][name][0].get<double>()));
        const int y = static_cast<int>(std::lround(frames[0][name][1].get<double>()));
        base.push_back("--rect");
        base.push_back(std::to_string(x - 5) + "," + std::to_string(y - 5) + "," +
                       std::to_string(x + 6) + "," + std::to_string(y + 6));
    }
    for (const char* run : {"plain", "subpixel"}) {
        std::vector<std::string> args = base;
        for (const std::string& a : {std::string("--out"), (dir / (std::string(run) + ".kvt")).string(),
                                     std::string("--positions"),
                                     (dir / (std::string(run) + ".json")).string()})
            args.push_back(a);
        if (std::string(run) == "subpixel")
            args.push_back("--subpixel");
        r = RunKvtbatch(args, dir / "settings");
        ASSERT_EQ(r.code, 0) << run << ": " << r.err;
    }
    std::vector<uint8_t> plain, precise;
    for (auto [name, bytes] : {std::pair{"plain.kvt", &plain}, std::pair{"subpixel.kvt", &precise}}) {
        std::ifstream in(dir / name, std::ios::binary);
        bytes->assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t slots = 2, records = frames.size();
    // The added block takes 10 bytes plus two 8-byte coordinates for each marker in each frame.
    // For 60 frames that is 10 + 60 x 2 x 16 = 1930 bytes.
    ASSERT_EQ(precise.size(), plain.size() + 10 + records * slots * 16);
    // This form of std::equal does not check the length of the second range. The size assertion
    // above guarantees that `precise` is at least as long as `plain`.
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), precise.begin()));

    ArchiveReader ar = ArchiveReader::fromFile((dir / "subpixel.kvt").string());
    KvtFileContents kvt;
    ASSERT_TRUE(ReadKvtContents(ar, kvt));
    ASSERT_EQ(kvt.m_arrPrecise.size(), records);
    const nlohmann::json pos = ReadJson(dir / "subpixel.json")["frames"];
    size_t close = 0, found = 0;
    for (size_t f = 0; f < records; ++f)
        for (size_t s = 0; s < slots; ++s) {
            const PointD p = kvt.m_arrPrecise[f][s];
            // Skipped here but not forgiven: the check of `found` after the loops fails if a
            // single centre is unset.
            if (!p.isSet())
                continue;
            ++found;
            // Compared exactly, so the decimals in the JSON must carry enough digits to read back
            // as the same double that the file stores.
            EXPECT_EQ(pos[f][s][0].get<double>(), p.x);
            EXPECT_EQ(pos[f][s][1].get<double>(), p.y);
            const nlohmann::json& t = frames[f][s == 0 ? "upper" : "lower"];
            close += std::hypot(p.x - t[0].get<double>(), p.y - t[1].get<double>()) < 0.25 ? 1 : 0;
        }
    EXPECT_EQ(found, records * slots);
    // With 60 frames and two markers there are 120 centres, of which at least 114 must lie less
    // than a quarter of a pixel from the truth.
    EXPECT_GE(close * 100, found * 95) << close << " of " << found << " within 0.25 px";
}
} // namespace
#endif
