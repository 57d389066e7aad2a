// Annotated movie export against the ffmpeg command line on a 1280 x 720 demo movie of 300
// frames at 30 frames per second (H.264, encoded into the temporary folder at start), side by
// side in one run:
//  (a) ExportAnnotatedMovie: every frame decoded, drawn by the movie view's routine with
//      both markers and encoded as H.264 (libx264, preset veryfast, crf 20) into MP4;
//  (b) ffmpeg -i DEMO -c:v libx264 -preset veryfast -crf 20 OUT.mp4 (decode and encode,
//      nothing drawn).
// Passes alternate (a), (b), three times each; each figure is the best pass.
// Target: (a) >= 0.6 x (b) in frames per second.

#include "bench_support.h"
#include "common/track_object.h"
#include "kvt/video/movie_export.h"
#include "kvt/video/movie_library.h"
#include "kvt/video/movie_writer.h"
#include "kvt/video/xmovie.h"
#include "outside/tools_draw.h"
#include "tools/demomovie/demo_scene.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using bench::Clock;
using bench::Seconds;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
constexpr int kPasses = 3;

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication gui(argc, argv);
    InstallJapaneseFontSubstitutes();
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("velvix_bench_export_" + std::to_string(::getpid()));
    fs::create_directories(dir / "settings");
    setenv("VELVIX_SETTINGS_DIR", (dir / "settings").c_str(), 1);

    const DemoScene scene(DemoSettings{
        .width = kWidth, .height = kHeight, .fps = kFps, .cycles = 5, .seconds = 10.0, .seed = 3});
    const std::string demo = (dir / "demo.mp4").string();
    {
        CMovieWriter writer;
        if (!writer.Open(demo, bench::H264Options(kWidth, kHeight, kFps, 60))) {
            std::fprintf(stderr, "cannot encode the demo movie: %s\n", writer.Error().c_str());
            return 1;
        }
        std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
        for (int f = 0; f < scene.FrameCount(); ++f) {
            scene.Render(f, rgb.data(), kWidth * 3);
            writer.WriteFrame(rgb.data(), kWidth * 3);
        }
        if (!writer.Finish()) {
            std::fprintf(stderr, "cannot encode the demo movie: %s\n", writer.Error().c_str());
            return 1;
        }
    }

    CXMovie movie;
    movie.SetQuickTimeAvailable(InitializeMovieLibrary());
    if (movie.Open(demo) == 0) {
        std::fprintf(stderr, "cannot open %s\n", demo.c_str());
        return 1;
    }
    // The demo's own marker positions as the tracked records of a new analysis.
    const int frames = scene.FrameCount();
    std::vector<CTrackObject> track(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        track[static_cast<size_t>(f)].m_ptUpper = PointI(scene.Upper(f).x, scene.Upper(f).y);
        track[static_cast<size_t>(f)].m_ptLower[0] = PointI(scene.Lower(f).x, scene.Lower(f).y);
    }
    const AnnotatedMovieInput input{.track = track, .range = {0, frames}};

    const std::string exported = (dir / "exported.mp4").string();
    const std::string byCli = (dir / "ffmpeg.mp4").string();
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + demo +
                                "' -c:v libx264 -preset veryfast -crf 20 '" + byCli + "'";
    double bestExport = 0;
    double bestCli = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
        Clock::time_point start = Clock::now();
        const MovieExportResult r = ExportAnnotatedMovie(input, movie, {}, exported);
        const double exportFps = frames / Seconds(start);
        if (!r.ok || r.frames != frames) {
            std::fprintf(stderr, "export failed: %s\n", r.error.c_str());
            return 1;
        }
        start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
            return 1;
        }
        const double cliFps = frames / Seconds(start);
        std::printf("pass %d: export %.1f frames/s, ffmpeg %.1f frames/s\n", pass + 1, exportFps,
                    cliFps);
        bestExport = std::max(bestExport, exportFps);
        bestCli = std::max(bestCli, cliFps);
    }
    const double ratio = bestExport / bestCli;
    std::printf("annotated export (%dx%d, %d frames): %.1f frames/s\n", kWidth, kHeight, frames,
                bestExport);
    std::printf("ffmpeg -c:v libx264 -preset veryfast -crf 20: %.1f frames/s\n", bestCli);
    std::printf("ratio %.2f (target >= 0.60): %s\n", ratio, ratio >= 0.6 ? "PASS" : "FAIL");
    fs::remove_all(dir);
    return 0;
}
