// The page drawing over the fixture: a step page checked at known pixels (the fitted
// images inside their boxes, a black rectangle, a red arrow head, a line without head,
// texts, the navigation arrows), the overview with its highlight, the enlarged image, the
// notice of a missing list, and the page centred on paper.
#include "stepview/page_draw.h"
#include "stepview/stepview_data.h"
#include "stepview_fixture.h"

#include <QFile>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace stepview;

namespace {

// Rendered at 1640 × 1400 pixels: one pixel is five page units.
constexpr double kScale = 0.2;
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);

struct StepviewDraw : ::testing::Test {
    QTemporaryDir dir;
    CStepviewData data;
    QImage page;
    void SetUp() override {
        ASSERT_TRUE(svtest::BuildFixture(dir.path()));
        data.SetProgramFolder(dir.path());
    }
    void Render(const QString& argument, const PageView& view = {}) {
        data.SetRequest(argument);
        ASSERT_TRUE(data.StartUp().isEmpty());
        page = RenderPage(data, view, QSize(1640, 1400));
    }
    // The colour at page point (x, y).
    QColor At(double x, double y) const {
        return page.pixelColor(static_cast<int>(x * kScale), static_cast<int>(y * kScale));
    }
    // Pixels of `colour` in the page rectangle, each channel within `tolerance` (the
    // antialiased edges of text are not quite the colour).
    int Count(const QRectF& area, const QColor& colour, int tolerance = 0) const {
        const QRect r(static_cast<int>(area.left() * kScale), static_cast<int>(area.top() * kScale),
                      static_cast<int>(area.width() * kScale),
                      static_cast<int>(area.height() * kScale));
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = page.pixelColor(x, y);
                n += std::abs(c.red() - colour.red()) <= tolerance &&
                     std::abs(c.green() - colour.green()) <= tolerance &&
                     std::abs(c.blue() - colour.blue()) <= tolerance;
            }
        return n;
    }
};

// A paint device of 820 × 700 pixels that draws nothing and keeps, for every shape the
// painter hands over, its extent in device pixels: what the rasteriser would be asked to
// cover.
class ShapeRecorder : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const std::vector<QRectF>& Extents() const { return m_engine.extents; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return 820;
        case PdmHeight:
            return 700;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(AllFeatures) {}
        std::vector<QRectF> extents;
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        Type type() const override { return User; }
        void Keep(const QRectF& logical) {
            // The pen's width reaches beyond the shape.
            const double w = painter()->pen().widthF() / 2;
            extents.push_back(
                painter()->combinedTransform().mapRect(logical.adjusted(-w, -w, w, w)));
        }
        void drawLines(const QLineF* lines, int count) override {
            for (int i = 0; i < count; ++i)
                Keep(QRectF(lines[i].p1(), lines[i].p2()).normalized());
        }
        void drawPath(const QPainterPath& path) override { Keep(path.boundingRect()); }
        void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
            Keep(QPolygonF(QList<QPointF>(points, points + count)).boundingRect());
        }
        void drawRects(const QRectF* rects, int count) override {
            for (int i = 0; i < count; ++i)
                Keep(rects[i]);
        }
        void drawEllipse(const QRectF& r) override { Keep(r); }
        void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { Keep(r); }
        void drawImage(const QRectF& r, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override {
            Keep(r);
        }
    };
    mutable Engine m_engine;
};

