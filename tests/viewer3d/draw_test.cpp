// Drawing of the four panes: known pixels, the interrupted actual path, the refusal of a
// scene without a frontal mean path, the rotation limits, the thinned grid, the scale
// numbers, and zooming and fitting the panes.
#include "viewer3d/scene_draw.h"

#include "pane_checks.h"
#include "viewer_fixture.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace viewer3d_test;

namespace {

// The drawing tests write a synthetic Qn3dFile to a temporary folder, read it back through
// LoadData and render the result with MakeScenes() views adjusted per test. Whole pictures are
// then compared with each other, or single pixels are probed at places found with PaneRects and
// ProjectScenePoint. The later tests check labels, zoom, fit and rotation as plain geometry
// without rendering. Load always uses the name pair.qnd, so a test that needs two data sets takes
// two TempDirs. It returns a value, which rules out ASSERT macros: after a failed write or load
// the test goes on with whatever was read.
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
    // CheckKnownPixels projects with its own MakeScenes() views, so only currentFrame may differ
    // here; another zoom, pan or angle would move the pixels it probes.
    for (int frame : {12, 30}) {
        Scenes scenes = MakeScenes();
        for (Scene& s : scenes)
            s.currentFrame = frame;
        CheckKnownPixels(RenderPanes({960, 720}, scenes, d, {}), d, frame);
    }
    // Without a marker the front pane's centre shows no marker red.
    const QImage none = RenderPanes({960, 720}, MakeScenes(), d, {});
    const auto rects = PaneRects(none.rect());
    // The loop above expects marker red at this place for frame 12, so its absence here ties the
    // red to currentFrame and not to the paths.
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
    // With no frames to play, the two pictures below would be equal whatever the drawing did.
    ASSERT_GT(d.PlayFrameCount(), 0);
    Scenes hidden = MakeScenes();
    for (Scene& s : hidden)
        s.showActual = false;
    EXPECT_EQ(RenderPanes({640, 480}, MakeScenes(), d, {}), RenderPanes({640, 480}, hidden, d, {}));

    // With every point set the actual path does change the picture.
    TempDir other;
    const CQn3DData full = Load(other, MakePair(other.path()));
    // This is the control for the equality above, which would also hold if the actual path were
    // never drawn at all.
    EXPECT_NE(RenderPanes({640, 480}, MakeScenes(), full, {}),
              RenderPanes({640, 480}, hidden, full, {}));
}

