/*
 * Moves marker samples between the document's records and the colour model: a record's pixels are
 * lent out as a view, or replaced by a fresh capture from a movie frame.
 */
#include "kvt/tracking/track_point_sample.h"

#include "kvt/tracking/colour_model.h"

SampleView ViewOfTrackPoint(const tagTrackPoint& tp) {
    SampleView v;
    v.nWidth = tp.nWidth;
    v.nHeight = tp.nHeight;
    v.nStride = tp.nStride;
    // An empty container's data() need not be null, so a missing image is made null explicitly.
    v.bits = tp.hImage.empty() ? nullptr : tp.hImage.data();
    v.size = tp.hImage.size();
    v.rcSample = tp.rcSample;
    v.nLimit = tp.nLimit;
    return v;
}

bool CaptureSample(const FrameImage& frame, tagTrackPoint& tp) {
    CapturedSample s;
    if (!CaptureSampleImage(frame, tp.rcSample, s))
        return false;
    tp.nWidth = s.nWidth;
    tp.nHeight = s.nHeight;
    tp.nStride = s.nStride;
    tp.hImage = std::move(s.image);
    tp.nLimit = s.nLimit;
    return true;
}
