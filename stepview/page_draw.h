#pragma once
// The one drawing routine of the viewer's page, in the page's own units (8200 × 7000),
// for the window, the print preview, the paper and the snapshot image, with the
// transforms that map the page onto each and the hit tests the window's mouse uses.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

class QPainter;

namespace stepview {

class CStepviewData;

inline constexpr int kPageWidth = 8200;
inline constexpr int kPageHeight = 7000;

// Highlight values of a step page (on the overview the highlight is a category number).
inline constexpr int kHighlightNone = -1;
inline constexpr int kHighlightLeft = 0;
inline constexpr int kHighlightRight = 1;

// The family the step texts ask for; InstallStepviewFont maps it to the installed
// Japanese proportional gothic font.
inline constexpr const char* kStepFontFamily = "ＭＳＰ ゴシック";
void InstallStepviewFont();

// The step texts grow with the page but are never drawn smaller than this many device
// pixels high, so that they stay readable in a small window.
inline constexpr double kMinStepTextPixels = 15;

// What the window adds to the data: the enlarged image and the highlight.
struct PageView {
    QString enlarged;               // file name of the image shown alone, empty for the page
    int highlight = kHighlightNone; // overview: category under the pointer; step page: arrow
};

// Screen and image: the same scale on both axes, s = min(h ÷ 7000, w ÷ 8200), from the
// top-left corner of `area`.
QTransform ScreenTransform(const QRectF& area);
// Paper: the same scale, the page centred horizontally in `page`.
QTransform PrintTransform(const QRectF& page);

// Draws the page selected by `data` and `view` in page units through the painter's
// current transform. Draws nothing but the notice when there are no categories.
void DrawStepviewPage(QPainter& dc, const CStepviewData& data, const PageView& view);

// The largest picture of a page, in pixels (width × height): 64 megapixels, 256 MB.
inline constexpr qint64 kMaxPicturePixels = qint64(64) * 1024 * 1024;

// The page drawn into a white image of `size`, mapped as on the screen. A null image when
// `size` is empty or holds more than kMaxPicturePixels.
QImage RenderPage(const CStepviewData& data, const PageView& view, const QSize& size);

// The rectangle an image of `image` size takes fitted into `box`, proportions kept,
// centred; empty when either is empty.
QRectF FitImage(const QSizeF& image, const QRectF& box);

// The overview row under page height `y`: category n (1 … count − 1) for
// 1460 + 650 (n − 1) ≤ y < 2110 + 650 (n − 1), else -1.
int OverviewRowAt(const CStepviewData& data, double y);
// The arrow of a step page under `point`: left of x = 200 when a previous step exists,
// right of x = 8000 when a next step exists; else kHighlightNone.
int ArrowAt(const CStepviewData& data, const QPointF& point);
// The image of the current step whose box holds `point` (the last one drawn when boxes
// overlap), empty when none.
QString ImageAt(const CStepviewData& data, const QPointF& point);
// The part of the page that changes with `highlight` (an overview square or an arrow).
QRectF HighlightArea(const CStepviewData& data, int highlight);

} // namespace stepview
