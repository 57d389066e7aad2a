/*
 * Paints one page in layers and answers pointer questions against the same geometry.
 * DrawStepviewPage chooses the layers: the overview rows or a step's title, then either the
 * enlarged picture or the step's description, then the arrows. The drawing keeps no state of its
 * own: the data object tells which category and step are current, PageView adds the highlight and
 * the enlarged file, and the painter's transform must be set beforehand, as RenderPage does. The
 * hit tests and HighlightArea depend on coordinates that the drawing helpers use too, so a shape
 * moved in one place must be moved in the other.
 */
#include "stepview/page_draw.h"

#include "stepview/stepview_data.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace stepview {

namespace {

constexpr double kTitleScaleMax = 5.125;
constexpr int kOverviewTitleX = 500;
constexpr int kOverviewTitleY = 1500;
constexpr int kOverviewRowStep = 650;
constexpr int kOverviewSquareX = 200;
constexpr int kOverviewSquareY = 1690;
constexpr int kOverviewSquareSize = 200;
// Where the pointer band of row 1 starts, 40 units above its title. Bands are one row step high,
// so neighbouring rows touch without a gap.
constexpr int kOverviewBandTop = 1460;
// These two match the inner sides of the triangles in DrawArrows; ArrowAt takes the strips outside
// them.
constexpr int kArrowLeftEdge = 200;
constexpr int kArrowRightEdge = 8000;
constexpr double kArrowHeadLength = 150;
constexpr double kArrowHeadAngle = 150; // degrees either side of the line's direction
constexpr int kFrameMargin = 20;

const QColor kRed(255, 0, 0);

// Fits the image to the page height, but never beyond 5.125 units per pixel: a height of 1400
// gives 7000 ÷ 1400 = 5, while 700 would give 10 and is held at 5.125. Callers rule out a null
// image first, as its height would be the divisor.
double TitleScale(const QImage& image) {
    return std::min(static_cast<double>(kPageHeight) / image.height(), kTitleScaleMax);
}

QPen LinePen(const QColor& colour, int width) {
    // Width 0 is the thinnest line the device draws, as for a zero-width pen.
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The text font: the scale × 740 ÷ 100 tenths of a point, a page unit counting as one
// pixel of a 96-dpi screen (74 pt at scale 100 is 99 units high), and at least `minUnits`.
QFont TextFont(int scale, double minUnits = 0) {
    QFont font(QString::fromUtf8(kStepFontFamily));
    const int tenths = scale * 740 / 100;
    // `minUnits` wins when the page is shown small: at 0.1 pixels per unit DrawDescription asks
    // for 15 ÷ 0.1 = 150 units, so text of scale 100 grows from 99 to 150.
    const double units = std::max(tenths * 96.0 / 720.0, minUnits);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(units))));
    // Without hinting, glyph widths follow the scale evenly, so text measured in page units still
    // fits its frame on any device.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void DrawNotice(QPainter& dc, const QString& notice) {
    dc.setPen(Qt::black);
    dc.setFont(TextFont(100));
    dc.drawText(QRectF(200, 200, kPageWidth - 400, kPageHeight - 400),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, notice);
}

void DrawOverview(QPainter& dc, const CStepviewData& data, int highlight) {
    for (int n = 1; n < data.CategoryCount(); ++n) {
        const int row = kOverviewRowStep * (n - 1);
        const QImage title = data.TitleImage(n);
        if (!title.isNull()) {
            const double s = TitleScale(title);
            dc.drawImage(QRectF(kOverviewTitleX, kOverviewTitleY + row, title.width() * s,
                                title.height() * s),
                         title);
        }
        // Outside the null check, so a category without a title picture still gets its square.
        dc.fillRect(QRectF(kOverviewSquareX, kOverviewSquareY + row, kOverviewSquareSize,
                           kOverviewSquareSize),
                    n == highlight ? kRed : QColor(Qt::black));
    }
}

void DrawTitle(QPainter& dc, const CStepviewData& data) {
    const QImage title = data.TitleImage(data.CurrentCategory());
    if (title.isNull())
        return;
    // Step 0 shows the title from the page corner at full scale; later steps shrink it to a strip
    // 200 units high, so 400 × 100 pixels become 800 × 200 units.
    if (data.CurrentStep() == 0) {
        const double s = TitleScale(title);
        dc.drawImage(QRectF(0, 0, title.width() * s, title.height() * s), title);
    } else {
        const double h = 200;
        dc.drawImage(QRectF(30, 0, title.width() * h / title.height(), h), title);
    }
}

