// QN3DViewer --snapshot: the four panes of a synthetic pair as the program draws them,
// checked at known pixels, and its refusals.
#include "pane_checks.h"
#include "tests/support/run_process.h"
#include "viewer_fixture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace viewer3d_test;

namespace {

class ViewerSnapshotTest : public ::testing::Test {
protected:
    RunResult Run(std::vector<std::string> args) {
        setenv("VELVIX_SETTINGS_DIR", dir.path().c_str(), 1);
        return RunProgram(QN3DVIEWER_EXE, std::move(args), dir.path());
    }
    TempDir dir;
};

TEST_F(ViewerSnapshotTest, MarkerAndGridAtKnownPixels) {
    const auto qnd = dir.path() / "pair.qnd";
    ASSERT_TRUE(WriteQn3dFile(qnd, MakePair(dir.path())));
    const std::vector<uint8_t> before = ReadBytes(qnd);
    const auto png = dir.path() / "out.png";
    const RunResult r =
        Run({"--snapshot", png.string(), qnd.string(), "--frame", "30", "--size", "1280x960"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBytes(qnd), before); // a snapshot reads the file and leaves it
    const QImage image(QString::fromStdString(png.string()));
    ASSERT_EQ(image.size(), QSize(1280, 960));
    if (const char* keep = std::getenv("VIEWER3D_KEEP_SNAPSHOT"))
        image.save(QString::fromUtf8(keep));

    CQn3DData data;
    ASSERT_TRUE(data.LoadData(qnd.string(), false, "", 0));
    CheckKnownPixels(image, data, 30);
}

TEST_F(ViewerSnapshotTest, Refusals) {
    const auto qnd = dir.path() / "pair.qnd";
    Qn3dFile f = MakePair(dir.path());
    ASSERT_TRUE(WriteQn3dFile(qnd, f));
    const auto png = dir.path() / "out.png";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {{"--snapshot", png.string(), (dir.path() / "none.qnd").string()}, 1},
        {{"--snapshot", png.string(), qnd.string(), "--size", "12x9000000"}, 2},
        // Just over 64 megapixels, each side within its limit.
        {{"--snapshot", png.string(), qnd.string(), "--size", "8192x8193"}, 2},
        {{"--snapshot", png.string(), qnd.string(), "--frame", "x"}, 2},
        {{"--snapshot", png.string()}, 2},
    };
    for (const Case& c : cases) {
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back() << r.err;
        EXPECT_FALSE(r.err.empty());
        EXPECT_FALSE(std::filesystem::exists(png));
    }
    // A FIFO as the picture is refused and stays a FIFO.
    const auto fifo = dir.path() / "out.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const RunResult toFifo = Run({"--snapshot", fifo.string(), qnd.string()});
    EXPECT_EQ(toFifo.exitCode, 1) << toFifo.err;
    EXPECT_NE(toFifo.err.find("not a regular file"), std::string::npos) << toFifo.err;
    EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);
    const RunResult big = Run({"--snapshot", png.string(), qnd.string(), "--size", "8192x8193"});
    EXPECT_NE(big.err.find("64 megapixels"), std::string::npos) << big.err;
    // A comparison data file that is missing is named.
    std::filesystem::rename(f.sagittalComparisonPath, f.sagittalComparisonPath + ".away");
    const RunResult missing = Run({"--snapshot", png.string(), qnd.string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find(f.sagittalComparisonPath), std::string::npos) << missing.err;
    std::filesystem::rename(f.sagittalComparisonPath + ".away", f.sagittalComparisonPath);
    // The picture never replaces the 3-D data file or a comparison data file it names.
    for (const std::string& input :
         {qnd.string(), f.frontalComparisonPath, f.sagittalComparisonPath}) {
        const std::vector<uint8_t> before = ReadBytes(input);
        const RunResult r = Run({"--snapshot", input, qnd.string()});
        EXPECT_EQ(r.exitCode, 1) << input;
        EXPECT_NE(r.err.find("refusing to write over an input"), std::string::npos) << r.err;
        EXPECT_EQ(ReadBytes(input), before) << input;
    }
    // A scene without a frontal mean path: string 108, no image.
    WriteKvc(f.frontalComparisonPath, "KVC 0.0.0.1", {}, {});
    const RunResult r = Run({"--snapshot", png.string(), qnd.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("シーンの生成が失敗しました。"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(png));
}

} // namespace
