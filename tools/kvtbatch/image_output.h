#pragma once
// Writing a picture as a PNG file through a temporary file renamed over the target, for the
// commands that draw.

#include "common/archive.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <span>
#include <string>

// False with `error` set when the picture cannot be encoded or the file written.
inline bool WritePngFile(const QImage& image, const std::string& path, std::string* error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        *error = "cannot encode the picture as PNG";
        return false;
    }
    std::string reason;
    if (!writeFileAtomically(path,
                             std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                       static_cast<size_t>(bytes.size())),
                             &reason)) {
        *error = "cannot write " + path + ": " + reason;
        return false;
    }
    return true;
}