void DrawEnlarged(QPainter& dc, const CStepviewData& data, const QString& file) {
    const QImage image = data.StepImage(file);
    if (image.isNull())
        return;
    // The smaller ratio keeps both sides on the page: 1640 × 700 pixels give min(10, 5) = 5, so
    // 8200 × 3500 units, starting at y = 1750.
    const double s = std::min(static_cast<double>(kPageHeight) / image.height(),
                              static_cast<double>(kPageWidth) / image.width());
    const double w = image.width() * s;
    const double h = image.height() * s;
    dc.drawImage(QRectF((kPageWidth - w) / 2, (kPageHeight - h) / 2, w, h), image);
}

// The triangle has its tip at the line's end and its other corners 150 units away, turned 150
// degrees either way. For a line pointing right to (1000, 500) they lie near (870, 425) and (870,
// 575). A line of no length counts as pointing right, since atan2(0, 0) is 0.
QPolygonF ArrowHead(const StepLine& line) {
    const double direction = std::atan2(line.y2 - line.y1, line.x2 - line.x1);
    const double open = kArrowHeadAngle * std::numbers::pi / 180.0;
    const QPointF tip(line.x2, line.y2);
    auto corner = [&](double angle) {
        return tip +
               QPointF(kArrowHeadLength * std::cos(angle), kArrowHeadLength * std::sin(angle));
    };
    return QPolygonF({tip, corner(direction + open), corner(direction - open)});
}

// The part of the page the painter reaches: its device (and its clip, when one is set) in
// page units. None when the device tells no size, and then nothing is left out.
std::optional<QRectF> VisiblePageArea(const QPainter& dc) {
    const QPaintDevice* device = dc.device();
    if (device == nullptr || device->width() <= 0 || device->height() <= 0)
        return std::nullopt;
    bool invertible = false;
    // Inverting the whole transform turns device pixels back into page units. A transform that
    // cannot be inverted gives no area, and the caller then draws uncut.
    const QTransform toPage = dc.combinedTransform().inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    QRectF area = toPage.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (dc.hasClipping())
        area = area.intersected(dc.clipBoundingRect());
    return area;
}

// `line` cut to `area` (Liang–Barsky); false when no part of it lies inside.
bool ClipLine(QLineF& line, const QRectF& area) {
    const double dx = line.dx();
    const double dy = line.dy();
    double t0 = 0;
    double t1 = 1;
    // One entry for each edge: left, right, top, bottom. `p` is how fast the line moves outward
    // across the edge, `q` how far inside its start lies. From (0, 0) to (100, 0) with x limited
    // to 20 … 60, the left edge gives -20 ÷ -100 = 0.2 and the right edge 60 ÷ 100 = 0.6, so the
    // part from x = 20 to 60 remains.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {line.x1() - area.left(), area.right() - line.x1(), line.y1() - area.top(),
                         area.bottom() - line.y1()};
    for (int k = 0; k < 4; ++k) {
        // Parallel to this edge: the line is wholly on one side of it, and dividing by `p` must be
        // avoided.
        if (p[k] == 0) {
            if (q[k] < 0)
                return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        // The line would leave the area before entering it, so it misses the area.
        if (t0 > t1)
            return false;
    }
    // Both parameters count from the original start, which setP1 is about to overwrite.
    const QPointF start = line.p1();
    if (t0 > 0)
        line.setP1(start + QPointF(dx, dy) * t0);
    if (t1 < 1)
        line.setP2(start + QPointF(dx, dy) * t1);
    return true;
}

// The red arrows and plain lines. A wide line with round caps is drawn as a line with flat
// caps and a dot at each end: the same picture, but the rasteriser's cost of a round-capped
// wide line grows with the area of its bounding box, so one long diagonal took milliseconds.
// Lines are cut to the part of the page the painter reaches, and arrows wholly outside it
// are left out, so lines running far off the page cost no more than visible ones.
void DrawRedLines(QPainter& dc, const std::vector<StepLine>& lines, int width) {
    QPen linePen = LinePen(kRed, width);
    linePen.setCapStyle(Qt::FlatCap);
    const QPen headPen = LinePen(kRed, width);
    const double capRadius = width / 2.0;
    const std::optional<QRectF> visible = VisiblePageArea(dc);
    // Room beyond the visible area for the line's width and its antialiased edge.
    const double margin = width + 50;
    const QRectF reach =
        visible ? visible->adjusted(-margin, -margin, margin, margin) : QRectF();
    for (const StepLine& a : lines) {
        QLineF line(a.x1, a.y1, a.x2, a.y2);
        bool startKept = true;
        bool endKept = true;
        if (visible) {
            const QLineF whole = line;
            if (ClipLine(line, reach)) {
                // An end that was cut gets no dot, or a round blob would be drawn for a point
                // outside the reach.
                startKept = line.p1() == whole.p1();
                endKept = line.p2() == whole.p2();
            } else {
                startKept = endKept = false;
                line = QLineF();
            }
        }
        // A line of no length, or one outside the reach, has no stroke to draw. In the first case
        // the dots below still mark the point.
        if (!line.isNull()) {
            dc.setPen(linePen);
            dc.drawLine(line);
        }
        if (capRadius > 0 && (startKept || endKept)) {
            dc.setPen(Qt::NoPen);
            dc.setBrush(kRed);
            if (startKept)
                dc.drawEllipse(QPointF(a.x1, a.y1), capRadius, capRadius);
            if (endKept)
                dc.drawEllipse(QPointF(a.x2, a.y2), capRadius, capRadius);
        }
        if (!a.plain) {
            // Tested apart from the line, because the head spreads to the sides and has its own
            // extent.
            const QPolygonF head = ArrowHead(a);
            if (!visible || head.boundingRect().intersects(reach)) {
                dc.setPen(headPen);
                dc.setBrush(kRed);
                dc.drawPolygon(head);
            }
        }
        dc.setBrush(Qt::NoBrush);
    }
}

