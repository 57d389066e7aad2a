#pragma once
// Marker centres finer than a pixel. After the integer search has found a marker, its centre
// is refined from the pixels around it; the search itself and its "not found" rule stay as
// they are. Both refinements read only a small square around the found point.

#include "kvt/document/precise_point.h"
#include "kvt/tracking/sample_view.h"
#include "kvt/video/frame_source.h"

// The centroid of the marker's coverage: the marker colour is the mean of the pixels at the
// found centre, the background the mean of a ring just outside the sample circle, and each
// pixel near the marker weighs by how far its colour (its brightness, when that differs
// enough) lies from the background towards the marker's (0 … 1, as an antialiased edge
// pixel's coverage); repeated around each new centre until it settles. Used by the tracking.
// Returns `found` unchanged when it is not set, lies too near the frame's edge, the marker
// does not stand out from the background or the centroid strays more than 1.5 pixels.
PointD RefineCentroid(const FrameImage& frame, PointI found, const SampleView& sample);

// The quadratic fit of the match score: the sum of squared colour differences between the
// sample's circle and the frame at the offsets around `found`, with a parabola through the
// best offset and its neighbours in x and in y. Kept for comparison with RefineCentroid
// (tests/kvt/tracking/subpixel_test.cpp measures both); the same refusals.
PointD RefineScoreFit(const FrameImage& frame, PointI found, const SampleView& sample);