TEST(SceneDraw, ActualPathStopsAtTheCurrentFrame) {
    TempDir dir;
    const CQn3DData d = Load(dir, MakePair(dir.path()));
    // `whole` keeps the currentFrame that MakeScenes sets, which shows no marker and does not cut
    // the path short. Mean paths are switched off in all three so that their pixels cannot enter
    // the count.
    Scenes early = MakeScenes(), late = MakeScenes(), whole = MakeScenes();
    for (size_t i = 0; i < 4; ++i) {
        early[i].currentFrame = 5;
        late[i].currentFrame = d.PlayFrameCount() - 1;
        early[i].showMean = late[i].showMean = whole[i].showMean = false;
    }
    const QImage a = RenderPanes({640, 480}, early, d, {});
    const QImage b = RenderPanes({640, 480}, late, d, {});
    // The moved marker could account for this difference by itself, so the count below is what
    // shows that the path is shorter.
    EXPECT_NE(a, b);
    // Lines drawn in the opening colour: fewer at frame 5 than over the whole path.
    auto count = [](const QImage& img) {
        // Each matching pixel adds 1. A dark green such as (0, 128, 0) counts, while the grid's
        // zero line at (0, 255, 0) does not, because its green is not below 200.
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
    // Only the frame rate differs between the two data sets, so every changed pixel can be put
    // down to the missing rate.
    o.frameRate = 0;
    TempDir other;
    const CQn3DData untimed = Load(other, MakePair(other.path(), o));
    const QImage a = RenderPanes({960, 720}, MakeScenes(), timed, {});
    const QImage b = RenderPanes({960, 720}, MakeScenes(), untimed, {});
    const auto rects = PaneRects(a.rect());
    // Starts null, and uniting with a null QRect yields the other one, so this grows into the
    // bounding box of all differences. Changes at (10, 700) and (200, 710) would give a box 191
    // wide and 11 high.
    QRect changed;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    ASSERT_FALSE(changed.isEmpty()) << "the pictures are the same";
    EXPECT_TRUE(rects[0].contains(changed)) << "outside the large pane";
    // The topmost changed pixel has to lie within the last 42 rows of the pane.
    EXPECT_GT(changed.top(), rects[0].bottom() - 3 * 14) << "above the pane's foot";
    EXPECT_GT(changed.width(), 100) << "too short for a sentence";
    // Saves the picture for viewing when the variable holds a path; no check depends on it.
    if (const char* keep = std::getenv("VIEWER3D_KEEP_NO_RATE"))
        b.save(QString::fromUtf8(keep));
}

TEST(SceneDraw, EmptyFrontalMeanPathCannotBeDrawn) {
    TempDir dir;
    Qn3dFile f = MakePair(dir.path());
    // Overwrites the comparison file that the pair names with two empty lists, before Load reads
    // it. Loading is still expected to succeed, so the refusal has to come from RenderPanes as a
    // null image.
    WriteKvc(f.frontalComparisonPath, "KVC 0.0.0.1", {}, {});
    const CQn3DData d = Load(dir, f);
    EXPECT_TRUE(RenderPanes({320, 240}, MakeScenes(), d, {}).isNull());
}

// Where the runs of line pixels start along row `y` of `rect` in `image`.
std::vector<int> LineStarts(const QImage& image, const QRect& rect, int y, QRgb background) {
    // One entry per run, however wide: line pixels at 10, 11 and 30 give {10, 30}. The pane's
    // outermost columns are skipped, and the alpha byte is masked out of the comparison.
    std::vector<int> starts;
    bool inLine = false;
    for (int x = rect.left() + 1; x < rect.right(); ++x) {
        const bool line = (image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF);
        if (line && !inLine)
            starts.push_back(x);
        inLine = line;
    }
    return starts;
}

TEST(SceneDraw, GridIsThinnedBelowItsSpacing) {
    TempDir dir;
    CQn3DData d = Load(dir, MakePair(dir.path()));
    d.m_file.blocks[0].scale = 1; // 1 mm is 2 pixels in the flat panes at zoom 1
    ViewerSettings cfg;
    cfg.gridUnit = 0; // 1 mm grid
    const QRect rect(0, 0, 400, 300);
    for (const int pane : {1, 2, 3}) {
        // Unthinned, the 1 mm lines would lie about 2, 1 and 6 pixels apart at these zooms.
        for (const double zoom : {1.0, 0.5, 3.0}) {
            Scene s = MakeScenes()[static_cast<size_t>(pane)];
            s.zoom = zoom;
            // With paths and scale off, any pixel on the scanned row that is not background
            // belongs to the grid.
            s.showMean = s.showActual = s.showScale = false;
            // A new QImage has uninitialised pixels, so the scan relies on DrawPane filling the
            // whole rectangle with background.
            QImage image(rect.size(), QImage::Format_RGB32);
            QPainter painter(&image);
            ASSERT_TRUE(DrawPane(painter, rect, s, d, cfg));
            painter.end();
            // Just off the zero line, across the lines that run up the pane.
            const int y = qRound(ProjectScenePoint(rect, s, {0, 0, 0})->y()) - 1;
            const std::vector<int> starts = LineStarts(image, rect, y, qRgb(0, 0, 0));
            // Three starts give at least two gaps; with fewer than two starts, `closest` would
            // stay at the pane width and pass unnoticed.
            ASSERT_GE(starts.size(), 3u) << "pane " << pane << " zoom " << zoom;
            int closest = rect.width();
            for (size_t i = 1; i < starts.size(); ++i)
                closest = std::min(closest, starts[i] - starts[i - 1]);
            // A pixel less for the rounding of line positions.
            EXPECT_GE(closest, kMinGridSpacing - 1) << "pane " << pane << " zoom " << zoom;
        }
    }
}

TEST(SceneDraw, ScaleNumbersOfOneAxisStayInThePaneAndApart) {
    TempDir dir;
    const CQn3DData d = Load(dir, MakePair(dir.path()));
    const QRect rect(0, 0, 300, 220);
    struct Case {
        int pane;
        double elevation; // pane 0
        double zoom;
    };
    // Zooms below 1 draw the scale marks closer together, which is where neighbouring numbers
    // would collide.
    for (const Case& c : {Case{0, -0.5, 1}, Case{0, -30.5, 0.3}, Case{1, 0, 0.4},
                          Case{2, 0, 1}, Case{3, 0, 0.4}}) {
        Scene s = MakeScenes()[static_cast<size_t>(c.pane)];
        s.elevation = c.elevation;
        s.zoom = c.zoom;
        const std::vector<ScaleLabel> labels = ScaleLabels(rect, s, d, {});
        ASSERT_FALSE(labels.empty()) << "pane " << c.pane;
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_TRUE(QRectF(rect).contains(labels[i].box))
                << "pane " << c.pane << " label " << labels[i].text.toStdString();
            // Each pair is compared once. Labels of different axes may overlap, for instance near
            // the point where the axes meet.
            for (size_t j = i + 1; j < labels.size(); ++j) {
                if (labels[i].axis != labels[j].axis)
                    continue;
                EXPECT_FALSE(labels[i].box.intersects(labels[j].box))
                    << "pane " << c.pane << " labels " << labels[i].text.toStdString() << " and "
                    << labels[j].text.toStdString();
            }
        }
    }
}

