#pragma once
// Writing a frame image to a PNG file.

#include "kvt/video/frame_source.h"

#include <string>

// Writes `image` (24-bit, bottom-up) as an RGB PNG file at `path`: first to a temporary
// file beside it, flushed to disk, then renamed over `path`. Returns an empty string on
// success, otherwise a message saying what failed ("no picture to write" when the image is
// not valid); no file is left behind.
std::string WriteFrameImagePng(const FrameImage& image, const std::string& path);
