#pragma once
// Writing a picture as a PNG file through a temporary file renamed over the target, for the
// programs and commands that save what they draw.

#include <QImage>

#include <string>

enum class PngWriteResult { Written, NotEncoded, NotWritten };

// Encodes `image` as PNG and writes it to `path` with writeFileAtomically, so a failure never
// leaves a half-written file: a symbolic link is written through, a FIFO, device or folder
// is refused, never replaced. On failure `error` is set: "cannot encode the picture" when
// the picture cannot be encoded (NotEncoded), else the writer's reason (NotWritten).
PngWriteResult WritePngAtomically(const QImage& image, const std::string& path,
                                  std::string* error);
