#pragma once
// Writing a picture as a PNG file through a temporary file renamed over the target, for the
// commands that draw.

#include "framework/png_output.h"

#include <QImage>

#include <string>

// False with `error` set when the picture cannot be encoded or the file written.
inline bool WritePngFile(const QImage& image, const std::string& path, std::string* error) {
    std::string reason;
    switch (WritePngAtomically(image, path, &reason)) {
    case PngWriteResult::Written:
        return true;
    case PngWriteResult::NotEncoded:
        *error = "cannot encode the picture as PNG";
        return false;
    case PngWriteResult::NotWritten:
        break;
    }
    *error = "cannot write " + path + ": " + reason;
    return false;
}
