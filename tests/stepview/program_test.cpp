// The program from the command line: --snapshot draws the page the argument selects (and
// an enlarged image) into a PNG as the window would, and refuses what it cannot do with
// a message and no file.
#include "stepview/page_draw.h"
#include "stepview/stepview_data.h"
#include "stepview_fixture.h"
#include "tests/support/run_process.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// A run that may hang: killed when it has not finished in time.
struct TimedRun {
    bool finished = false;
    int exitCode = -1;
    QString err;
};

TimedRun RunWithin(const QStringList& args, int milliseconds) {
    QProcess p;
    p.start(QStringLiteral(STEPVIEW_EXE), args);
    TimedRun r;
    if (!p.waitForStarted())
        return r;
    r.finished = p.waitForFinished(milliseconds);
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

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
        // One pixel over 64 megapixels: refused before the picture is made.
        {{"--folder", folder, "--snapshot", Out(), "--size", "8193x8192"}, 2, "64 megapixels"},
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
    // A FIFO as the picture is refused and stays a FIFO.
    const std::string fifo = folder + "/out.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const RunResult toFifo = Run({"--folder", folder, "--snapshot", fifo, "0302"});
    EXPECT_EQ(toFifo.exitCode, 1) << toFifo.err;
    EXPECT_NE(toFifo.err.find("not a regular file"), std::string::npos) << toFifo.err;
    EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);
    std::filesystem::remove(fifo);
    // The snapshot never replaces the step data: the category list, a step list, a step
    // picture. Each stays as it was.
    for (const char* input :
         {"Stepview.csv", "amrel_img/cat3/index.csv", "amrel_img/cat3/red.gif"}) {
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

TEST_F(StepviewProgram, PipesAndFoldersAmongTheDataAreNeverWaitedOn) {
    // A named pipe (or a folder) where a picture or a list belongs: a picture counts as
    // missing, a list is refused with the reason. Either way the program ends at once;
    // reading the pipe would wait for a writer for ever.
    const QString folder = dir.path();
    const QString out = QString::fromStdString(Out());
    struct Case {
        const char* file;
        const char* argument;
        int exitCode;
        const char* message; // for a refused list
    };
    const Case cases[] = {
        {"amrel_img/t03.gif", "", 0, nullptr},              // a title picture of the overview
        {"amrel_img/cat3/missing.gif", "0302", 0, nullptr}, // a step picture
        {"amrel_img/cat5/index.csv", "0500", 1, "index.csv"},
        {"Stepview.csv", "0302", 1, "Stepview.csv"},
    };
    for (const bool pipe : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + (pipe ? " as a pipe" : " as a folder"));
            const QString path = dir.filePath(QString::fromUtf8(c.file));
            QStringList args = {"--folder", folder, "--snapshot", out};
            if (*c.argument)
                args << c.argument;
            // The page with the picture simply missing, to compare with.
            QImage missing;
            if (c.exitCode == 0) {
                ASSERT_FALSE(QFile::exists(path));
                const TimedRun plain = RunWithin(args, 30000);
                ASSERT_TRUE(plain.finished);
                ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
                missing = QImage(out);
                ASSERT_FALSE(missing.isNull());
                ASSERT_TRUE(QFile::remove(out));
            }
            const QString kept = path + ".kept";
            ASSERT_TRUE(!QFile::exists(path) || QFile::rename(path, kept));
            if (pipe)
                ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            else
                ASSERT_TRUE(QDir().mkdir(path));

            const TimedRun r = RunWithin(args, 30000);
            EXPECT_TRUE(r.finished) << "still waiting after 30 s";
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
            if (c.message) {
                EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
                EXPECT_TRUE(r.err.contains("通常のファイルではありません")) << r.err.toStdString();
                EXPECT_FALSE(QFile::exists(out));
            } else {
                EXPECT_TRUE(QImage(out) == missing) << "not the page without the picture";
            }

            QFile::remove(out);
            ASSERT_TRUE(pipe ? QFile::remove(path) : QDir().rmdir(path));
            ASSERT_TRUE(!QFile::exists(kept) || QFile::rename(kept, path));
        }
    }
}

} // namespace
