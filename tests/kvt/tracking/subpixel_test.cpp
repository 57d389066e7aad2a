// Sub-pixel marker centres on the demo movie with exact true centres: the refined centres
// against the integer search, on a clean movie in memory and on a noisy, strongly compressed
// movie written by velvix-demomovie.

#include "tools/demomovie/demo_scene.h"

#include "kvt/tracking/subpixel.h"
#include "kvt/tracking/track_point_sample.h"
#include "kvt/tracking/tracking_engine.h"
#include "kvt/video/movie_library.h"
#include "kvt/video/xmovie.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The demo picture of frame `f` as the movie source delivers it (bottom-up rows).
FrameImage RenderFrame(const DemoScene& scene, const DemoSettings& s, int f) {
    // The scene renders tightly packed rows of three bytes per pixel, while the frame has its own
    // row stride, so the picture cannot be copied as one block.
    std::vector<uint8_t> rgb(static_cast<size_t>(s.width) * s.height * 3);
    scene.Render(f, rgb.data(), s.width * 3);
    FrameImage img;
    img.width = s.width;
    img.height = s.height;
    img.stride = FrameImage::strideFor(s.width);
    img.bits.assign(static_cast<size_t>(img.stride) * img.height, 0);
    // Row y of the rendering lands in row height - 1 - y, so with 240 rows row 0 goes to row 239.
    // The index 2 - c reverses the channels: byte 0 of a frame pixel takes byte 2 of the rendered
    // one.
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < 3; ++c)
                img.bits[static_cast<size_t>(s.height - 1 - y) * img.stride + 3 * x + c] =
                    rgb[(static_cast<size_t>(y) * s.width + x) * 3 + 2 - c];
    return img;
}

// Takes its own copy because it sorts. An empty list gives -1, which no distance can be; an even
// count gives the mean of the middle two, so {1, 2, 4, 10} yields 3.
double Median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double Distance(double x, double y, const DemoPointF& t) {
    return std::hypot(x - t.x, y - t.y);
}

// The medians stay at -1 and the counts at 0 when Measure returns early. total counts markers in
// decoded frames, found those the integer search located.
struct Medians {
    double integer = -1, centroid = -1, scoreFit = -1;
    size_t found = 0, total = 0;
    std::string Text() const {
        std::ostringstream o;
        o << "median distance to the true centre: integer search " << integer
          << " px, coverage centroid " << centroid << " px, score fit " << scoreFit << " px ("
          << found << " of " << total << " markers found)";
        return o.str();
    }
};

// Tracks every frame with sub-pixel centres on (samples of 11 x 11 pixels around frame 0's
// markers, tolerance 60, rate 80) and measures all three centres against `truth`.
Medians Measure(int frames, const std::function<std::optional<FrameImage>(int)>& frameAt,
                const std::function<DemoPointF(int, int)>& truth) {
    std::vector<tagTrackPoint> samples(2);
    const std::optional<FrameImage> first = frameAt(0);
    if (!first)
        return {};
    for (int s = 0; s < 2; ++s) {
        const DemoPointF t = truth(0, s);
        const int x = static_cast<int>(std::lround(t.x)), y = static_cast<int>(std::lround(t.y));
        // The rectangle runs from 5 before the rounded centre to 6 after it, a span of 11. A true
        // x of 100.4 rounds to 100 and gives 95 to 106.
        samples[static_cast<size_t>(s)].rcSample = RectI(x - 5, y - 5, x + 6, y + 6);
        CaptureSample(*first, samples[static_cast<size_t>(s)]);
    }
    std::vector<RectI> ranges(2);
    std::vector<CTrackObject> records(static_cast<size_t>(frames));
    // The engine gets a pointer to this table, so it must outlive the tracking loop. It is read as
    // [frame][slot].
    std::vector<std::vector<PointD>> precise;
    CTrackingEngine engine(samples, ranges, records, false);
    engine.m_settings.dFrameRate = 30;
    engine.m_settings.dJudgeRate = 80;
    engine.SetSubpixel(&precise);
    if (engine.Prepare(60, true).refusal != 0)
        return {};
    std::vector<double> integer, centroid, scoreFit;
    Medians m;
    for (int f = 0; f < frames; ++f) {
        const std::optional<FrameImage> img = frameAt(f);
        // An undecodable frame is left out altogether: it adds nothing to total, unlike a marker
        // that is searched for and lost.
        if (!img)
            continue;
        // The engine is driven by hand, without RunTracking: each frame is detected and then
        // stored, in ascending order, before its refined centres are read.
        const FrameDetection d = engine.DetectFrame(*img, f);
        engine.StoreFrame(f, d.positions);
        for (int s = 0; s < 2; ++s) {
            ++m.total;
            const PointI p = d.positions[static_cast<size_t>(s)];
            if (!p.isSet())
                continue;
            ++m.found;
            const DemoPointF t = truth(f, s);
            const PointD c = precise[static_cast<size_t>(f)][static_cast<size_t>(s)];
            // The centroid comes from the engine, but the score fit is computed here from the same
            // frame, integer position and sample, so both refinements start from equal input.
            const PointD q =
                RefineScoreFit(*img, p, ViewOfTrackPoint(samples[static_cast<size_t>(s)]));
            // The three lists grow together, so their medians cover exactly the same markers and
            // can be compared.
            integer.push_back(Distance(p.x, p.y, t));
            centroid.push_back(Distance(c.x, c.y, t));
            scoreFit.push_back(Distance(q.x, q.y, t));
        }
    }
    m.integer = Median(integer);
    m.centroid = Median(centroid);
    m.scoreFit = Median(scoreFit);
    return m;
}

