// The movie view's picture: markers, paths, all-paths modes, grid and the reference point,
// checked at known pixels of a small scene drawn at scale 2.
#include "kvt/video/movie_draw.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace movieview;

const QColor kGrey(128, 128, 128);
const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kDarkRed(150, 0, 0);
const QColor kDarkYellow(150, 150, 0);
const QColor kGridGrey(200, 200, 200);
const QColor kGreen(0, 255, 0);

CTrackObject Record(PointI upper, PointI lower) {
    CTrackObject rec;
    rec.m_ptUpper = upper;
    rec.m_ptLower[0] = lower;
    return rec;
}

// Five frames; frame 1 has no upper point, frame 3's upper point is the topmost.
std::vector<CTrackObject> Track() {
    return {Record({50, 20}, {50, 60}), Record({-1, -1}, {40, 50}), Record({52, 22}, {55, 65}),
            Record({48, 18}, {45, 55}), Record({50, 20}, {50, 62})};
}

// A 100 × 80 grey frame drawn into a 200 × 160 picture: frame pixel p lies at 2p.
QImage Draw(const std::function<void(MovieScene&)>& setup, std::vector<CTrackObject>& track) {
    QImage frame(100, 80, QImage::Format_RGB32);
    frame.fill(kGrey);
    MovieScene scene;
    scene.frame = frame;
    scene.track = track;
    scene.currentFrame = 2;
    scene.reference = UpperReference(track);
    scene.font.setPixelSize(12);
    setup(scene);
    QImage picture(200, 160, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    QPainter dc(&picture);
    DrawMovieScene(dc, picture.rect(), scene);
    return picture;
}

struct Expect {
    QPoint at; // picture pixel
    QColor colour;
};

TEST(MovieDraw, MarkersPathsAndModesAtKnownPixels) {
    struct Case {
        std::string name;
        std::function<void(MovieScene&)> setup;
        std::vector<Expect> expect;
    };
    const std::vector<Case> cases = {
        {"image and current markers",
         [](MovieScene&) {},
         {{{10, 10}, kGrey}, {{104, 44}, kRed}, {{110, 130}, kYellow}, {{100, 40}, kGrey}}},
        {"path so far, as tracked",
         [](MovieScene& s) { s.pathDisplay = kPathRaw; },
         {{{10, 10}, kBlack},
          {{100, 40}, kDarkRed},     // frame 0's upper point
          {{100, 120}, kDarkYellow}, // frame 0's lower point
          {{80, 100}, kDarkYellow},  // frame 1's lower point, although its upper is unset
          {{96, 36}, kBlack},        // frame 3 comes after the current frame
          {{104, 44}, kRed},         // the current frame's own markers
          {{110, 130}, kYellow}}},
        {"path so far, head movement removed",
         [](MovieScene& s) { s.pathDisplay = kPathCorrected; },
         {{{96, 36}, kRed},         // the current upper point sits on the reference
          {{96, 116}, kDarkYellow}, // frame 0: (50,60) − ((50,20) − (48,18))
          {{80, 100}, kBlack},      // frame 1 has no upper point: no corrected point
          {{100, 40}, kBlack},      // no upper point but the reference is drawn
          {{102, 122}, kYellow}}},  // current lower: (55,65) − (4,4)
        {"all paths corrected",
         [](MovieScene& s) { s.mode = kAllCorrected; },
         {{{10, 10}, kBlack},
          {{96, 36}, kRed},
          {{90, 110}, kYellow}, // frame 3 (the reference frame) uncorrected
          {{96, 120}, kYellow}, // frame 4: (50,62) − (2,2)
          {{80, 100}, kBlack}}},
        {"all paths as tracked",
         [](MovieScene& s) { s.mode = kAllRaw; },
         {{{80, 100}, kYellow}, {{96, 36}, kRed}, {{100, 124}, kYellow}, {{10, 10}, kBlack}}},
        {"grid without calibration stays off",
         [](MovieScene& s) { s.grid = true; },
         {{{120, 5}, kGrey}, {{110, 150}, kGrey}}},
        {"grid every 10 mm with its scale bar",
         [](MovieScene& s) {
             s.grid = true;
             s.pixelsPerMM = 1; // 10 mm = 10 frame pixels = 20 picture pixels
         },
         {{{120, 5}, kGridGrey},
          {{140, 5}, kGridGrey},
          {{80, 5}, kGridGrey},
          {{130, 5}, kGrey},
          {{5, 100}, kGridGrey},  // a horizontal line 20 below the centre
          {{110, 150}, kGreen}}}, // scale bar from the centre, 10 above the bottom
        {"side points with four slots",
         [](MovieScene& s) { s.slotCount = 4; },
         {{{60, 60}, kYellow}}},
        {"side points only where tracked",
         [](MovieScene& s) { s.slotCount = 2; },
         {{{60, 60}, kGrey}}},
    };
    for (const Case& c : cases) {
        std::vector<CTrackObject> track = Track();
        track[2].m_ptUpperRight = PointI(30, 30);
        const QImage picture = Draw(c.setup, track);
        for (const Expect& e : c.expect)
            EXPECT_EQ(picture.pixelColor(e.at), e.colour)
                << c.name << " at " << e.at.x() << "," << e.at.y();
    }
}

TEST(MovieDraw, AMovieFrameIsScaledPixelForPixel) {
    // A movie frame as the source delivers it: 24-bit, left half red, right half blue.
    QImage frame(100, 80, QImage::Format_BGR888);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            frame.setPixelColor(x, y, x < 50 ? QColor(200, 0, 0) : QColor(0, 0, 200));
    std::vector<CTrackObject> track = Track();
    for (QSize size : {QSize(200, 160), QSize(50, 40), QSize(300, 100)}) {
        MovieScene scene;
        scene.frame = frame;
        scene.track = track;
        scene.currentFrame = 2;
        QImage picture(size, QImage::Format_RGB32);
        QPainter dc(&picture);
        DrawMovieScene(dc, picture.rect(), scene);
        const MovieLayout layout = FrameLayout(picture.rect(), frame.size(), true);
        const QRect shown(layout.offset, layout.size);
        for (int y = shown.top(); y <= shown.bottom(); y += 3) {
            for (int x = shown.left(); x <= shown.right(); x += 3) {
                const QPoint spot(static_cast<int>(52 * layout.scale) + layout.offset.x(),
                                  static_cast<int>(22 * layout.scale) + layout.offset.y());
                if ((QPoint(x, y) - spot).manhattanLength() < 12)
                    continue; // the upper marker
                const QPoint lower(static_cast<int>(55 * layout.scale) + layout.offset.x(),
                                   static_cast<int>(65 * layout.scale) + layout.offset.y());
                if ((QPoint(x, y) - lower).manhattanLength() < 12)
                    continue;
                const bool left = (x - layout.offset.x()) * 100 / layout.size.width() < 50;
                EXPECT_EQ(picture.pixelColor(x, y), left ? QColor(200, 0, 0) : QColor(0, 0, 200))
                    << size.width() << "x" << size.height() << " at " << x << "," << y;
            }
        }
        // Outside the frame stays black; the markers are drawn over the frame.
        if (shown.left() > 0) {
            EXPECT_EQ(picture.pixelColor(0, 0), kBlack);
        }
        EXPECT_EQ(picture.pixelColor(static_cast<int>(52 * layout.scale) + layout.offset.x(),
                                     static_cast<int>(22 * layout.scale) + layout.offset.y()),
                  kRed);
    }
}

TEST(MovieDraw, WithoutAFrameTheTextAsksForTheMovie) {
    std::vector<CTrackObject> track = Track();
    const QImage picture = Draw([](MovieScene& s) { s.frame = QImage(); }, track);
    int text = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            EXPECT_TRUE(c.red() == c.green() && c.green() == c.blue()) << x << "," << y;
            text += c.red() > 100 ? 1 : 0;
        }
    }
    EXPECT_GT(text, 50);
    // No marker is drawn without a frame.
    EXPECT_EQ(picture.pixelColor(104, 44), kBlack);
}