void DrawDescription(QPainter& dc, const CStepviewData& data) {
    const CStepDescription& d = data.Description();
    const int scale = d.scale;

    // The order sets what covers what: images lie at the bottom, then black rectangles, red lines
    // and texts. Within the images a later one covers an earlier one, which ImageAt relies on.
    for (const StepImage& box : d.images) {
        const QImage image = data.StepImage(box.file);
        const QRectF target = FitImage(image.size(), QRectF(box.x, box.y, box.w, box.h));
        if (!image.isNull() && !target.isEmpty())
            dc.drawImage(target, image);
    }

    // Without a brush the rectangles are outlines only, and the images show through.
    dc.setBrush(Qt::NoBrush);
    dc.setPen(LinePen(Qt::black, scale * 20 / 100));
    for (const StepLine& r : d.blacks)
        dc.drawRect(QRectF(QPointF(r.x1, r.y1), QPointF(r.x2, r.y2)).normalized());

    DrawRedLines(dc, d.reds, scale * 30 / 100);

    // Device pixels per page unit, for the least readable text size.
    const double pixels = std::sqrt(std::abs(dc.combinedTransform().determinant()));
    const QFont font = TextFont(scale, pixels > 0 ? kMinStepTextPixels / pixels : 0);
    const QFontMetricsF metrics(font);
    dc.setFont(font);
    // At least 1, because integer division gives 0 for small scales (5 × 16 ÷ 100) and a
    // zero-width pen would ignore the page scale.
    const QPen framePen = LinePen(Qt::black, std::max(1, scale * 16 / 100));
    const QPen thinPen = LinePen(Qt::black, std::max(1, scale * 10 / 100));
    for (const StepText& t : d.texts) {
        if (t.frame != TextFrame::None) {
            const QRectF box =
                QRectF(t.x, t.y, metrics.horizontalAdvance(t.text), metrics.height())
                    .adjusted(-kFrameMargin, -kFrameMargin, kFrameMargin, kFrameMargin);
            dc.setPen(t.frame == TextFrame::Thin ? thinPen : framePen);
            // The white fill hides whatever the earlier layers put under a framed text, so the box
            // must be drawn before its text.
            dc.setBrush(Qt::white);
            dc.drawRect(box);
        }
        dc.setPen(t.red ? kRed : QColor(Qt::black));
        // drawText expects the baseline, while t.y is the top of the text; the ascent bridges the
        // two.
        dc.drawText(QPointF(t.x, t.y + metrics.ascent()), t.text);
    }
    dc.setBrush(Qt::NoBrush);
}

// The highlight is an arrow value here, not a category number, so this must not run on the
// overview, where 1 means category 1. An arrow without a step to lead to is left out.
void DrawArrows(QPainter& dc, const CStepviewData& data, int highlight) {
    dc.setPen(Qt::NoPen);
    if (data.HasPreviousStep()) {
        dc.setBrush(highlight == kHighlightLeft ? kRed : QColor(Qt::black));
        dc.drawPolygon(QPolygonF({QPointF(50, 3500), QPointF(200, 3350), QPointF(200, 3650)}));
    }
    if (data.HasNextStep()) {
        dc.setBrush(highlight == kHighlightRight ? kRed : QColor(Qt::black));
        dc.drawPolygon(QPolygonF({QPointF(8150, 3500), QPointF(8000, 3350), QPointF(8000, 3650)}));
    }
    dc.setBrush(Qt::NoBrush);
}

// The smaller ratio lets the whole page fit: an area 820 wide and 1400 high gives min(0.2, 0.1) =
// 0.1.
double PageScale(const QRectF& area) {
    return std::min(area.height() / kPageHeight, area.width() / kPageWidth);
}

} // namespace

