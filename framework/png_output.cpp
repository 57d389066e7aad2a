/*
 * Encodes the picture completely in memory before the target path is touched, so an encoding
 * failure cannot affect an existing file.
 */
#include "framework/png_output.h"

#include "common/archive.h"

#include <QBuffer>
#include <QByteArray>

#include <span>

PngWriteResult WritePngAtomically(const QImage& image, const std::string& path,
                                  std::string* error) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // `error` must point to a string, as it is written directly on failure.
    if (!image.save(&buffer, "PNG")) {
        *error = "cannot encode the picture";
        return PngWriteResult::NotEncoded;
    }
    if (!writeFileAtomically(path,
                             std::span(reinterpret_cast<const uint8_t*>(png.constData()),
                                       static_cast<size_t>(png.size())),
                             error))
        return PngWriteResult::NotWritten;
    return PngWriteResult::Written;
}