TEST(MovieDraw, FitAndOneToOneLayouts) {
    const MovieLayout fit = FrameLayout(QRect(0, 0, 400, 100), QSize(100, 50), true);
    EXPECT_DOUBLE_EQ(fit.scale, 2.0);
    EXPECT_EQ(fit.offset, QPoint(100, 0));
    const MovieLayout one = FrameLayout(QRect(10, 0, 400, 100), QSize(100, 50), false);
    EXPECT_DOUBLE_EQ(one.scale, 1.0);
    EXPECT_EQ(one.offset, QPoint(160, 25));
    // Calibration: centred on the axis the frame does not fill, 0 where it overfills.
    const MovieLayout cal = CalibrationLayout(QSize(300, 100), QSize(100, 100), 2.0, false);
    EXPECT_EQ(cal.offset, QPoint(50, 0));
    EXPECT_EQ(cal.size, QSize(200, 200));
}

TEST(MovieDraw, UpperReferenceSkipsUnsetPointsAndTakesTheFirstTopmost) {
    struct Case {
        std::vector<PointI> uppers;
        PointI expected;
    };
    const std::vector<Case> cases = {
        {{}, {-1, -1}},
        {{{-1, -1}, {5, -1}, {-1, 3}}, {-1, -1}},
        {{{10, 30}, {-1, -1}, {12, 20}, {14, 20}, {9, 25}}, {12, 20}},
        {{{7, 0}, {8, 0}}, {7, 0}},
    };
    for (const Case& c : cases) {
        std::vector<CTrackObject> track;
        for (PointI p : c.uppers)
            track.push_back(Record(p, {1, 1}));
        EXPECT_EQ(UpperReference(track), c.expected);
    }
}

} // namespace
