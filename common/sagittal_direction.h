#pragma once
// Which way a sagittal movie faces. As the mouth opens the lower incisor point moves down
// and backwards, so one opening, seen from either side, tells where the back of the head
// lies along the frame's x axis. The horizontal synthesis and the 3-D viewer both measure
// front–back distances with this sign, so that the opening moves backwards in both.

#include "common/geometry.h"

#include <cstdint>

// +1 when the back of the head lies towards +x of the frame (the face looks towards -x),
// -1 when it lies towards -x. `closed` and `open` are lower incisor points of one opening
// (frame pixels, y downwards); the slope of the line through them decides: a line that
// falls towards +x gives +1, one that falls towards -x gives -1. A vertical or horizontal
// line, or two equal points, say nothing and give +1.
int32_t SagittalDirection(PointI closed, PointI open);
