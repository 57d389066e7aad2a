#pragma once
// The marker colour model on the document's sample records.

#include "kvt/document/track_point.h"
#include "kvt/tracking/sample_view.h"
#include "kvt/video/frame_source.h"

// A read-only view of `tp` (valid while `tp` is unchanged).
SampleView ViewOfTrackPoint(const tagTrackPoint& tp);

// Takes the slot's sample from `frame`: the pixels inside the circle of tp.rcSample become
// the new image (white elsewhere) and nLimit their number. Returns false and leaves `tp` as
// it was when rcSample is empty or its circle's square does not lie inside the frame.
bool CaptureSample(const FrameImage& frame, tagTrackPoint& tp);