// The noisy test repeats the size, length, cycles, seed and sub-pixel switch on its command line;
// change both together to keep the two tests comparable.
const DemoSettings kDemo{.width = 320, .height = 240, .fps = 30, .cycles = 4, .seconds = 8.0,
                         .seed = 3, .subpixel = true};

} // namespace

// Calls the refinement directly, without a search, so a wrong truth shows up here before it
// distorts the two movie tests.
TEST(Subpixel, DemoSceneTruthIsTheCentreOfTheRenderedMarker) {
    // The area-weighted centroid of the marker colour in the picture is its true centre.
    const DemoScene scene(kDemo);
    for (int f : {0, 37, 100}) {
        const FrameImage img = RenderFrame(scene, kDemo, f);
        const DemoPointF t = scene.LowerExact(f);
        const double fracX = t.x - std::floor(t.x), fracY = t.y - std::floor(t.y);
        // Adds the distances to the nearest whole pixel on both axes: (100.25, 60.9) gives 0.25 +
        // 0.1 = 0.35. A centre on a whole pixel would make the check below pointless, because
        // rounding alone would already hit it.
        EXPECT_GT(std::min(fracX, 1 - fracX) + std::min(fracY, 1 - fracY), 0.01) << f;
        tagTrackPoint tp;
        const int x = static_cast<int>(std::lround(t.x)), y = static_cast<int>(std::lround(t.y));
        tp.rcSample = RectI(x - 5, y - 5, x + 6, y + 6);
        ASSERT_TRUE(CaptureSample(img, tp));
        const PointD c = RefineCentroid(img, PointI(x, y), ViewOfTrackPoint(tp));
        // Rounding alone can be off by half a pixel on each axis, ten times this limit, so
        // returning the integer start unchanged would normally fail.
        EXPECT_LT(Distance(c.x, c.y, t), 0.05) << "frame " << f << ": (" << c.x << ", " << c.y
                                                << ") for (" << t.x << ", " << t.y << ")";
    }
}

TEST(Subpixel, CleanDemoMovieCentresWithinAQuarterOfTheIntegerError) {
    const DemoScene scene(kDemo);
    const Medians m = Measure(
        scene.FrameCount(),
        [&](int f) { return std::optional<FrameImage>(RenderFrame(scene, kDemo, f)); },
        [&](int f, int s) { return s == 0 ? scene.UpperExact(f) : scene.LowerExact(f); });
    ASSERT_EQ(m.found, m.total) << m.Text();
    // Shows that the true centres really lie between pixels; without an integer error the ratio
    // below would mean little. It also rejects the -1 of an empty measurement.
    EXPECT_GT(m.integer, 0.2) << m.Text();
    // An integer median of 0.4, for example, allows the centroid at most 0.1. The score fit is
    // only printed, not held to a limit.
    EXPECT_LE(4 * m.centroid, m.integer) << m.Text();
    std::cout << "clean: " << m.Text() << "\n";
}

#ifdef DEMOMOVIE_EXE
TEST(Subpixel, NoisyCompressedDemoMovieCentresWithinAQuarterOfTheIntegerError) {
    // The process id keeps test processes running at the same time from writing to the same
    // directory.
    const fs::path dir = fs::temp_directory_path() / ("subpixel_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path movie = dir / "noisy.mp4", truthPath = dir / "noisy.json";
    const std::string command = std::string(DEMOMOVIE_EXE) + " " + movie.string() + " --truth " +
                                truthPath.string() +
                                " --size 320x240 --seconds 8 --cycles 4 --seed 3 --subpixel"
                                " --noise 8 --crf 28 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(truthPath);
    const nlohmann::json truth = nlohmann::json::parse(in);
    const nlohmann::json& frames = truth["frames"];

    InitializeMovieLibrary();
    CXMovie source;
    source.SetQuickTimeAvailable(1);
    ASSERT_EQ(source.Open(movie.string()), 1) << source.LastError();
    // The truth is looked up by frame index, so the decoded movie must have exactly one frame for
    // each entry.
    ASSERT_EQ(source.GetFrameCount(), static_cast<int>(frames.size()));
    const Medians m = Measure(
        source.GetFrameCount(), [&](int f) { return source.GetFrameImage(f); },
        [&](int f, int s) {
            const nlohmann::json& p = frames[static_cast<size_t>(f)][s == 0 ? "upper" : "lower"];
            return DemoPointF{p[0].get<double>(), p[1].get<double>()};
        });
    // The movie is closed before its directory is deleted.
    source.Close();
    fs::remove_all(dir);
    // At least 95 % must be found, in whole-number arithmetic: of 480 markers 456 are enough.
    // Noise and compression may cost a few, so the clean test's demand for all of them does not
    // apply.
    ASSERT_GE(m.found * 100, m.total * 95) << m.Text();
    EXPECT_LE(4 * m.centroid, m.integer) << m.Text();
    std::cout << "noisy, compressed: " << m.Text() << "\n";
}
#endif
