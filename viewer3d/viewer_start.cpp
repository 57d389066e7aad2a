#include "viewer3d/viewer_start.h"

#include "framework/ask.h"
#include "viewer3d/viewer_strings.h"

#include <QFileInfo>

#include <cstdio>

void PrintViewerError(const QString& text) {
    std::fprintf(stderr, "QN3DViewer: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

bool LoadStartData(const QString& argument, const ViewerSettings& settings, CQn3DData& data) {
    // "?" in front of the path: a temporary file that the viewer deletes after reading.
    const bool temporary = argument.startsWith(QLatin1Char('?'));
    const QString path = temporary ? argument.mid(1) : argument;
    Qn3dProblem problem;
    if (data.LoadData(path.toStdString(), temporary, settings.dbDir, settings.cycleType, &problem))
        return true;
    QString text = viewer3d::ProblemText(problem);
    // A temporary data set that could not be used stays for another try.
    if (temporary && QFileInfo::exists(path))
        text +=
            QStringLiteral("\n\n") + viewer3d::LoadString(viewer3d::kStrTemporaryKept).arg(path);
    PrintViewerError(text);
    fw::Ask(text, fw::kOk | fw::kIconStop);
    return false;
}
