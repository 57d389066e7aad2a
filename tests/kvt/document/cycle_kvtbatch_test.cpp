// `kvtbatch analyse` and `kvtbatch values` on a saved analysis agree with the document.

#include "cycle_test_support.h"
#include "doc_test_env.h"
#include "kvt/document/cycle_values.h"
#include "outside/qntools.h"

#include <nlohmann/json.hpp>

#include "tests/support/run_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

namespace {

// Runs kvtbatch with an argument list (no shell), collecting both output streams.
RunResult RunKvtbatch(const std::filesystem::path& dir, std::vector<std::string> args) {
    return RunProgram(KVTBATCH_PATH, std::move(args), dir);
}

// Builds the shape in which the program prints a point list, [[x, y], ...]. Starting from an
// explicit array makes an empty list compare as [] and not as null.
nlohmann::json Points(const std::vector<CPointD>& list) {
    nlohmann::json out = nlohmann::json::array();
    for (const CPointD& p : list)
        out.push_back({p.x, p.y});
    return out;
}

// SetUp saves one analysis in a scratch folder. Tests then take two routes from that file:
// Reference() opens it in this process and Run() hands it to the program, and the two results are
// compared.
class CycleKvtbatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // kvtbatch reads the settings of this scratch folder.
        setenv(kSettingsDirVariable, env.dir.path().c_str(), 1);
        auto doc = env.NewDoc();
        doc->SetCalibration(8.5);
        doc->SetPlane(1);
        TrackingResult tracked;
        tracked.track = cycle_test::MakeSyntheticTrack(900, 5).track;
        tracked.startFrame = 1;
        tracked.endFrame = 899;
        tracked.settings = DetectionSettings{}; // cycle method 1
        doc->TakeTrackingResult(std::move(tracked));
        // The count is available straight after the tracking result is taken over, without an
        // Analyse() call. It must exceed 3 because the tests use fixed low cycle indices.
        const int n = doc->CycleCount();
        ASSERT_GT(n, 3);
        doc->SetCycleValid(1, false); // stored flags: cycle 2 excluded
        doc->PrepareStore();
        path = (env.dir.path() / "0000000001.kvt").string();
        ASSERT_TRUE(doc->WriteAnalysisFile(path, nullptr));
    }
    // The variable belongs to the whole test process and is inherited by child processes, so it is
    // removed before other tests run.
    void TearDown() override { unsetenv(kSettingsDirVariable); }

    // The document as the program has it after opening the file with a movie of `rate`.
    std::unique_ptr<CKVTDoc> Reference(double rate, std::vector<CycleSpan>* cycles = nullptr) {
        // The rate is set before Analyse() so that velocities can be computed in that pass. When
        // `cycles` is given, it receives the frame spans of the detected cycles.
        auto doc = env.NewDoc();
        EXPECT_TRUE(doc->OnOpenDocument(path).ok());
        doc->SetFrameRate(rate);
        doc->Analyse(cycles);
        return doc;
    }
    // For runs that should succeed. A wrong exit code is recorded with the error text but does not
    // stop the helper; output that is not JSON then makes parse() throw, which also fails the
    // test.
    nlohmann::json Run(std::vector<std::string> args) {
        const RunResult r = RunKvtbatch(env.dir.path(), args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out);
    }

    DocTestEnv env;
    std::string path;
};