TEST_F(StepviewDraw, StepPageAtKnownPixels) {
    Render("0302");
    // red.gif (40 × 40) fitted into the box (1000, 1000, 3000, 2000): 2000 × 2000 centred.
    EXPECT_EQ(At(2500, 2000), svtest::kRedImage);
    EXPECT_EQ(At(1550, 1050), svtest::kRedImage);
    EXPECT_EQ(At(1200, 2000), kWhite); // in the box, beside the fitted image
    EXPECT_EQ(At(3800, 2000), kWhite);
    // wide.gif (80 × 20) in (4500, 1000, 2000, 2000): 2000 × 500 from y = 1750.
    EXPECT_EQ(At(5000, 2000), svtest::kWideLeft);
    EXPECT_EQ(At(6000, 2000), svtest::kWideRight);
    EXPECT_EQ(At(5500, 1300), kWhite);
    EXPECT_EQ(At(5500, 2700), kWhite);
    // missing.gif leaves its box empty (down to the red line at y = 4200).
    EXPECT_EQ(Count(QRectF(4500, 3500, 1000, 600), kWhite), 200 * 120);
    // Black rectangle (1000, 4000)–(3000, 5500), pen 20 units.
    EXPECT_EQ(At(1000, 4700), kBlack);
    EXPECT_EQ(At(3000, 4700), kBlack);
    EXPECT_EQ(At(2000, 4000), kBlack);
    EXPECT_EQ(At(2000, 4700), kWhite);
    // Red arrow (4000, 6000)–(6000, 6000): its head reaches 150 units back, 75 to each side.
    EXPECT_EQ(At(5500, 6000), kRed);
    EXPECT_EQ(At(5920, 6030), kRed); // in the head, outside the 30-unit line
    EXPECT_EQ(At(5900, 5955), kRed);
    EXPECT_EQ(At(5500, 6050), kWhite); // beside the line, before the head
    EXPECT_EQ(At(6100, 6000), kWhite);
    // Red line without head (4500, 4200)–(7000, 4200).
    EXPECT_EQ(At(5500, 4200), kRed);
    EXPECT_EQ(At(6900, 4245), kWhite);
    // "&RRed, with comma" at (1000, 6000) in red; "&FFramed" at (3500, 6500) framed black.
    EXPECT_GT(Count(QRectF(1000, 6000, 2500, 100), kRed, 60), 50);
    EXPECT_EQ(Count(QRectF(1000, 6000, 2500, 100), kBlack, 60), 0);
    EXPECT_EQ(At(3480, 6550), kBlack); // left side of the frame, 20 units out
    EXPECT_GT(Count(QRectF(3500, 6500, 300, 100), kBlack, 60), 50);
    // Step 2 of four: both navigation arrows, black; the title small at (30, 0), 200 high.
    EXPECT_EQ(At(150, 3500), kBlack);
    EXPECT_EQ(At(8050, 3500), kBlack);
    EXPECT_EQ(At(1000, 100), svtest::kTitle2);
    EXPECT_EQ(At(1000, 260), kWhite);
}

TEST_F(StepviewDraw, ArrowsAndTitleFollowTheStep) {
    PageView right;
    right.highlight = kHighlightRight;
    Render("0300", right);
    // Step 0: no previous step, the next arrow highlighted, the title large at (0, 0):
    // 200 × 20 scaled by 5.125.
    EXPECT_EQ(At(150, 3500), kWhite);
    EXPECT_EQ(At(8050, 3500), kRed);
    EXPECT_EQ(At(1000, 80), svtest::kTitle2);
    EXPECT_EQ(At(30, 5), svtest::kTitle2);
    EXPECT_EQ(At(1000, 130), kWhite);

    PageView left;
    left.highlight = kHighlightLeft;
    Render("0303", left);
    EXPECT_EQ(At(150, 3500), kRed);
    EXPECT_EQ(At(8050, 3500), kWhite);
}

TEST_F(StepviewDraw, OverviewWithHighlight) {
    PageView view;
    view.highlight = 2;
    Render("", view);
    // Title images of categories 1 and 2 at (500, 1500 + 650 (n − 1)), 5.125 × 200 × 20.
    EXPECT_EQ(At(1000, 1550), svtest::kTitle1);
    EXPECT_EQ(At(1500, 1590), svtest::kTitle1);
    EXPECT_EQ(At(1000, 2200), svtest::kTitle2);
    // t03.gif is missing: row 3 has its square only.
    EXPECT_EQ(At(1000, 2850), kWhite);
    // Squares at (200, 1690 + 650 (n − 1)), red for the highlighted category.
    EXPECT_EQ(At(300, 1790), kBlack);
    EXPECT_EQ(At(300, 2440), kRed);
    EXPECT_EQ(At(300, 3090), kBlack);
    EXPECT_EQ(At(300, 3740), kWhite); // no fourth row
    // No navigation arrows on the overview; its step's framed text at (3000, 300).
    EXPECT_EQ(At(8050, 3500), kWhite);
    EXPECT_EQ(At(2980, 350), kBlack);
}

