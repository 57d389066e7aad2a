// The 3-D viewer. Started with the path of a 3-D data file, or "?" and the path of a
// temporary one (deleted once the whole data set was read); a data set that cannot be read
// is named on standard error and in a message box. --snapshot OUT.png FILE.qnd [--frame K]
// [--size WxH] draws the four panes (the marker at frame K) into an image and exits.
#include "framework/ask.h"
#include "framework/png_output.h"
#include "outside/qntools.h"
#include "outside/tools_draw.h"
#include "viewer3d/qn3d_data.h"
#include "viewer3d/scene_draw.h"
#include "viewer3d/viewer_dlg.h"
#include "viewer3d/viewer_start.h"
#include "viewer3d/viewer_strings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxImageSide = 16384;
// A snapshot of more pixels would need gigabytes before a line is drawn.
constexpr qint64 kMaxImagePixels = qint64{64} * 1024 * 1024;

void PrintError(const QString& text) {
    PrintViewerError(text);
}

bool ParseSize(const QString& text, QSize& size) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    return size.width() >= 16 && size.height() >= 16 && size.width() <= kMaxImageSide &&
           size.height() <= kMaxImageSide;
}

// Whether `a` and `b` name one file: the same absolute path (an output not written yet),
// or one existing file reached through a link.
bool SameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    if (fa.absoluteFilePath() == fb.absoluteFilePath())
        return true;
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

int RunSnapshot(const QString& file, const QString& out, const QSize& size, int frame,
                const ViewerSettings& settings) {
    CQn3DData data;
    Qn3dProblem problem;
    if (!data.LoadData(file.toStdString(), false, settings.dbDir, settings.cycleType, &problem)) {
        PrintError(viewer3d::ProblemText(problem));
        return 1;
    }
    // The picture never replaces what it is drawn from.
    for (const QString& input :
         {file, QString::fromStdString(data.m_file.frontalComparisonPath),
          QString::fromStdString(data.m_file.sagittalComparisonPath)}) {
        if (!input.isEmpty() && SameFile(out, input)) {
            PrintError(QStringLiteral("the snapshot %1 is the input %2: refusing to write over "
                                      "an input")
                           .arg(out, input));
            return 1;
        }
    }
    Scenes scenes = MakeScenes();
    for (Scene& s : scenes)
        s.currentFrame = frame;
    const QImage image = RenderPanes(size, scenes, data, settings);
    if (image.isNull()) {
        PrintError(viewer3d::LoadString(viewer3d::kStrSceneFailed));
        return 1;
    }
    std::string error;
    if (WritePngAtomically(image, out.toStdString(), &error) != PngWriteResult::Written) {
        PrintError(QStringLiteral("cannot write %1: %2").arg(out, QString::fromStdString(error)));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--snapshot", 10) == 0 &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QN3DViewer"));
    InstallJapaneseFontSubstitutes();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("3-D jaw movement viewer"));
    parser.addHelpOption();
    const QCommandLineOption snapshot(QStringLiteral("snapshot"),
                                      QStringLiteral("Draw the four panes into a PNG and exit."),
                                      QStringLiteral("OUT.png"));
    const QCommandLineOption frame(QStringLiteral("frame"),
                                   QStringLiteral("Frame the snapshot's marker stands at."),
                                   QStringLiteral("K"));
    const QCommandLineOption size(QStringLiteral("size"),
                                  QStringLiteral("Size of the snapshot (default 1280x960)."),
                                  QStringLiteral("WxH"));
    parser.addOptions({snapshot, frame, size});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("3-D data file; ?FILE for a temporary one."));
    if (!parser.parse(QApplication::arguments())) {
        PrintError(parser.errorText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parser.positionalArguments().size() != 1) {
        PrintError(QStringLiteral("one argument: the 3-D data file"));
        return 2;
    }
    const CProfile profile(CQNTools::GetProfilePath());
    const ViewerSettings settings = ViewerSettings::Read(profile);
    const QString argument = parser.positionalArguments().front();

    if (parser.isSet(snapshot)) {
        QSize imageSize(1280, 960);
        if (parser.isSet(size) && !ParseSize(parser.value(size), imageSize)) {
            PrintError(
                QStringLiteral("--size wants WxH, each between 16 and %1").arg(kMaxImageSide));
            return 2;
        }
        const qint64 pixels = qint64{imageSize.width()} * imageSize.height();
        if (pixels > kMaxImagePixels) {
            PrintError(QStringLiteral("--size %1x%2 is %3 pixels; a snapshot holds at most %4 "
                                      "(64 megapixels)")
                           .arg(imageSize.width())
                           .arg(imageSize.height())
                           .arg(pixels)
                           .arg(kMaxImagePixels));
            return 2;
        }
        bool ok = true;
        const int k = parser.isSet(frame) ? parser.value(frame).toInt(&ok) : -1;
        if (!ok || k < -1) {
            PrintError(QStringLiteral("--frame wants a frame number"));
            return 2;
        }
        return RunSnapshot(argument, parser.value(snapshot), imageSize, k, settings);
    }
    if (parser.isSet(size) || parser.isSet(frame)) {
        PrintError(QStringLiteral("--size and --frame go with --snapshot"));
        return 2;
    }

    CQn3DData data;
    if (!LoadStartData(argument, settings, data))
        return 1;
    double centre = 0, halfHeight = 0;
    if (!data.VerticalFrame(&centre, &halfHeight)) {
        fw::Ask(viewer3d::LoadString(viewer3d::kStrSceneFailed), fw::kOk | fw::kIconStop);
        return 1;
    }
    CQN3DViewerDlg dlg(data, settings, profile);
    dlg.exec();
    return 0;
}
