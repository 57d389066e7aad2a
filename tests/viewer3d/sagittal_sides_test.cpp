// Sagittal movies filmed from either side of the patient: velvix-demomovie --view sagittal
// with and without --mirror, each tracked with kvtbatch beside one frontal movie. As the
// mouth opens the lower incisor point moves down and backwards, so whichever way the face
// looks in the movie the horizontal data's front–back component grows the same way, and
// the viewer's side pane shows the marker moving towards the back (後, +z of the scene).

#include "tests/support/run_process.h"
#include "viewer3d/qn3d_data.h"
#include "viewer3d/scene_draw.h"

#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr int kPaneSide = 1; // the side view
const QSize kSnapshotSize(960, 720);

// The two sides: the demo face looks towards -x; mirrored, towards +x.
struct Side {
    const char* name;
    bool mirror;
    int direction; // where the back of the head lies along the frame's x
};
constexpr Side kSides[] = {{"looks-left", false, 1}, {"looks-right", true, -1}};

class SagittalSides : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("viewer3d_sides_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "settings");
        setenv("VELVIX_SETTINGS_DIR", (dir / "settings").c_str(), 1);
        Track("frontal", {"--view", "frontal"}, "0");
        for (const Side& side : kSides) {
            std::vector<std::string> view = {"--view", "sagittal"};
            if (side.mirror)
                view.push_back("--mirror");
            Track(side.name, view, "1");
            const std::string f = (dir / "frontal.kvt").string();
            const std::string s = (dir / (std::string(side.name) + ".kvt")).string();
            const RunResult h = RunProgram(KVTBATCH_EXE,
                                           {"horizontal", f, s, "--frontal-movie-info",
                                            "30,160,120", "--sagittal-movie-info", "30,160,120"},
                                           dir);
            ASSERT_EQ(h.exitCode, 0) << h.err;
            horizontal[side.name] = Json::parse(h.out);
            for (const char* method : {"valid", "mean"}) {
                const RunResult r = RunProgram(
                    KVTBATCH_EXE,
                    {"export-3d", f, s, "--method", method, "--out", Qnd(side, method)}, dir);
                ASSERT_EQ(r.exitCode, 0) << r.err;
            }
        }
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    // Renders a demo movie with its true marker centres and tracks it into NAME.kvt.
    static void Track(const std::string& name, const std::vector<std::string>& view,
                      const std::string& plane) {
        const fs::path movie = dir / (name + ".mp4");
        const fs::path truth = dir / (name + ".json");
        std::vector<std::string> args = {
            movie.string(), "--truth", truth.string(), "--size", "160x120", "--fps", "30",
            "--seconds",    "4",       "--cycles",     "3",      "--seed",  "7"};
        args.insert(args.end(), view.begin(), view.end());
        RunResult r = RunProgram(DEMOMOVIE_EXE, args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::ifstream in(truth);
        const Json t = Json::parse(in);
        args = {"track",   movie.string(), "--calibration",
                "2",       "--out",        (dir / (name + ".kvt")).string(),
                "--plane", plane};
        for (const char* marker : {"upper", "lower"}) {
            const int x = t["frames"][0][marker][0], y = t["frames"][0][marker][1];
            args.push_back("--rect");
            args.push_back(std::to_string(x - 5) + "," + std::to_string(y - 5) + "," +
                           std::to_string(x + 6) + "," + std::to_string(y + 6));
        }
        r = RunProgram(KVTBATCH_EXE, args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    static std::string Qnd(const Side& side, const std::string& method) {
        return (dir / (std::string(side.name) + "-" + method + ".qnd")).string();
    }

    static inline fs::path dir;
    static inline std::map<std::string, Json> horizontal;
};

TEST_F(SagittalSides, HorizontalDataOpensBackwardsFromEitherSide) {
    for (const Side& side : kSides) {
        SCOPED_TRACE(side.name);
        const Json& h = horizontal[side.name];
        ASSERT_FALSE(h.is_null());
        EXPECT_EQ(h["sagittalDirection"], side.direction);
        const int n = h["cycleCount"];
        ASSERT_GE(n, 2);
        // The mean opening path ends backwards: about 0.45 × 0.09 × 120 px at 2 px/mm.
        const Json& mean = h["openingPaths"][static_cast<size_t>(n)];
        ASSERT_EQ(mean.size(), 121u);
        EXPECT_NEAR(mean[120][1].get<double>(), 0.45 * 0.09 * 120 / 2, 0.8);
    }
}

bool IsRed(QRgb c) {
    return qRed(c) >= 180 && qGreen(c) < 40 && qBlue(c) < 40;
}

// Where the marker stands in the side pane of a snapshot: the centre of the red pixels of
// `image` that are neither red nor marker blue in `other`, the snapshot at another frame
// (the mean paths and the vertical axis are red in both, unless the other marker's blue
// cross lies over them).
std::optional<QPointF> MarkerInSidePane(const QImage& image, const QImage& other) {
    const QRect pane = PaneRects(image.rect())[kPaneSide];
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = pane.top(); y <= pane.bottom(); ++y) {
        for (int x = pane.left(); x <= pane.right(); ++x) {
            const QRgb o = other.pixel(x, y);
            if (IsRed(image.pixel(x, y)) && !IsRed(o) && o != qRgb(0, 0, 255)) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    }
    if (n < 4)
        return std::nullopt;
    return QPointF(sx / n, sy / n);
}

TEST_F(SagittalSides, TheViewersSidePaneShowsTheOpeningMovingBackwards) {
    const Scene scene = MakeScenes()[kPaneSide];
    for (const Side& side : kSides) {
        for (const std::string method : {"valid", "mean"}) {
            SCOPED_TRACE(std::string(side.name) + " " + method);
            CQn3DData data;
            ASSERT_TRUE(data.LoadData(Qnd(side, method), false, "", 0));
            EXPECT_EQ(data.m_nSagittalDirection, side.direction);
            // A closed and an open frame of the first opening.
            int closed = 0, open = 11; // mean only: the opening's first and last position
            if (method == "valid") {
                const std::vector<uint16_t>& phases = data.m_analysis[0].framePhases;
                const auto first = std::find(phases.begin(), phases.end(), uint16_t{1});
                ASSERT_NE(first, phases.end());
                const auto turn = std::find(first, phases.end(), uint16_t{2});
                ASSERT_NE(turn, phases.end());
                closed = static_cast<int>(first - phases.begin());
                open = static_cast<int>(turn - phases.begin());
            }
            const std::optional<ScenePoint> a = data.MarkerPoint(closed);
            const std::optional<ScenePoint> b = data.MarkerPoint(open);
            ASSERT_TRUE(a && b) << closed << " " << open;
            EXPECT_LT(b->y, a->y) << "the mouth opens downwards";
            EXPECT_GT(b->z - a->z, 2.0) << "the opening moves towards the back (+z)";

            // The rendered side pane: the marker moves the way the back (+z) lies on screen.
            QImage shots[2];
            for (int k = 0; k < 2; ++k) {
                const fs::path png = dir / ("shot" + std::to_string(k) + ".png");
                const RunResult r =
                    RunProgram(QN3DVIEWER_EXE,
                               {"--snapshot", png.string(), Qnd(side, method), "--frame",
                                std::to_string(k == 0 ? closed : open), "--size",
                                std::to_string(kSnapshotSize.width()) + "x" +
                                    std::to_string(kSnapshotSize.height())},
                               dir);
                ASSERT_EQ(r.exitCode, 0) << r.err;
                shots[k] = QImage(QString::fromStdString(png.string()));
                ASSERT_EQ(shots[k].size(), kSnapshotSize);
            }
            const std::optional<QPointF> seenClosed = MarkerInSidePane(shots[0], shots[1]);
            const std::optional<QPointF> seenOpen = MarkerInSidePane(shots[1], shots[0]);
            ASSERT_TRUE(seenClosed && seenOpen);
            const QRect pane = PaneRects(QRect(QPoint(0, 0), kSnapshotSize))[kPaneSide];
            const QPointF origin = *ProjectScenePoint(pane, scene, {0, 0, 0});
            const QPointF back = *ProjectScenePoint(pane, scene, {0, 0, 10}) - origin;
            const QPointF moved = *seenOpen - *seenClosed;
            EXPECT_GT(QPointF::dotProduct(moved, back) / std::hypot(back.x(), back.y()), 2.0)
                << "marker from " << seenClosed->x() << "," << seenClosed->y() << " to "
                << seenOpen->x() << "," << seenOpen->y() << "; the back lies towards " << back.x()
                << "," << back.y();
            // The marker is drawn where the scene puts it.
            for (const auto& [seen, p] : {std::pair{*seenClosed, *a}, std::pair{*seenOpen, *b}}) {
                const QPointF expected = *ProjectScenePoint(pane, scene, p);
                EXPECT_NEAR(seen.x(), expected.x(), 3.0);
                EXPECT_NEAR(seen.y(), expected.y(), 3.0);
            }
        }
    }
}

} // namespace