TEST_F(StepviewDraw, EnlargedImageAlone) {
    PageView view;
    view.enlarged = "wide.gif";
    Render("0302", view);
    // 80 × 20 scaled by min(7000 / 20, 8200 / 80) = 102.5: 8200 × 2050, centred.
    EXPECT_EQ(At(100, 3500), svtest::kWideLeft);
    EXPECT_EQ(At(4000, 3500), svtest::kWideLeft);
    EXPECT_EQ(At(4200, 3500), svtest::kWideRight);
    EXPECT_EQ(At(4100, 2400), kWhite);
    EXPECT_EQ(At(4100, 4600), kWhite);
    // Nothing else: no title, no drawing of the step, no arrows.
    EXPECT_EQ(At(1000, 100), kWhite);
    EXPECT_EQ(At(1000, 4700), kWhite);
    EXPECT_EQ(At(5500, 6000), kWhite);
    EXPECT_EQ(At(8140, 3500), svtest::kWideRight); // the image, not an arrow
}

TEST_F(StepviewDraw, HitTestsUseThePageLayout) {
    Render("0302");
    EXPECT_EQ(ImageAt(data, {2000, 2000}), "red.gif");
    EXPECT_EQ(ImageAt(data, {1100, 1100}), "red.gif"); // the box, not the fitted image
    EXPECT_EQ(ImageAt(data, {5000, 4000}), "missing.gif");
    EXPECT_EQ(ImageAt(data, {900, 2000}), "");
    EXPECT_EQ(ArrowAt(data, {199, 3000}), kHighlightLeft);
    EXPECT_EQ(ArrowAt(data, {200, 3000}), kHighlightNone);
    EXPECT_EQ(ArrowAt(data, {8001, 100}), kHighlightRight);
    data.SelectStep(0);
    EXPECT_EQ(ArrowAt(data, {100, 3000}), kHighlightNone);
    data.SelectCategory(0);
    struct Row {
        double y;
        int n;
    };
    for (const Row& r :
         {Row{1459, -1}, Row{1460, 1}, Row{2109, 1}, Row{2110, 2}, Row{2800, 3}, Row{3410, -1}})
        EXPECT_EQ(OverviewRowAt(data, r.y), r.n) << r.y;
}

TEST_F(StepviewDraw, MissingCategoryListShowsTheNoticeOnly) {
    ASSERT_TRUE(QFile::remove(dir.filePath("Stepview.csv")));
    data.SetRequest("0302");
    ASSERT_EQ(data.StartUp().size(), 1);
    page = RenderPage(data, {}, QSize(1640, 1400));
    EXPECT_GT(Count(QRectF(200, 200, 4000, 400), kBlack, 60), 100);
    EXPECT_EQ(Count(QRectF(0, 1000, 8200, 6000), kWhite), 1640 * 1200);
}

// Red lines that run far beyond the page: what shows is drawn as before, and the part
// outside the picture never reaches the rasteriser (which spent milliseconds on each).
struct StepviewLongLines : StepviewDraw {
    void SetUp() override {
        StepviewDraw::SetUp();
        // cat1's two steps: lines from the page to the file's farthest coordinates, and
        // lines wholly off the page. Tenths of page units.
        QStringList far, off;
        for (int i = 0; i < 20; ++i) {
            far << "100,100,99999,99999"    // diagonal from (1000, 1000)
                << "-10,500,99999,500"      // plain line from (100, 5000) to the right
                << "99999,99999,400,300"    // arrow from afar, its head at (4000, 3000)
                << "-500,-99999,500,99999"; // plain vertical line through x = 5000
            off << "90000,90000,99999,99999"
                << "-99999,-99999,-90000,-99999";
        }
        ASSERT_TRUE(svtest::WriteList(dir.filePath("amrel_img/cat1/index.csv"),
                                      {"far,$" + far.join(',') + '@', "off,$" + off.join(',')}));
    }
};