void InstallStepviewFont() {
    // Registers fallbacks, in order of preference, for the family name that TextFont requests;
    // both must use the same constant.
    QFont::insertSubstitutions(QString::fromUtf8(kStepFontFamily),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
}

QTransform ScreenTransform(const QRectF& area) {
    const double s = PageScale(area);
    QTransform t;
    t.translate(area.left(), area.top());
    t.scale(s, s);
    return t;
}

QTransform PrintTransform(const QRectF& page) {
    const double s = PageScale(page);
    QTransform t;
    // The offset is in device units because translate comes before scale. A page area of 8200 ×
    // 3500 has scale 0.5, so the drawing is 4100 wide and starts 2050 from the left.
    t.translate(page.left() + (page.width() - kPageWidth * s) / 2, page.top());
    t.scale(s, s);
    return t;
}

void DrawStepviewPage(QPainter& dc, const CStepviewData& data, const PageView& view) {
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing, true);
    dc.setRenderHint(QPainter::TextAntialiasing, true);
    dc.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // With no categories there is no current step to draw. This early return needs its own restore
    // to balance the save above.
    if (data.CategoryCount() == 0) {
        if (!data.Notice().isEmpty())
            DrawNotice(dc, data.Notice());
        dc.restore();
        return;
    }
    const bool enlarged = !view.enlarged.isEmpty();
    if (data.IsOverview())
        DrawOverview(dc, data, view.highlight);
    else if (!enlarged)
        DrawTitle(dc, data);
    // The enlarged picture replaces the description. On a step page the title and arrows go too,
    // while on the overview the rows stay beneath it.
    if (enlarged)
        DrawEnlarged(dc, data, view.enlarged);
    else
        DrawDescription(dc, data);
    if (!data.IsOverview() && !enlarged)
        DrawArrows(dc, data, view.highlight);
    dc.restore();
}

QImage RenderPage(const CStepviewData& data, const PageView& view, const QSize& size) {
    // The product is taken in 64 bits, since two large int sides could overflow before the
    // comparison. 8192 × 8192 is exactly the limit and still allowed.
    if (size.isEmpty() || qint64(size.width()) * size.height() > kMaxPicturePixels)
        return {};
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setTransform(ScreenTransform(QRectF(QPointF(0, 0), QSizeF(size))));
    DrawStepviewPage(painter, data, view);
    // The painter must let go of the image before it is returned.
    painter.end();
    return image;
}

QRectF FitImage(const QSizeF& image, const QRectF& box) {
    if (image.isEmpty() || box.isEmpty())
        return {};
    // An image of 400 × 200 in a box of 1000 × 1000 gets min(2.5, 5) = 2.5, so it takes 1000 × 500
    // and sits 250 below the top.
    const double s = std::min(box.width() / image.width(), box.height() / image.height());
    const QSizeF size = image * s;
    return QRectF(box.left() + (box.width() - size.width()) / 2,
                  box.top() + (box.height() - size.height()) / 2, size.width(), size.height());
}

int OverviewRowAt(const CStepviewData& data, double y) {
    if (y < kOverviewBandTop)
        return -1;
    // For y = 2110 this is floor(650 ÷ 650) + 1 = 2. Category 0 has no row, and rows past the last
    // category give -1.
    const int n = static_cast<int>(std::floor((y - kOverviewBandTop) / kOverviewRowStep)) + 1;
    return n >= 1 && n < data.CategoryCount() ? n : -1;
}

int ArrowAt(const CStepviewData& data, const QPointF& point) {
    if (point.x() < kArrowLeftEdge && data.HasPreviousStep())
        return kHighlightLeft;
    if (point.x() > kArrowRightEdge && data.HasNextStep())
        return kHighlightRight;
    return kHighlightNone;
}

QString ImageAt(const CStepviewData& data, const QPointF& point) {
    const std::vector<StepImage>& images = data.Description().images;
    // Searched backwards, as the last image drawn lies on top. The whole box counts, including the
    // blank margins FitImage leaves around the picture.
    for (auto it = images.rbegin(); it != images.rend(); ++it) {
        const QRectF box(it->x, it->y, it->w, it->h);
        if (box.normalized().contains(point))
            return it->file;
    }
    return {};
}

QRectF HighlightArea(const CStepviewData& data, int highlight) {
    if (highlight < 0)
        return {};
    // A little room for antialiased edges.
    const double m = 20;
    // The same number means a category on the overview and an arrow on a step page. Category 2
    // gives the square at y = 1690 + 650 = 2340, widened by 20 on each side.
    if (data.IsOverview()) {
        const int row = kOverviewRowStep * (highlight - 1);
        return QRectF(kOverviewSquareX, kOverviewSquareY + row, kOverviewSquareSize,
                      kOverviewSquareSize)
            .adjusted(-m, -m, m, m);
    }
    if (highlight == kHighlightLeft)
        return QRectF(50, 3350, 150, 300).adjusted(-m, -m, m, m);
    return QRectF(8000, 3350, 150, 300).adjusted(-m, -m, m, m);
}

} // namespace stepview
