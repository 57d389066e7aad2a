#pragma once
// The movie view's picture: the current frame with the tracked markers over it, the paths
// up to the current frame or of all frames, the millimetre grid with its 10 mm scale bar,
// and in calibration the zoomed frame with the measured line. One routine draws the
// window, the off-screen image of playback and the snapshot command's picture; mouse
// handling maps positions back through the same layout functions.

#include "common/track_object.h"
#include "kvt/video/frame_viewport.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <span>

class QPainter;
struct FrameImage;

namespace movieview {

// View modes.
inline constexpr int kStandBy = -1;
inline constexpr int kPlaying = 0;
inline constexpr int kPaused = 1;
inline constexpr int kAllCorrected = 4;
inline constexpr int kAllRaw = 5;
inline constexpr int kCalibration = 6;

// Path displays: the frame image and no path; no image and the path up to the current
// frame as tracked; no image and that path with head movement removed.
inline constexpr int kPathNone = 0;
inline constexpr int kPathRaw = 1;
inline constexpr int kPathCorrected = 2;

// Colours (red + 256 × green + 65536 × blue).
inline constexpr uint32_t kUpperColour = 0x0000FF;     // current upper-jaw marker
inline constexpr uint32_t kLowerColour = 0x00FFFF;     // current lower-jaw and side markers
inline constexpr uint32_t kUpperPathColour = 0x000096; // upper-jaw path and reference point
inline constexpr uint32_t kLowerPathColour = 0x009696; // lower-jaw path
inline constexpr uint32_t kGridColour = 0xC8C8C8;
inline constexpr uint32_t kScaleColour = 0x00FF00;
inline constexpr int kSpotSize = 2;

} // namespace movieview

// Everything the picture depends on. The track records are read, never kept.
struct MovieScene {
    QImage frame{};    // the current frame, top-down; null when there is none
    QSize frameSize{}; // size of the movie's frames; the frame's own size when empty
    std::span<const CTrackObject> track{};
    int currentFrame = 0;
    int mode = movieview::kStandBy;
    int pathDisplay = movieview::kPathNone;
    bool grid = false;
    bool fit = true;          // scale the frame to the picture area; false: 1:1
    double pixelsPerMM = 0;   // 0: no calibration, no grid
    PointI reference{-1, -1}; // upper-jaw reference point (UpperReference)
    int slotCount = 2;        // the configured slot count; 4 draws the side points as well
    bool chaseHorz = false;   // the document tracks the side points of the upper jaw
    int pointUsed = 1;        // lower-jaw markers of the document
    int direction = 0;        // plane, for the text shown without a frame
    QFont font{};             // the scale label's font

    // Calibration mode: zoom (ignored with calibFit), scroll position of the client area
    // and the two points in frame pixels.
    double zoom = 1.5;
    bool calibFit = true;
    QPoint scroll{};
    PointI calib1{-1, -1};
    PointI calib2{-1, -1};

    QSize FrameSize() const { return frameSize.isEmpty() ? frame.size() : frameSize; }
};

// Where the frame lies: frame pixel p is drawn at p × scale + offset.
struct MovieLayout {
    double scale = 1;
    QPoint offset;
    QSize size; // the scaled frame

    // The frame of `frameSize` placed so, seen from a screen whose origin lies at `scroll`.
    FrameViewport Viewport(QSize frameSize, QPoint scroll = {}) const {
        return {frameSize, scale, offset - scroll};
    }
};

// Outside calibration: fitted (min of the two ratios) or 1:1, centred in `picture`.
MovieLayout FrameLayout(const QRect& picture, QSize frameSize, bool fit);
// Calibration: the zoom (the fit scale with `fit`) and the centring offset within `client`
// when the zoomed frame is smaller along an axis (0 on an axis it overfills). The frame is
// drawn at offset − scroll; a client point p lies on frame pixel (p + scroll − offset) / zoom.
MovieLayout CalibrationLayout(const QSize& client, QSize frameSize, double zoom, bool fit);
// The fit scale of the calibration zoom list's first entry; 0 without a frame size.
double FitZoom(const QSize& client, QSize frameSize);

// The m_ptUpper with the smallest y over all records, records with x or y = -1 skipped,
// the first on ties; (-1, -1) when no record has one.
PointI UpperReference(std::span<const CTrackObject> track);

// Draws the scene into `picture` (the window's picture area, an off-screen image's whole
// rectangle or, in calibration mode, the client area). The picture is filled black first;
// grid positions are relative to `picture`.
void DrawMovieScene(QPainter& dc, const QRect& picture, const MovieScene& scene);

// A frame image of the movie source (bottom-up rows) as a top-down QImage that owns its
// pixels; null for an invalid image.
QImage ImageFromFrame(const FrameImage& frame);

// The picture of `scene` in a new image of `size` (at least 1 × 1): what playback hands to
// the window for each frame.
QImage RenderMoviePicture(const MovieScene& scene, const QSize& size);