TEST_F(StepviewLongLines, VisiblePartsDrawnAsBefore) {
    Render("0100");
    EXPECT_EQ(At(1000, 1000), kRed);
    EXPECT_EQ(At(3000, 3000), kRed);
    EXPECT_EQ(At(6900, 6900), kRed);
    EXPECT_EQ(At(3000, 3150), kWhite);
    EXPECT_EQ(At(900, 900), kWhite); // before the start of the diagonal
    EXPECT_EQ(At(2000, 5000), kRed);
    EXPECT_EQ(At(8150, 5000), kRed);
    EXPECT_EQ(At(50, 5000), kWhite); // before the start of the plain line
    EXPECT_EQ(At(5000, 100), kRed);
    EXPECT_EQ(At(5000, 6900), kRed);
    // The head at (4000, 3000): 120 units back along the line, 40 to the side, outside the
    // 30-unit line but inside the head.
    const double ux = 995990.0 / std::hypot(995990.0, 996990.0);
    const double uy = 996990.0 / std::hypot(995990.0, 996990.0);
    EXPECT_EQ(At(4000 + 120 * ux - 40 * uy, 3000 + 120 * uy + 40 * ux), kRed);
    EXPECT_EQ(At(4000 + 120 * ux - 100 * uy, 3000 + 120 * uy + 100 * ux), kWhite);
    EXPECT_EQ(At(3900, 2900), kWhite); // beyond the tip

    // Nothing of the step wholly off the page shows.
    Render("0101");
    EXPECT_EQ(Count(QRectF(250, 300, 7700, 6700), kWhite), 1540 * 1340);
}

TEST_F(StepviewLongLines, OnlyThePictureReachesTheRasteriser) {
    const QRectF picture(0, 0, 820, 700);
    for (const QString argument : {"0100", "0101"}) {
        data.SetRequest(argument);
        ASSERT_TRUE(data.StartUp().isEmpty());
        ShapeRecorder device;
        QPainter painter(&device);
        painter.setTransform(ScreenTransform(picture));
        DrawStepviewPage(painter, data, {});
        painter.end();
        ASSERT_FALSE(device.Extents().empty()) << argument.toStdString();
        // Each shape within a few pixels of the picture, the off-page step none but the
        // title and the navigation arrow.
        for (const QRectF& extent : device.Extents())
            EXPECT_TRUE(picture.adjusted(-20, -20, 20, 20).contains(extent))
                << argument.toStdString() << ": " << extent.x() << "," << extent.y() << " "
                << extent.width() << "x" << extent.height();
        if (argument == "0101") {
            EXPECT_LE(device.Extents().size(), 3u);
        }
    }
}

// Rows of the image in `area` holding text red: the height of the red text's ink.
int RedInkHeight(const QImage& image, const QRect& area) {
    int top = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 110 && c.blue() < 110) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? 0 : bottom - top + 1;
}

TEST_F(StepviewDraw, StepTextKeepsAReadableSizeInASmallWindow) {
    Render("0302");
    // "&RRed, with comma" at (1000, 6000). Ten units a pixel, where the page's own size
    // would give 10-pixel text.
    const QImage small = RenderPage(data, {}, QSize(820, 700));
    const int smallInk = RedInkHeight(small, QRect(95, 590, 400, 100));
    EXPECT_GE(smallInk, 0.9 * kMinStepTextPixels);
    // Four times as large a page: the text grows with it.
    const QImage large = RenderPage(data, {}, QSize(3280, 2800));
    EXPECT_GT(RedInkHeight(large, QRect(390, 2380, 1200, 280)), 1.5 * smallInk);
}

TEST_F(StepviewDraw, PaperCentresThePageHorizontally) {
    Render("0302");
    // A wide page: scale min(700 / 7000, 2000 / 8200) = 0.1, the page 820 wide from x = 590.
    QImage paper(2000, 700, QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter p(&paper);
    p.setTransform(PrintTransform(QRectF(0, 0, 2000, 700)));
    DrawStepviewPage(p, data, {});
    p.end();
    EXPECT_EQ(paper.pixelColor(590 + 250, 200), svtest::kRedImage);
    EXPECT_EQ(paper.pixelColor(250, 200), kWhite);
    EXPECT_EQ(PrintTransform(QRectF(0, 0, 2000, 700)).map(QPointF(0, 0)), QPointF(590, 0));
    EXPECT_EQ(ScreenTransform(QRectF(0, 0, 2000, 700)).map(QPointF(0, 0)), QPointF(0, 0));
}

} // namespace
