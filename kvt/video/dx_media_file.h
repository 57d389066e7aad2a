#pragma once
// CDxMediaFile: the movie route that reads any container through the shared FFmpeg decoder
// and delivers frames directly as 24-bit frame images. The frame count is the number of
// frames in the stream's index; the frame rate is that count divided by the stream's
// duration in seconds. Only when the index spans no time (a single frame without a
// duration) does the route fall back to the rate the container states ("media time").

#include "kvt/video/ffmpeg_reader.h"
#include "kvt/video/frame_source.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class CDxMediaFile {
public:
    CDxMediaFile() = default;
    ~CDxMediaFile() { ReleaseAll(); }
    CDxMediaFile(const CDxMediaFile&) = delete;
    CDxMediaFile& operator=(const CDxMediaFile&) = delete;

    // Opens the movie; 0 on success, else a negative error code: FFmpeg's, or
    // AVERROR_STREAM_NOT_FOUND without a video stream, AVERROR_INVALIDDATA without frames or
    // frame rate. On failure everything is released and LastError() holds the message.
    int Open(const std::string& path);
    void GetVideoSize(int32_t& width, int32_t& height) const;
    int64_t GetFrameCount() const;
    double GetFrameRate() const;
    // True when the frame rate is the container's stated rate (see above).
    bool UsesMediaTime() const { return m_bUseMediaTime; }
    // Degrees clockwise (0, 90, 180, 270) the picture must be turned to show upright, as
    // the container states it; 0 when closed.
    int GetDisplayRotation() const { return m_bOpened ? m_reader.DisplayRotation() : 0; }

    // Frame `frame` (zero-based) as a 24-bit bottom-up frame image, or nothing.
    std::optional<FrameImage> GrabFrameBitmap(int64_t frame);
    // Seconds from the first frame's presentation time to frame `frame`'s; negative when
    // closed or out of range.
    double GetFrameTime(int64_t frame) const;
    // Frame `frame` into `buffer` (at least stride * height bytes of the video size, every
    // one written, padding zeroed); false, with the buffer untouched, when the frame cannot
    // be decoded or converted or the buffer is too small.
    bool GrabFrameInto(int64_t frame, uint8_t* buffer, size_t size);
    // Closes the movie and forgets everything.
    void ReleaseAll();

    // True when `result` is a failure; with `show`, the failure's message
    // ("DxMediaFile: 0x%x(%d)\n\n%s") becomes LastError() for the caller to show.
    bool CheckResult(int result, bool show);
    const std::string& LastError() const { return m_strError; }

    void SetTimeLimit(std::chrono::milliseconds limit) { m_reader.SetTimeLimit(limit); }
    CFFmpegReader::Stats GetStats() const { return m_reader.GetStats(); }

private:
    CFFmpegReader m_reader;
    std::string m_strPath;
    int32_t m_bOpened = 0;
    int32_t m_nVideoWidth = 0;
    int32_t m_nVideoHeight = 0;
    double m_dFrameRate = 0.0;
    double m_dStreamLength = 0.0; // seconds
    bool m_bUseMediaTime = false;
    std::string m_strError;
    std::string m_strDetail; // what failed, for the message
};
