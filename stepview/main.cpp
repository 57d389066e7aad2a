// The step illustration viewer. Started with an optional argument "CCSS" (category
// number, step index); --folder DIR names the folder with Stepview.csv and amrel_img/
// (else the program's own folder); --snapshot OUT.png [--size WxH] [--enlarge FILE] draws
// the selected page into an image and exits instead of opening the window.
#include "framework/png_output.h"
#include "outside/tools_draw.h"
#include "stepview/page_draw.h"
#include "stepview/stepview_app.h"
#include "stepview/stepview_data.h"

#include <QApplication>
#include <QFileInfo>
#include <QCommandLineParser>
#include <QRegularExpression>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxImageSide = 16384;

void PrintError(const QString& text) {
    std::fprintf(stderr, "Stepview: %s\n", text.toLocal8Bit().constData());
}

bool ParseSize(const QString& text, QSize& size) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    return size.width() > 0 && size.height() > 0 && size.width() <= kMaxImageSide &&
           size.height() <= kMaxImageSide;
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
    const QImage image = stepview::RenderPage(data, view, size);
    std::string error;
    if (WritePngAtomically(image, out.toStdString(), &error) != PngWriteResult::Written) {
        PrintError(QStringLiteral("cannot write %1: %2").arg(out, QString::fromStdString(error)));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // A snapshot needs no screen: the offscreen platform unless one is chosen.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--snapshot", 10) == 0 &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Stepview"));
    QApplication::setOrganizationName(QStringLiteral("Tarvel corp."));
    InstallJapaneseFontSubstitutes();
    stepview::InstallStepviewFont();
    QApplication::setFont(QFont(QString::fromUtf8(kUiFontFamily), 9));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Step illustration viewer"));
    parser.addHelpOption();
    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("Folder with Stepview.csv and amrel_img/."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption snapshot(QStringLiteral("snapshot"),
                                      QStringLiteral("Draw the page into a PNG image and exit."),
                                      QStringLiteral("OUT.png"));
    const QCommandLineOption size(QStringLiteral("size"),
                                  QStringLiteral("Size of the snapshot (default 820x700)."),
                                  QStringLiteral("WxH"));
    const QCommandLineOption enlarge(
        QStringLiteral("enlarge"),
        QStringLiteral("Snapshot of one image of the step shown alone, by its file name."),
        QStringLiteral("FILE"));
    parser.addOptions({folder, snapshot, size, enlarge});
    parser.addPositionalArgument(QStringLiteral("CCSS"),
                                 QStringLiteral("Category number and step index, e.g. 0302."));
    if (!parser.parse(QApplication::arguments())) {
        PrintError(parser.errorText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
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
    QSize imageSize(820, 700);
    if (parser.isSet(size) && !ParseSize(parser.value(size), imageSize)) {
        PrintError(QStringLiteral("--size wants WxH, each between 1 and %1").arg(kMaxImageSide));
        return 2;
    }
    // Refused before any memory is taken for the picture.
    if (qint64(imageSize.width()) * imageSize.height() > stepview::kMaxPicturePixels) {
        PrintError(QStringLiteral("--size %1x%2 is %3 pixels: at most %4 (64 megapixels)")
                       .arg(imageSize.width())
                       .arg(imageSize.height())
                       .arg(qint64(imageSize.width()) * imageSize.height())
                       .arg(stepview::kMaxPicturePixels));
        return 2;
    }
    return RunSnapshot(options, parser.value(snapshot), imageSize, parser.value(enlarge));
}