TEST_F(CycleKvtbatchTest, AnalysePrintsTheDocumentsResults) {
    std::vector<CycleSpan> cycles;
    const auto ref = Reference(30, &cycles);
    const nlohmann::json j = Run({"analyse", path, "--frame-rate", "30"});
    const int n = ref->CycleCount();
    EXPECT_EQ(j["frameRateSource"], "option");
    EXPECT_EQ(j["cycleCount"], n);
    ASSERT_EQ(j["cycles"].size(), cycles.size());
    for (std::size_t c = 0; c < cycles.size(); ++c)
        EXPECT_EQ(j["cycles"][c], nlohmann::json({cycles[c].first, cycles[c].last}));
    EXPECT_EQ(j["flags"][1], 0); // the stored flags were kept
    // Only the cycle switched off in SetUp is missing from the count.
    EXPECT_EQ(j["enabledCycles"], n - 1);
    EXPECT_EQ(j["upperRef"], nlohmann::json({ref->Results().m_ptUpperRef.x, ref->Results().m_ptUpperRef.y}));
    // The path lists have one entry more than there are cycles because the mean is stored last;
    // the cycle points have no such extra entry.
    ASSERT_EQ(j["pathOpen"].size(), static_cast<std::size_t>(n) + 1);
    ASSERT_EQ(j["cyclePoints"].size(), static_cast<std::size_t>(n));
    EXPECT_EQ(j["pathOpen"][2], Points(ref->Results().m_pPathOpen[2]));
    EXPECT_EQ(j["velCloseMean"][0], Points(ref->Results().m_pVelCloseMean[0]));
    EXPECT_EQ(j["meanPathClose"], Points(ref->Results().m_pPathClose[n]));
    EXPECT_EQ(j["meanVelOpen"], Points(ref->Results().m_pVelOpenMean[n]));
    // Two empty lists would also compare equal, so this makes sure that the comparison above had
    // velocities to compare.
    EXPECT_FALSE(j["meanVelOpen"].empty());
}

TEST_F(CycleKvtbatchTest, WithoutAFrameRateThereAreNoVelocities) {
    const nlohmann::json j = Run({"analyse", path});
    EXPECT_EQ(j["frameRateSource"], "none");
    EXPECT_TRUE(j["movie"].is_null());
    // Without a rate there is no time base, so each velocity list is present but empty, while the
    // mean path below is still produced.
    for (const auto& list : j["velOpen"])
        EXPECT_TRUE(list.empty());
    EXPECT_TRUE(j["meanVelClose"].empty());
    EXPECT_FALSE(j["meanPathOpen"].empty());
}

TEST_F(CycleKvtbatchTest, CycleTypeComesFromTheSettingsOrTheOption) {
    env.app.m_profile.WriteProfileInt("GLOBAL", "CycleType", 1);
    EXPECT_EQ(Run({"analyse", path})["cycleType"], 1);
    // The stored setting is still 1 here, so a result of 0 shows that the option takes precedence
    // over it.
    EXPECT_EQ(Run({"analyse", path, "--cycle-type", "0"})["cycleType"], 0);
}

