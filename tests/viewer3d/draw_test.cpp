// Drawing of the four panes: known pixels, the interrupted actual path, the refusal of a
// scene without a frontal mean path, and the rotation limits.
#include "viewer3d/scene_draw.h"

#include "pane_checks.h"
#include "viewer_fixture.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace viewer3d_test;

namespace {

CQn3DData Load(const TempDir& dir, const Qn3dFile& f) {
    const auto path = dir.path() / "pair.qnd";
    EXPECT_TRUE(WriteQn3dFile(path, f));
    CQn3DData d;
    EXPECT_TRUE(d.LoadData(path.string(), false, "", 0));
    return d;
}

TEST(SceneDraw, MarkerAndZeroLinesAtKnownPixels) {
    TempDir dir;
    const CQn3DData d = Load(dir, MakePair(dir.path()));
    for (int frame : {12, 30}) {
        Scenes scenes = MakeScenes();
        for (Scene& s : scenes)
            s.currentFrame = frame;
        CheckKnownPixels(RenderPanes({960, 720}, scenes, d, {}), d, frame);
    }
    // Without a marker the front pane's centre shows no marker red.
    const QImage none = RenderPanes({960, 720}, MakeScenes(), d, {});
    const auto rects = PaneRects(none.rect());
    const QPointF c = *ProjectScenePoint(rects[2], MakeScenes()[2], *d.MarkerPoint(12));
    EXPECT_FALSE(IsMarkerRed(none.pixel(c.toPoint())));
}

TEST(SceneDraw, FramesWithoutBothPointsGetNoLine) {
    TempDir dir;
    Qn3dFile f = MakePair(dir.path());
    // Every other sagittal lower point unset: no segment has both ends.
    for (size_t i = 1; i < f.blocks[1].trackRecords.size(); i += 2)
        f.blocks[1].trackRecords[i].m_ptLower[0] = {-1, -1};
    const CQn3DData d = Load(dir, f);
    ASSERT_GT(d.PlayFrameCount(), 0);
    Scenes hidden = MakeScenes();
    for (Scene& s : hidden)
        s.showActual = false;
    EXPECT_EQ(RenderPanes({640, 480}, MakeScenes(), d, {}), RenderPanes({640, 480}, hidden, d, {}));

    // With every point set the actual path does change the picture.
    TempDir other;
    const CQn3DData full = Load(other, MakePair(other.path()));
    EXPECT_NE(RenderPanes({640, 480}, MakeScenes(), full, {}),
              RenderPanes({640, 480}, hidden, full, {}));
}

TEST(SceneDraw, ActualPathStopsAtTheCurrentFrame) {
    TempDir dir;
    const CQn3DData d = Load(dir, MakePair(dir.path()));
    Scenes early = MakeScenes(), late = MakeScenes(), whole = MakeScenes();
    for (size_t i = 0; i < 4; ++i) {
        early[i].currentFrame = 5;
        late[i].currentFrame = d.PlayFrameCount() - 1;
        early[i].showMean = late[i].showMean = whole[i].showMean = false;
    }
    const QImage a = RenderPanes({640, 480}, early, d, {});
    const QImage b = RenderPanes({640, 480}, late, d, {});
    EXPECT_NE(a, b);
    // Lines drawn in the opening colour: fewer at frame 5 than over the whole path.
    auto count = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qGreen(img.pixel(x, y)) > 60 && qRed(img.pixel(x, y)) < 30 &&
                     qBlue(img.pixel(x, y)) < 30 && qGreen(img.pixel(x, y)) < 200;
        return n;
    };
    EXPECT_LT(count(a), count(RenderPanes({640, 480}, whole, d, {})));
}

// Without the movie's frame rate the large pane says that it cannot play, at its foot; the
// other panes and the rest of the large pane stay as they are.
TEST(SceneDraw, NoFrameRateIsSaidInTheLargePane) {
    TempDir dir;
    PairOptions o;
    const CQn3DData timed = Load(dir, MakePair(dir.path(), o));
    o.frameRate = 0;
    TempDir other;
    const CQn3DData untimed = Load(other, MakePair(other.path(), o));
    const QImage a = RenderPanes({960, 720}, MakeScenes(), timed, {});
    const QImage b = RenderPanes({960, 720}, MakeScenes(), untimed, {});
    const auto rects = PaneRects(a.rect());
    QRect changed;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    ASSERT_FALSE(changed.isEmpty()) << "the pictures are the same";
    EXPECT_TRUE(rects[0].contains(changed)) << "outside the large pane";
    EXPECT_GT(changed.top(), rects[0].bottom() - 3 * 14) << "above the pane's foot";
    EXPECT_GT(changed.width(), 100) << "too short for a sentence";
    if (const char* keep = std::getenv("VIEWER3D_KEEP_NO_RATE"))
        b.save(QString::fromUtf8(keep));
}

TEST(SceneDraw, EmptyFrontalMeanPathCannotBeDrawn) {
    TempDir dir;
    Qn3dFile f = MakePair(dir.path());
    WriteKvc(f.frontalComparisonPath, "KVC 0.0.0.1", {}, {});
    const CQn3DData d = Load(dir, f);
    EXPECT_TRUE(RenderPanes({320, 240}, MakeScenes(), d, {}).isNull());
}

TEST(SceneDraw, RotationLimits) {
    struct Case {
        double from;
        int move;
        double expected;
    };
    for (const Case& c : {Case{-30.5, 10, -25.5}, Case{80, 1000, 89.9}, Case{-80, -1000, -89.9}})
        EXPECT_DOUBLE_EQ(TurnElevation(c.from, c.move), c.expected);
    for (const Case& c : {Case{45, 20, 55}, Case{359, 4, 1}, Case{-359, -4, -1}})
        EXPECT_DOUBLE_EQ(TurnAzimuth(c.from, c.move), c.expected);
}

} // namespace
