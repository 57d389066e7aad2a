// Every kvtbatch command that writes a file treats an output that is not a plain file the
// same way: a symbolic link is written through to its target and stays a link; a FIFO is
// refused with exit status 1 and stays a FIFO.

#include "horz_fixture.h"
#include "tests/support/run_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Prepares the inputs that the commands share: a frontal and a sagittal analysis and a small
// generated movie, in a directory of its own. The process id in the directory name keeps runs at
// the same time apart. The test then runs each command twice, first onto a symbolic link and then
// onto a FIFO.
class OutputNodes : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("velvix_out_nodes_" + std::to_string(getpid()));
        // Clears what an earlier run with the same process id may have left, since existing links
        // or FIFOs would make their creation fail.
        fs::remove_all(dir);
        fs::create_directories(dir / "settings");
        fs::create_directories(dir / "real");
        // Set in this process so that the programs started later inherit it.
        setenv("VELVIX_SETTINGS_DIR", (dir / "settings").c_str(), 1);
        JawMotion front;
        JawMotion side;
        side.sagittal = true;
        frontal = WriteJawAnalysis(dir / "frontal.kvt", front, 4);
        sagittal = WriteJawAnalysis(dir / "sagittal.kvt", side, 4);
        movie = (dir / "demo.mp4").string();
        const RunResult r = RunProgram(DEMOMOVIE_EXE,
                                       {movie, "--size", "96x72", "--fps", "10", "--seconds",
                                        "1", "--cycles", "1", "--seed", "3"},
                                       dir);
        // A fatal failure in SetUp keeps the test body from running, so the commands are not tried
        // without a movie.
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string frontal, sagittal, movie;
};

TEST_F(OutputNodes, LinksAreWrittenThroughAndFifosRefusedByEveryCommand) {
    struct Case {
        const char* name;
        std::vector<std::string> args; // the output follows last
    };
    // Gives the frame rate and picture size on the command line, as the two analyses come without
    // movies.
    const std::vector<std::string> info = {"--frontal-movie-info", "30,200,300",
                                           "--sagittal-movie-info", "30,200,300"};
    std::vector<std::string> horizontal = {"horizontal", frontal, sagittal};
    horizontal.insert(horizontal.end(), info.begin(), info.end());
    horizontal.push_back("--jhd");
    // The output option stands last in every list, so the path under test can simply be appended.
    // Outputs named earlier in a list are plain files and not the subject of the case.
    const Case cases[] = {
        {"values.csv", {"values", frontal, "--mode", "path", "--csv"}},
        {"track.csv", {"export-track", frontal, "--frame-rate", "30", "--csv"}},
        {"page.pdf", {"print", frontal, "--view", "cycle", "--pdf"}},
        {"page.png",
         {"print", frontal, "--view", "velocity", "--pdf", (dir / "v.pdf").string(), "--png"}},
        {"paths.png", {"snapshot", frontal, "--frame", "0", "--paths", "all", "--out"}},
        {"horizontal.kvt", horizontal},
        {"set.qnd", {"export-3d", frontal, sagittal, "--out"}},
        {"positions.json",
         {"track", movie, "--rect", "10,10,20,20", "--rect", "30,40,40,50", "--out", (dir / "tracked.kvt").string(),
          "--positions"}},
        {"annotated.mp4", {"export-movie", frontal, "--movie", movie, "--out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir / "real" / c.name;
        const fs::path link = dir / (std::string("link-") + c.name);
        const fs::path fifo = dir / (std::string("fifo-") + c.name);
        // The target does not exist yet, so the command has to create it through a dangling link.
        fs::create_symlink(target, link);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

        std::vector<std::string> args = c.args;
        args.push_back(link.string());
        RunResult r = RunProgram(KVTBATCH_EXE, args, dir);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Replacing the output by renaming a finished file over it would leave a regular file here
        // instead of the link, and the target would stay missing.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(fs::is_regular_file(target));
        // file_size throws for a missing file, so absence is turned into 0 and reported as a
        // failed expectation.
        EXPECT_GT(fs::exists(target) ? fs::file_size(target) : 0u, 0u);

        // Only the last argument changes, so the difference in outcome comes from the kind of
        // output.
        args.back() = fifo.string();
        r = RunProgram(KVTBATCH_EXE, args, dir);
        // Opening a FIFO for writing normally blocks until a reader appears, and none exists here,
        // so the refusal has to come before such an open.
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
        EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
        fs::remove(fifo);
    }
}

} // namespace
