// The step illustration viewer. Started with an optional argument "CCSS" (category
// number, step index); --folder DIR names the folder with Stepview.csv and amrel_img/
// (else the program's own folder); --snapshot OUT.png [--size WxH] [--enlarge FILE] draws
// the selected page into an image and exits instead of opening the window.
#include "framework/program_args.h"
#include "framework/qt_japanese.h"
#include "outside/tools_draw.h"
#include "stepview/page_draw.h"
#include "stepview/stepview_app.h"
#include "stepview/stepview_data.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace {

void PrintError(const QString& text) {
    std::fprintf(stderr, "Stepview: %s\n", text.toLocal8Bit().constData());
}

// Writes the page the argument selects. A list that cannot be read or an image that cannot
// be written is reported on standard error, leaves no file and returns 1.
int RunSnapshot(const CStepviewApp::Options& options, const QString& out, const QSize& size,
                const QString& enlarge) {
    stepview::CStepviewData data;
    data.SetProgramFolder(options.folder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                   : options.folder);
    data.SetRequest(options.argument);
    const QStringList messages = data.StartUp();
    if (!messages.isEmpty()) {
        for (const QString& m : messages)
            PrintError(QString(m).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return 1;
    }
    // The picture never replaces the step data it is drawn from: the category list, or any
    // file of the image folder (step lists, titles, step pictures).
    const QFileInfo target(out);
    const QString targetPath = target.exists() ? target.canonicalFilePath() : QString();
    const QString imageFolder = QFileInfo(data.ImageFolder()).canonicalFilePath();
    const bool isCategoryList =
        target.absoluteFilePath() == QFileInfo(data.CategoryFile()).absoluteFilePath() ||
        (!targetPath.isEmpty() && targetPath == QFileInfo(data.CategoryFile()).canonicalFilePath());
    if (isCategoryList || (!targetPath.isEmpty() && !imageFolder.isEmpty() &&
                           targetPath.startsWith(imageFolder + QLatin1Char('/')))) {
        PrintError(QStringLiteral("the snapshot %1 is one of the step data's files: refusing to "
                                  "write over an input")
                       .arg(out));
        return 1;
    }
    stepview::PageView view;
    if (!enlarge.isEmpty()) {
        bool found = false;
        for (const stepview::StepImage& image : data.Description().images)
            found = found || image.file == enlarge;
        if (data.IsOverview() || !found) {
            PrintError(QStringLiteral("%1 is not an image of the selected step").arg(enlarge));
            return 1;
        }
        view.enlarged = enlarge;
    }
    return fw::WriteSnapshot(stepview::RenderPage(data, view, size), out, PrintError);
}

} // namespace

int main(int argc, char* argv[]) {
    // A snapshot needs no screen.
    fw::OffscreenForSnapshot(argc, argv);
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Stepview"));
    QApplication::setOrganizationName(QStringLiteral("Tarvel corp."));
    InstallJapaneseFontSubstitutes();
    InstallQtJapanese(qapp);
    stepview::InstallStepviewFont();
    QApplication::setFont(QFont(QString::fromUtf8(kUiFontFamily), 9));

    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("Folder with Stepview.csv and amrel_img/."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption snapshot =
        fw::SnapshotOption(QStringLiteral("Draw the page into a PNG image and exit."));
    const QSize defaultSize(820, 700);
    const QCommandLineOption size = fw::SnapshotSizeOption(defaultSize);
    const QCommandLineOption enlarge(
        QStringLiteral("enlarge"),
        QStringLiteral("Snapshot of one image of the step shown alone, by its file name."),
        QStringLiteral("FILE"));
    QCommandLineParser parser;
    if (const std::optional<int> exit = fw::ParseProgramArguments(
            parser,
            {QStringLiteral("Step illustration viewer"),
             {folder, snapshot, size, enlarge},
             QStringLiteral("CCSS"),
             QStringLiteral("Category number and step index, e.g. 0302.")},
            PrintError))
        return *exit;
    if (parser.positionalArguments().size() > 1) {
        PrintError(QStringLiteral("one argument only (category number and step index)"));
        return 2;
    }

    CStepviewApp::Options options;
    options.folder = parser.value(folder);
    options.argument = parser.positionalArguments().value(0);

    if (!parser.isSet(snapshot)) {
        if (parser.isSet(size) || parser.isSet(enlarge)) {
            PrintError(QStringLiteral("--size and --enlarge go with --snapshot"));
            return 2;
        }
        CStepviewApp app;
        if (!app.InitInstance(options))
            return 1;
        return QApplication::exec();
    }
    const std::optional<QSize> imageSize =
        fw::SnapshotSize(parser, size,
                         {defaultSize, 1, stepview::kMaxPicturePixels,
                          QStringLiteral("--size wants WxH, each between 1 and %1"),
                          QStringLiteral("--size %1x%2 is %3 pixels: at most %4 (64 megapixels)")},
                         PrintError);
    if (!imageSize)
        return 2;
    return RunSnapshot(options, parser.value(snapshot), *imageSize, parser.value(enlarge));
}
