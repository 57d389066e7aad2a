#pragma once
// Drawing of the tracking screen's picture and of the marker setting dialog's frame, each a
// plain routine on a QPainter so that the window and tests draw the same picture.

#include "common/geometry.h"
#include "kvt/document/track_point.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

// Slot colour of the tracking screen (0x00BBGGRR).
uint32_t HisSlotColour(int slot, bool chaseHorz);
// A marker sample as a top-down image; null when the slot has none.
QImage SampleImage(const tagTrackPoint& sample);

// The tracking screen's picture.
struct HisPictureScene {
    QImage frame;     // top-down; null when no frame is shown
    double zoom = 1;  // screen pixels per frame pixel
    QPoint offset;    // the frame's top-left inside the picture area
    bool chaseHorz = false;
    std::vector<PointI> positions; // every slot's ptPos
    std::vector<QString> labels;
    std::vector<QImage> samples;
    // While a run is active: the run's spot colours and last search windows per slot,
    // drawn instead of the labelled marks.
    bool runMarks = false;
    std::vector<uint32_t> runSpots;
    std::vector<RectI> runWindows;
};
void DrawHisPicture(QPainter& dc, const QRect& area, const HisPictureScene& scene);

// The marker setting dialog's frame with the rectangles drawn so far.
struct MarkerPreviewScene {
    QImage frame;   // top-down
    double zoom = 1;
    QPoint origin;  // client position of frame pixel (0, 0)
    bool samplePurpose = true; // samples (circles and sample images) rather than ranges
    std::vector<RectI> rects;
    int drawn = 0;
    int selected = -1;
    std::vector<QString> labels; // per slot, already with the range suffix
    std::vector<QImage> samples;
};
void DrawMarkerPreview(QPainter& dc, const QRect& client, const MarkerPreviewScene& scene);
