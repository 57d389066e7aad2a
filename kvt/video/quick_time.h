#pragma once
// CQuickTime: the movie route for the extensions of the QuickTime list. It reads the movie
// through the shared FFmpeg decoder and presents it the way that route sees a movie: times
// in the video track's time scale counted from the first frame, the movie's duration, the
// first two sample times, and the picture shown at a given time as a packed 24-bit
// device-independent bitmap (which the caller converts to the frame image).

#include "kvt/video/ffmpeg_reader.h"

#include <cstdint>
#include <string>
#include <vector>

// What the route derives from the movie's timing. Zero time per frame means the first two
// sample times coincide (or there is only one frame); the frame count and rate are then
// left 0 for the caller to decide.
struct QuickTimeTiming {
    int32_t timePerFrame = 0;
    int32_t frameCount = 0;
    double frameRate = 0.0;
};

// Time per frame = t1 - t0; frame count = duration / time per frame (integer division);
// frame rate = frame count / (duration / time scale) seconds.
QuickTimeTiming DeriveQuickTimeTiming(int64_t timeScale, int64_t duration, int64_t t0, int64_t t1);

class CQuickTime {
public:
    CQuickTime() = default;
    ~CQuickTime() { Close(); }
    CQuickTime(const CQuickTime&) = delete;
    CQuickTime& operator=(const CQuickTime&) = delete;

    // Opens the movie; 1 on success, 0 for an empty path, a file that cannot be opened or a
    // movie without a video track (LastError() then holds the message). Closes any open
    // movie first.
    int Open(const std::string& path);
    void Close();
    int IsOpen() const { return m_bOpen; }
    const std::string& LastError() const { return m_strError; }

    // Time units per second of the video track.
    int64_t GetMovieTimeScale() const;
    // From the first frame to the end of the last, in time-scale units.
    int64_t GetMovieDuration() const;
    // Time of the first sample at or after `time`, and of the sample after the one shown at
    // `time`; -1 when there is none.
    int64_t GetNextSampleTime(int64_t time) const;
    int64_t GetNextStepTime(int64_t time) const;
    // Width and height of the movie's picture.
    void GetMovieBox(int32_t& width, int32_t& height) const;
    // Degrees clockwise (0, 90, 180, 270) the picture must be turned to show upright, as
    // the container states it; 0 when closed.
    int GetDisplayRotation() const { return m_bOpen ? m_reader.DisplayRotation() : 0; }

    // The picture shown at `time` (frame n of a constant-rate movie is shown at n times the
    // time per frame) as a packed bitmap in `dib` (resized; its storage is reused): 40-byte
    // header, then 24-bit bottom-up rows padded to 4 bytes. False, with `dib` emptied, when
    // `time` lies outside the movie or the picture cannot be decoded.
    bool GetTrackPict(int64_t time, std::vector<uint8_t>& dib);
    // Track time of the sample GetTrackPict shows at `time`; -1 outside the movie.
    int64_t GetShownSampleTime(int64_t time) const;

    void SetTimeLimit(std::chrono::milliseconds limit) { m_reader.SetTimeLimit(limit); }
    CFFmpegReader::Stats GetStats() const { return m_reader.GetStats(); }

private:
    // Track time of frame k: its presentation time relative to the first frame, in units of
    // 1 / time scale.
    int64_t FrameTime(int64_t k) const;

    CFFmpegReader m_reader;
    int32_t m_bOpen = 0;
    std::string m_strFileName;
    std::string m_strError;
};
