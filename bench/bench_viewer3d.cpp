// The 3-D viewer's paint: the four panes at 1280 x 960 with the actual path of a
// 3,600-frame pair (grid, scale, mean paths, path), beside the paths alone and the grid
// alone. Target: the whole paint within one 60 Hz frame (16 ms).
#include "tests/viewer3d/viewer_fixture.h"
#include "viewer3d/scene_draw.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Median of `runs` paints in milliseconds.
double TimePaint(const Scenes& scenes, const CQn3DData& data, int runs) {
    QImage image(1280, 960, QImage::Format_RGB32);
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        image.fill(Qt::lightGray);
        const auto start = Clock::now();
        {
            QPainter painter(&image);
            DrawPanes(painter, image.rect(), scenes, data, {});
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    viewer3d_test::TempDir dir;
    viewer3d_test::PairOptions o;
    o.frames = 3600;
    const Qn3dFile pair = viewer3d_test::MakePair(dir.path(), o);
    const auto path = dir.path() / "pair.qnd";
    if (!WriteQn3dFile(path, pair))
        return 1;
    CQn3DData data;
    if (!data.LoadData(path.string(), false, "", 0) || data.PlayFrameCount() != 3600) {
        std::fprintf(stderr, "the benchmark pair could not be prepared\n");
        return 1;
    }
    const int runs = 60;
    const Scenes full = MakeScenes();
    Scenes pathsOnly = MakeScenes();
    Scenes gridOnly = MakeScenes();
    for (size_t i = 0; i < 4; ++i) {
        pathsOnly[i].showGrid = false;
        pathsOnly[i].showScale = false;
        gridOnly[i].showMean = false;
        gridOnly[i].showActual = false;
    }
    TimePaint(full, data, 5); // warm up fonts and caches
    const double all = TimePaint(full, data, runs);
    const double paths = TimePaint(pathsOnly, data, runs);
    const double grid = TimePaint(gridOnly, data, runs);
    std::printf("four panes 1280x960, 3600-frame actual path (median of %d paints)\n", runs);
    std::printf("  whole paint      %7.2f ms   (target <= 16 ms: %s)\n", all,
                all <= 16.0 ? "met" : "NOT met");
    std::printf("  paths alone      %7.2f ms   (mean paths and actual path, no grid or scale)\n",
                paths);
    std::printf("  grid and scale   %7.2f ms   (no paths)\n", grid);
    return 0;
}