TEST(SceneDraw, ZoomKeepsThePointUnderThePointer) {
    TempDir dir;
    const CQn3DData d = Load(dir, MakePair(dir.path()));
    // The rectangle does not start at (0, 0), so a zoom that forgets the pane's offset would shift
    // the point.
    const QRect rect(10, 20, 400, 300);
    const ScenePoint p = d.MeanPoint(40, false);
    for (const int pane : {0, 2, 3}) {
        Scene s = MakeScenes()[static_cast<size_t>(pane)];
        s.pan = {15, -7}; // already shifted
        for (const double factor : {2.5, 0.4}) {
            const QPointF pointer = *ProjectScenePoint(rect, s, p);
            const Scene zoomed = ZoomAt(s, rect, pointer, factor);
            EXPECT_DOUBLE_EQ(zoomed.zoom, s.zoom * factor);
            const QPointF after = *ProjectScenePoint(rect, zoomed, p);
            EXPECT_NEAR(after.x(), pointer.x(), 0.05) << "pane " << pane << " × " << factor;
            EXPECT_NEAR(after.y(), pointer.y(), 0.05) << "pane " << pane << " × " << factor;
            // The second factor starts from the first result: 2.5 × 0.4 brings the zoom back to
            // its start, with the pan carried through both steps.
            s = zoomed;
        }
    }
}

TEST(SceneDraw, FitShowsAllOfTheDataWithAMargin) {
    TempDir dir;
    const CQn3DData d = Load(dir, MakePair(dir.path()));
    const QRect rect(10, 20, 400, 300);
    // A tenth of the shorter side, here 30 pixels.
    const double margin = 300 / 10.0;
    std::vector<ScenePoint> points;
    for (int i = 0; i < 120; ++i) {
        points.push_back(d.MeanPoint(i, false));
        points.push_back(d.MeanPoint(i, true));
    }
    for (int i = 0; i < d.PathFrameCount(); ++i) {
        if (const std::optional<ScenePoint> p = d.FramePoint(i))
            points.push_back(*p);
    }
    for (const int pane : {0, 1, 2, 3}) {
        const Scene s = FitScene(MakeScenes()[static_cast<size_t>(pane)], rect, d);
        // A QRectF of zero size is null and united() ignores it, so each point gets a 1e-9 size to
        // count.
        QRectF bounds;
        for (const ScenePoint& p : points) {
            const QPointF q = *ProjectScenePoint(rect, s, p);
            bounds = bounds.isNull() ? QRectF(q, QSizeF(1e-9, 1e-9))
                                     : bounds.united(QRectF(q, QSizeF(1e-9, 1e-9)));
        }
        // Half a pixel of tolerance leaves a box of 341 by 241 at (39.5, 49.5).
        const QRectF inner = QRectF(rect).adjusted(margin - 0.5, margin - 0.5, 0.5 - margin,
                                                   0.5 - margin);
        EXPECT_TRUE(inner.contains(bounds)) << "pane " << pane;
        // It fills the inner box along one side at least.
        EXPECT_TRUE(bounds.width() >= inner.width() - 2 || bounds.height() >= inner.height() - 2)
            << "pane " << pane << ": " << bounds.width() << " × " << bounds.height();
    }
}

TEST(SceneDraw, RotationLimits) {
    struct Case {
        double from;
        int move;
        double expected;
    };
    // Half a degree per unit of movement: -30.5 + 10 / 2 = -25.5, while 80 + 500 is held at 89.9,
    // short of the vertical.
    for (const Case& c : {Case{-30.5, 10, -25.5}, Case{80, 1000, 89.9}, Case{-80, -1000, -89.9}})
        EXPECT_DOUBLE_EQ(TurnElevation(c.from, c.move), c.expected);
    // Azimuth wraps at a full turn and keeps its sign: 359 + 2 = 361 becomes 1, and -361 becomes
    // -1.
    for (const Case& c : {Case{45, 20, 55}, Case{359, 4, 1}, Case{-359, -4, -1}})
        EXPECT_DOUBLE_EQ(TurnAzimuth(c.from, c.move), c.expected);
}

} // namespace
