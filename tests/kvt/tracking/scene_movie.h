/*
 * Renders a scene frame by frame, turns each image from bottom-up BGR into tightly packed top-down
 * RGB and passes it to a movie writer. The writer goes through Open, WriteFrame for each frame,
 * then Finish, and the first step that fails ends the work with its error text.
 */
#pragma once
// Encodes a synthetic scene into a movie file for the tests and the benchmark.

#include "scene.h"

#include "kvt/video/movie_writer.h"

#include <string>
#include <vector>

// Writes every frame of `scene`; "" on success, else what failed.
inline std::string WriteSceneMovie(const std::string& path, const Scene& scene,
                                   MovieWriterOptions options) {
    // The scene's size replaces whatever options held, since the rgb buffer and its stride follow
    // the scene.
    options.width = scene.width;
    options.height = scene.height;
    CMovieWriter writer;
    if (!writer.Open(path, options))
        return writer.Error();
    std::vector<uint8_t> rgb(static_cast<size_t>(scene.width) * scene.height * 3);
    for (size_t f = 0; f < scene.centres.size(); ++f) {
        const FrameImage img = scene.Render(f);
        for (int32_t y = 0; y < img.height; ++y) {
            const uint8_t* src =
                img.bits.data() + static_cast<size_t>(img.height - 1 - y) * img.stride;
            uint8_t* dst = rgb.data() + static_cast<size_t>(y) * img.width * 3;
            for (int32_t x = 0; x < img.width; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
        if (!writer.WriteFrame(rgb.data(), scene.width * 3))
            return writer.Error();
    }
    return writer.Finish() ? std::string() : writer.Error();
}
