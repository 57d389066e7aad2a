// The horizontal windows' printed pages through kvtbatch: a JHD file synthesised from a
// frontal and a sagittal analysis, both pages as PDF (header texts) and PNG (drawn paths).

#include "horz_fixture.h"

#include "kvt/horizontal/jhd_file.h"
#include "kvt/horizontal/synthesis.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Asks pdftotext to write to "-", its standard output, so no text file is left behind; -layout
// keeps words in their page arrangement. Nothing is checked here: if the tool cannot start, the
// result is an empty string, and the caller's search for the expected texts is what fails.
std::string PdfText(const fs::path& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-layout"), QString::fromStdString(pdf.string()), QStringLiteral("-")});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().toStdString();
}

TEST(HorzPrint, BothPagesOfASynthesisedFile) {
    HorzTestEnv env;
    JawMotion front;
    front.cycles = 3;
    JawMotion side = front;
    side.sagittal = true;
    const std::string f = WriteJawAnalysis(env.dir.path() / "f.kvt", front, 4);
    const std::string s = WriteJawAnalysis(env.dir.path() / "s.kvt", side, 4);
    CHorzDoc doc(env.app);
    // The test creates no movies, so this callback supplies the frame rate and picture size that
    // synthesis asks for, whatever path it is given.
    const MovieMeasure measure = [](const std::string&, double& rate, int32_t& w, int32_t& h) {
        rate = 30;
        w = 200;
        h = 150;
        return true;
    };
    // Fatal on failure, because the file written below and both printed views come from this
    // document.
    ASSERT_TRUE(Synthesize(doc, f, s, measure, 0).ok());
    ASSERT_EQ(doc.Data().cycleCount, 3);
    // Set as yyyymmdd and expected on the page as 2024/03/01, so the check below also covers the
    // formatting.
    doc.SetShootingDate("20240301");
    doc.SetComment("horizontal demo");
    const fs::path jhd = env.dir.path() / "h.kvt";
    std::string error;
    ASSERT_TRUE(WriteJhdFile(doc.Data(), jhd.string(), &error)) << error;

    // kvtbatch reads its settings beside the test's files, not the user's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELVIX_SETTINGS_DIR"),
                       QString::fromStdString(env.dir.path().string()));
    for (const char* view : {"horizontal", "horizontal-velocity"}) {
        SCOPED_TRACE(view);
        const fs::path pdf = env.dir.path() / (std::string(view) + ".pdf");
        const fs::path png = env.dir.path() / (std::string(view) + ".png");
        QProcess batch;
        batch.setProcessEnvironment(environment);
        // One run produces both outputs, so the texts checked in the PDF and the pixels checked in
        // the PNG come from the same command.
        batch.start(QStringLiteral(KVTBATCH_EXE),
                    {QStringLiteral("print"), QString::fromStdString(jhd.string()),
                     QStringLiteral("--view"), QString::fromLatin1(view), QStringLiteral("--pdf"),
                     QString::fromStdString(pdf.string()), QStringLiteral("--png"),
                     QString::fromStdString(png.string()), QStringLiteral("--dpi"),
                     QStringLiteral("100")});
        // Waiting comes first because an exit code means something only once the process has
        // ended.
        ASSERT_TRUE(batch.waitForFinished(120000));
        ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
        const std::string text = PdfText(pdf);
        const std::string title = std::string(view) == "horizontal" ? "水平面 顎運動経路"
                                                                     : "水平面 顎運動速度変位";
        for (const std::string& expected :
             {title, std::string("撮影日: 2024/03/01"), std::string("コメント: horizontal demo")})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        // The mean (red by default) is drawn in the right half of the page.
        const QImage page = QImage(QString::fromStdString(png.string()));
        // A missing or unreadable PNG gives a null image. Stopping here separates that case from a
        // page that was written without the red curve.
        ASSERT_FALSE(page.isNull());
        int right = 0;
        // Only the lower four fifths of the right half are scanned: a page of 1000 x 700 pixels is
        // read from x = 500 and y = 140.
        for (int y = page.height() / 5; y < page.height(); ++y)
            for (int x = page.width() / 2; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                // Counts clearly red pixels: (255, 0, 0) passes, while white fails on green and
                // blue, and black or dark grey fails on red.
                right += c.red() > 150 && c.green() < 100 && c.blue() < 100 ? 1 : 0;
            }
        EXPECT_GT(right, 20);
    }

    // A file that is not horizontal data is refused and nothing is written.
    const fs::path none = env.dir.path() / "none.pdf";
    QProcess wrong;
    wrong.setProcessEnvironment(environment);
    // f is an existing frontal analysis from the first step, so the refusal concerns the kind of
    // file and not a missing path.
    wrong.start(QStringLiteral(KVTBATCH_EXE),
                {QStringLiteral("print"), QString::fromStdString(f), QStringLiteral("--view"),
                 QStringLiteral("horizontal"), QStringLiteral("--pdf"),
                 QString::fromStdString(none.string())});
    ASSERT_TRUE(wrong.waitForFinished(120000));
    EXPECT_EQ(wrong.exitCode(), 1);
    EXPECT_FALSE(fs::exists(none));
}

} // namespace
