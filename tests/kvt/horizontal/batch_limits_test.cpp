// kvtbatch's doors for values no movie of a face can have, and the frame rate of sources
// whose movie cannot be found.

#include "horz_fixture.h"
#include "tests/support/run_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class BatchLimits : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir / "settings");
        setenv("VELVIX_SETTINGS_DIR", (dir / "settings").c_str(), 1);
        JawMotion side;
        side.sagittal = true;
        frontal = WriteJawAnalysis(dir / "frontal.kvt", JawMotion{}, 4);
        sagittal = WriteJawAnalysis(dir / "sagittal.kvt", side, 4);
    }
    void TearDown() override { fs::remove_all(dir); }
    RunResult Kvtbatch(const std::vector<std::string>& args) {
        return RunProgram(KVTBATCH_EXE, args, dir);
    }

    fs::path dir = fs::temp_directory_path() / ("velvix_batch_limits_" + std::to_string(getpid()));
    std::string frontal, sagittal;
};

// Movie values and picture sizes beyond any movie are refused before any work, with exit 1
// and nothing written.
TEST_F(BatchLimits, ImplausibleMovieInfoAndPictureSizesAreRefused) {
    const std::string out = (dir / "out").string();
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"horizontal", frontal, sagittal, "--frontal-movie-info", "1e12,640,480",
          "--sagittal-movie-info", "30,640,480", "--jhd", out},
         "movie info must be"},
        {{"horizontal", frontal, sagittal, "--frontal-movie-info", "30,640,480",
          "--sagittal-movie-info", "30,2000000000,480", "--jhd", out},
         "movie info must be"},
        {{"snapshot", frontal, "--frame", "0", "--paths", "all", "--size", "16384x16384", "--out",
          out},
         "more than 64 megapixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[4]);
        const RunResult r = Kvtbatch(c.args);
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

// Without a movie the horizontal synthesis and the 3-D data take the rate of --frame-rate
// (and keep 0, "unknown", without it).
TEST_F(BatchLimits, FrameRateOfSourcesWithoutAMovieComesFromTheOption) {
    for (const char* rate : {"", "50"}) {
        SCOPED_TRACE(rate);
        const double expected = *rate ? 50.0 : 0.0;
        std::vector<std::string> extra;
        if (*rate)
            extra = {"--frame-rate", rate};
        std::vector<std::string> args = {"horizontal", frontal, sagittal};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult r = Kvtbatch(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Json::parse(r.out)["sagittalFrameRate"], expected);

        args = {"export-3d", frontal, sagittal, "--out", (dir / "set.qnd").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        r = Kvtbatch(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Json j = Json::parse(r.out);
        EXPECT_EQ(j["frontal"]["frameRate"], expected);
        EXPECT_EQ(j["sagittal"]["frameRate"], expected);
    }
}

} // namespace
