/*
 * Opens a movie through CFFmpegReader, works out its frame rate and length from the frame index,
 * and hands out decoded frames as 24-bit images. Open must succeed first: it sets m_bOpened last,
 * and the frame calls refuse to work without it. Failures in Open pass through CheckResult for the
 * message and then ReleaseAll, which leaves the error text in place.
 */
#include "kvt/video/dx_media_file.h"

#include "kvt/video/ffmpeg_util.h"
#include "kvt/video/movie_library.h"

int CDxMediaFile::Open(const std::string& path) {
    ReleaseAll();
    int result = m_reader.Open(path);
    if (result < 0) {
        // The detail must be set before CheckResult, which builds the message from it.
        m_strDetail = m_reader.ErrorText();
        CheckResult(result, true);
        ReleaseAll();
        return result;
    }
    const FrameIndex& index = m_reader.Index();
    const double unit = static_cast<double>(m_reader.TimeBaseNum()) / m_reader.TimeBaseDen();
    // With a time base of 1/90000, a span of 900000 ticks is 10 seconds, and 250 frames in it give
    // a rate of 25.
    m_dStreamLength = static_cast<double>(index.EndTime() - index.StartTime()) * unit;
    // A zero length cannot be divided by, so the stated rate steps in; that is 0 when the
    // container gives none, and Open then fails.
    m_bUseMediaTime = m_dStreamLength <= 0.0;
    m_dFrameRate = m_bUseMediaTime ? m_reader.StatedFrameRate()
                                   : static_cast<double>(index.FrameCount()) / m_dStreamLength;
    if (m_dFrameRate <= 0.0) {
        m_strDetail = "the video stream has no frame rate";
        result = AVERROR_INVALIDDATA;
        CheckResult(result, true);
        ReleaseAll();
        return result;
    }
    m_strPath = path;
    m_nVideoWidth = m_reader.Width();
    m_nVideoHeight = m_reader.Height();
    m_bOpened = 1;
    return 0;
}

void CDxMediaFile::ReleaseAll() {
    m_reader.Close();
    m_strPath.clear();
    m_bOpened = 0;
    m_nVideoWidth = 0;
    m_nVideoHeight = 0;
    m_dFrameRate = 0.0;
    m_dStreamLength = 0.0;
    m_bUseMediaTime = false;
}

// Without `show`, a failure leaves the previous LastError() text as it was.
bool CDxMediaFile::CheckResult(int result, bool show) {
    if (result >= 0) {
        return false;
    }
    if (show) {
        m_strError = FormatMovieError(result, m_strDetail);
    }
    return true;
}

void CDxMediaFile::GetVideoSize(int32_t& width, int32_t& height) const {
    width = m_nVideoWidth;
    height = m_nVideoHeight;
}

int64_t CDxMediaFile::GetFrameCount() const {
    return m_bOpened ? m_reader.Index().FrameCount() : 0;
}

double CDxMediaFile::GetFrameRate() const {
    return m_bOpened ? m_dFrameRate : 0.0;
}

double CDxMediaFile::GetFrameTime(int64_t frame) const {
    const FrameIndex& index = m_reader.Index();
    if (!m_bOpened || frame < 0 || frame >= index.FrameCount() || m_reader.TimeBaseDen() == 0) {
        return -1.0;
    }
    // Times count from the stream's start, so a movie whose first stamp is not 0 still begins at 0
    // seconds.
    return static_cast<double>(index.FramePts(frame) - index.StartTime()) * m_reader.TimeBaseNum() /
           m_reader.TimeBaseDen();
}

std::optional<FrameImage> CDxMediaFile::GrabFrameBitmap(int64_t frame) {
    if (!m_bOpened) {
        return std::nullopt;
    }
    // The picture belongs to the reader and may be replaced by the next DecodeFrame, so it is
    // converted at once.
    const AVFrame* picture = m_reader.DecodeFrame(frame);
    if (picture == nullptr) {
        return std::nullopt;
    }
    FrameImage image;
    image.width = m_nVideoWidth;
    image.height = m_nVideoHeight;
    image.stride = FrameImage::strideFor(m_nVideoWidth);
    image.bits.resize(static_cast<size_t>(image.stride) * image.height);
    if (!m_reader.ToBgrBottomUp(picture, image.bits.data(), image.stride)) {
        return std::nullopt;
    }
    return image;
}

bool CDxMediaFile::GrabFrameInto(int64_t frame, uint8_t* buffer, size_t size) {
    const int32_t stride = FrameImage::strideFor(m_nVideoWidth);
    const size_t needed = static_cast<size_t>(stride) * m_nVideoHeight;
    // A missing or short buffer is refused before any decoding is done.
    if (!m_bOpened || buffer == nullptr || size < needed) {
        return false;
    }
    const AVFrame* picture = m_reader.DecodeFrame(frame);
    if (picture == nullptr) {
        return false;
    }
    // The conversion writes every byte, padding included, so the buffer is not cleared first.
    return m_reader.ToBgrBottomUp(picture, buffer, stride);
}
