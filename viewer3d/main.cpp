// The 3-D viewer. Started with the path of a 3-D data file, or "?" and the path of a
// temporary one (deleted once the whole data set was read); a data set that cannot be read
// is named on standard error and in a message box. --snapshot OUT.png FILE.qnd [--frame K]
// [--size WxH] draws the four panes (the marker at frame K) into an image and exits.
#include "framework/ask.h"
#include "framework/program_args.h"
#include "framework/qt_japanese.h"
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

#include <optional>

namespace {

// A snapshot of more pixels would need gigabytes before a line is drawn.
constexpr qint64 kMaxImagePixels = qint64{64} * 1024 * 1024;

void PrintError(const QString& text) {
    PrintViewerError(text);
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
    for (const QString& input : {file, QString::fromStdString(data.m_file.frontalComparisonPath),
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
    return fw::WriteSnapshot(image, out, PrintError);
}

} // namespace

int main(int argc, char* argv[]) {
    fw::OffscreenForSnapshot(argc, argv);
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QN3DViewer"));
    InstallJapaneseFontSubstitutes();
    InstallQtJapanese(qapp);

    const QCommandLineOption snapshot =
        fw::SnapshotOption(QStringLiteral("Draw the four panes into a PNG and exit."));
    const QCommandLineOption frame(QStringLiteral("frame"),
                                   QStringLiteral("Frame the snapshot's marker stands at."),
                                   QStringLiteral("K"));
    const QSize defaultSize(1280, 960);
    const QCommandLineOption size = fw::SnapshotSizeOption(defaultSize);
    QCommandLineParser parser;
    if (const std::optional<int> exit =
            fw::ParseProgramArguments(parser,
                                      {QStringLiteral("3-D jaw movement viewer"),
                                       {snapshot, frame, size},
                                       QStringLiteral("FILE"),
                                       QStringLiteral("3-D data file; ?FILE for a temporary one.")},
                                      PrintError))
        return *exit;
    if (parser.positionalArguments().size() != 1) {
        PrintError(QStringLiteral("one argument: the 3-D data file"));
        return 2;
    }
    const CProfile profile(CQNTools::GetProfilePath());
    const ViewerSettings settings = ViewerSettings::Read(profile);
    const QString argument = parser.positionalArguments().front();

    if (parser.isSet(snapshot)) {
        const std::optional<QSize> imageSize = fw::SnapshotSize(
            parser, size,
            {defaultSize, 16, kMaxImagePixels,
             QStringLiteral("--size wants WxH, each between 16 and %1"),
             QStringLiteral("--size %1x%2 is %3 pixels; a snapshot holds at most %4 "
                            "(64 megapixels)")},
            PrintError);
        if (!imageSize)
            return 2;
        bool ok = true;
        const int k = parser.isSet(frame) ? parser.value(frame).toInt(&ok) : -1;
        if (!ok || k < -1) {
            PrintError(QStringLiteral("--frame wants a frame number"));
            return 2;
        }
        return RunSnapshot(argument, parser.value(snapshot), *imageSize, k, settings);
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