TEST_F(CycleKvtbatchTest, ValuesPrintTheRowsAndWriteTheCsv) {
    const auto ref = Reference(30);
    // The rate of 30 appears in the reference, in this input and in the command options; all of
    // them must agree or the expected tables would not match.
    const CycleValueInput input{ref->Results(), ref->PixelsPerMM(), 30};

    CycleValueTables pathRows = MakeCycleValueTables(CycleValueMode::Path);
    CycleSdValues sd;
    ASSERT_TRUE(RefreshPathValues(input, pathRows, sd));
    const nlohmann::json j = Run({"values", path, "--mode", "path", "--frame-rate", "30"});
    ASSERT_EQ(j["levels"].size(), 21u);
    for (std::size_t row = 0; row < 21; ++row)
        EXPECT_EQ(j["levels"][row]["cells"], pathRows.levels[row].cells) << row;
    // One level stands in for the deviations, which are printed as an [x, y] pair.
    EXPECT_EQ(j["sd"]["sdOpen"][4], nlohmann::json({sd.m_ptSDOpen[4].x, sd.m_ptSDOpen[4].y}));
    // The suggested name is Japanese for "sagittal plane, path analysis data".
    EXPECT_EQ(j["defaultCsvName"], "矢状面 経路解析データ.csv");

    CycleValueTables velocity = MakeCycleValueTables(CycleValueMode::Velocity);
    RefreshVelocityValues(input, velocity);
    const auto csv = env.dir.path() / "velocity.csv";
    const RunResult r = RunKvtbatch(env.dir.path(), {"values", path, "--mode", "velocity",
                                                     "--frame-rate", "30", "--csv", csv.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With --csv the result goes to the file and standard output stays empty.
    EXPECT_TRUE(r.out.empty());
    const std::vector<uint8_t> bytes = ReadAll(csv);
    // Comparing the raw bytes also covers the encoding and the line ends.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), FormatCycleValuesCsv(velocity));
    // Index 1 is the cycle excluded in SetUp; a dash is expected here in place of a number.
    EXPECT_EQ(velocity.cycles[1].cells[1], "-");
}

// Frame rates no camera films at are refused before the analysis runs (1e12 used to make
// the spline loop for ever); an output that is the input file is refused and the analysis
// stays as it was.
TEST_F(CycleKvtbatchTest, ImplausibleFrameRatesAndOutputsOverTheInputAreRefused) {
    const std::vector<uint8_t> before = ReadAll(path);
    // 0.5 and 1001 lie just outside the limits. "nan" needs its own case because every ordered
    // comparison with it is false, so a test for "below 1 or above 1000" would let it through.
    for (const char* rate : {"1e12", "nan", "inf", "-inf", "0", "-30", "0.5", "1001", "abc"}) {
        for (const char* command : {"analyse", "values"}) {
            SCOPED_TRACE(std::string(command) + " " + rate);
            std::vector<std::string> args = {command, path, "--frame-rate", rate};
            // The values command gets its mode too, so that the frame rate is the only thing wrong
            // with the call.
            if (std::string(command) == "values")
                args.insert(args.end(), {"--mode", "velocity"});
            const RunResult r = RunKvtbatch(env.dir.path(), args);
            EXPECT_NE(r.exitCode, 0);
            EXPECT_TRUE(r.out.empty()) << r.out;
            EXPECT_NE(r.err.find("a frame rate must lie between 1 and 1000"), std::string::npos)
                << r.err;
        }
    }
    // The upper limit itself is accepted.
    EXPECT_EQ(Run({"analyse", path, "--frame-rate", "1000"})["frameRate"], 1000.0);

    // Names the same file with an extra "." in the path, so comparing the two names as plain text
    // would not notice that output and input coincide.
    const std::string dotted = (env.dir.path() / "." / "0000000001.kvt").string();
    for (const std::string& csv : {path, dotted}) {
        const RunResult r = RunKvtbatch(
            env.dir.path(), {"values", path, "--mode", "path", "--frame-rate", "30", "--csv", csv});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("refusing to write over an input"), std::string::npos) << r.err;
    }
    const RunResult r = RunKvtbatch(env.dir.path(), {"export-track", path, "--csv", path});
    EXPECT_EQ(r.exitCode, 1);
    // Checked once after all the refused writes: a single changed byte from any of them would show
    // up here.
    EXPECT_EQ(ReadAll(path), before);
}

TEST_F(CycleKvtbatchTest, UnreadableFilesAndMoviesAreErrors) {
    // Four bytes that form neither an analysis nor a movie; the file is used below in both roles.
    const std::string foreign = env.Write("foreign.kvt", {3, 'a', 'b', 'c'});
    RunResult r = RunKvtbatch(env.dir.path(), {"analyse", foreign});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.empty());
    // The analysis is readable this time, so the failure has to come from the movie.
    r = RunKvtbatch(env.dir.path(), {"analyse", path, "--movie", foreign});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot open the movie"), std::string::npos) << r.err;
    // The message says what failed with this file, not that a movie route is missing.
    EXPECT_NE(r.err.find("foreign.kvt: cannot open the movie file: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("QuickTime"), std::string::npos) << r.err;
    // An unknown mode only has to fail; the exact exit code is left open, unlike the 1 expected
    // for unreadable files.
    r = RunKvtbatch(env.dir.path(), {"values", path, "--mode", "speed"});
    EXPECT_NE(r.exitCode, 0);
}

} // namespace
