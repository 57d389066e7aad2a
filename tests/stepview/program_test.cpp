// The program from the command line: --snapshot draws the page the argument selects (and
// an enlarged image) into a PNG as the window would, and refuses what it cannot do with
// a message and no file.
#include "stepview/page_draw.h"
#include "stepview/stepview_data.h"
#include "stepview_fixture.h"
#include "tests/support/run_process.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct StepviewProgram : ::testing::Test {
    QTemporaryDir dir;
    void SetUp() override { ASSERT_TRUE(svtest::BuildFixture(dir.path())); }
    RunResult Run(std::vector<std::string> args) {
        return RunProgram(STEPVIEW_EXE, std::move(args), dir.path().toStdString());
    }
    std::string Out() const { return dir.filePath("out.png").toStdString(); }
};

TEST_F(StepviewProgram, SnapshotDrawsTheSelectedPage) {
    const std::string folder = dir.path().toStdString();
    RunResult r = Run({"--folder", folder, "--snapshot", Out(), "0302"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QImage shot(QString::fromStdString(Out()));
    ASSERT_EQ(shot.size(), QSize(820, 700));
    // The same routine as the window: identical to the page drawn here.
    stepview::CStepviewData data;
    data.SetProgramFolder(dir.path());
    data.SetRequest("0302");
    ASSERT_TRUE(data.StartUp().isEmpty());
    const QImage expected = stepview::RenderPage(data, {}, QSize(820, 700));
    EXPECT_EQ(shot.convertToFormat(QImage::Format_RGB32), expected);

    r = Run({"--folder", folder, "--snapshot", Out(), "--size", "410x350", "--enlarge", "wide.gif",
             "0302"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    shot = QImage(QString::fromStdString(Out()));
    ASSERT_EQ(shot.size(), QSize(410, 350));
    EXPECT_EQ(shot.pixelColor(100, 175), svtest::kWideLeft);
    EXPECT_EQ(shot.pixelColor(300, 175), svtest::kWideRight);
}

TEST_F(StepviewProgram, RefusalsLeaveNoFile) {
    const std::string folder = dir.path().toStdString();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {{"--folder", folder + "/nowhere", "--snapshot", Out()}, 1, "Stepview.csv"},
        {{"--folder", folder, "--snapshot", Out(), "0500"}, 1, "index.csv"},
        {{"--folder", folder, "--snapshot", Out(), "--enlarge", "nope.gif", "0302"}, 1, "nope.gif"},
        {{"--folder", folder, "--snapshot", Out(), "--size", "0x10"}, 2, "--size"},
        {{"--folder", folder, "--snapshot", Out(), "--bogus"}, 2, "bogus"},
        {{"--folder", folder, "--snapshot", Out(), "0302", "0101"}, 2, "one argument"},
        {{"--folder", folder, "--snapshot", folder + "/no/such/dir/out.png"}, 1, "cannot write"},
    };
    for (const Case& c : cases) {
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(Out()))) << c.message;
    }
    // The snapshot never replaces the step data: the category list, a step list, a step
    // picture. Each stays as it was.
    for (const char* input : {"Stepview.csv", "amrel_img/cat3/index.csv", "amrel_img/cat3/red.gif"}) {
        const QString path = dir.filePath(QString::fromUtf8(input));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << input;
        const QByteArray before = file.readAll();
        file.close();
        const RunResult r = Run({"--folder", folder, "--snapshot", path.toStdString(), "0302"});
        EXPECT_EQ(r.exitCode, 1) << input << ": " << r.err;
        EXPECT_NE(r.err.find("refusing to write over an input"), std::string::npos) << r.err;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << input;
        EXPECT_EQ(file.readAll(), before) << input;
    }
}

} // namespace
