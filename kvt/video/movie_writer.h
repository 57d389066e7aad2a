#pragma once
// CMovieWriter: encodes pictures into a movie file with libavcodec and libavformat. Used
// to make test fixtures, the demo movie and the benchmark movie, and by the annotated
// movie export.
//
// The file is written under a temporary name beside the target and renamed over it by
// Finish(); a writer destroyed before Finish() removes its temporary file.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct MovieWriterOptions {
    std::string format; // muxer short name ("avi", "mp4", "mpeg", "asf", ...); empty: by name
    std::string codec;  // encoder name ("libx264", "mpeg4", "mjpeg", "wmv2", ...)
    int width = 0;
    int height = 0;
    int fpsNum = 25;
    int fpsDen = 1;
    // Time base of the frames' timestamps; 0: one unit per frame (fpsDen / fpsNum).
    int timeBaseNum = 0;
    int timeBaseDen = 0;
    int gop = 12;        // frames from one keyframe to the next
    int maxBFrames = 0;  // B-frames between reference frames
    int qscale = 0;      // fixed quantiser of the MPEG-family encoders; 0: their default
    int64_t bitRate = 0; // 0: the encoder's default
    int threads = 0;     // 0: as many as the encoder likes
    std::vector<std::pair<std::string, std::string>> codecOptions; // e.g. {"crf", "18"}
    std::vector<std::pair<std::string, std::string>> muxerOptions; // e.g. video_track_timescale
    std::vector<std::pair<std::string, std::string>> streamTags;   // metadata of the video stream
    int displayRotation = 0;     // degrees clockwise a player turns the picture
    bool bgra32 = false;         // pictures are 32-bit blue-green-red-x rows (QImage's RGB32)
    bool fastConversion = false; // bilinear instead of bicubic chroma filtering (speed)
};

class CMovieWriter {
public:
    CMovieWriter();
    ~CMovieWriter();
    CMovieWriter(const CMovieWriter&) = delete;
    CMovieWriter& operator=(const CMovieWriter&) = delete;

    // Creates the encoder and the file's header; false with Error() set on failure.
    bool Open(const std::string& path, const MovieWriterOptions& options);
    // Appends one picture of the options' size: top-down red-green-blue rows (or, with
    // bgra32, blue-green-red-x), `stride` bytes apart.
    bool WriteFrame(const uint8_t* rgb, int stride);
    // The same with the frame's timestamp in the options' time base; timestamps must rise.
    bool WriteFrame(const uint8_t* rgb, int stride, int64_t pts);
    // Flushes the encoder, writes the file's trailer and moves the file into place.
    bool Finish();
    const std::string& Error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Writes a movie holding only an audio stream: `seconds` of a tone, AAC in the container
// `format` (empty: by name). Returns an empty string, or what failed.
std::string WriteAudioOnlyMovie(const std::string& path, const std::string& format, double seconds);
