#pragma once
// Rotation of a frame image by its rotation code.

#include "kvt/video/frame_source.h"

#include <cstdint>

// Applies rotation `code` to a bottom-up frame image: 2 mirrors each row left to right in
// place; 1 turns the picture a quarter turn clockwise and -1 counter-clockwise (width and
// height swap, the stride follows the new width); any other code leaves it unchanged.
void RotateFrameImage(FrameImage& image, int32_t code);

// Mirrors every row of a 24-bit pixel block left to right in place: pixel j and pixel
// width-1-j change places, so an odd width keeps its middle column.
void MirrorRows(uint8_t* bits, int32_t width, int32_t height, int32_t stride);

// The rotation code that shows upright a movie whose container asks for a turn of
// `degreesClockwise` (0, 90, 180 or 270): 90 gives 1, 270 gives -1, anything else 0 (no
// code turns a picture half way round). Inline so that the analysis document, which sees
// the movie only through IFrameSource, can use it without linking the movie library.
inline int32_t RotationCodeForDisplay(int degreesClockwise) {
    switch (degreesClockwise) {
    case 90:
        return 1;
    case 270:
        return -1;
    default:
        return 0;
    }
}
