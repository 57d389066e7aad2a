#pragma once
// What the movie benchmarks share: wall and processor time, and the encoder settings of
// their camera-like H.264 test movies.

#include "kvt/video/movie_writer.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Processor time of this process (all its threads, RUSAGE_SELF) or of its finished
// children (RUSAGE_CHILDREN), seconds. The machine may be shared: processor time per frame
// shows the work done regardless.
inline double CpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// A temporary movie path of this process, "<stem>_<pid>.mp4".
inline std::string TempMoviePath(const std::string& stem) {
    return (std::filesystem::temp_directory_path() /
            (stem + "_" + std::to_string(::getpid()) + ".mp4"))
        .string();
}

// H.264 as a camera writes it: a keyframe every `gop` frames (no scene cuts), up to three
// B-frames.
inline MovieWriterOptions H264Options(int width, int height, int fps, int gop) {
    MovieWriterOptions o;
    o.codec = "libx264";
    o.width = width;
    o.height = height;
    o.fpsNum = fps;
    o.gop = gop;
    o.maxBFrames = 3;
    o.codecOptions = {{"preset", "veryfast"}, {"crf", "20"}, {"x264-params", "scenecut=0"}};
    return o;
}

} // namespace bench
