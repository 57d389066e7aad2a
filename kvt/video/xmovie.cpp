/*
 * Keeps one of two movie readers behind a single set of frame calls, which branch on m_bQuickTime
 * to reach the reader that exists. Open picks the route, and a helper creates the reader and takes
 * over its native size; the QuickTime helper also derives the timing that later turns a frame
 * index into a track time. A frame goes from ReadNative through the rotation, after which its size
 * is recorded as the current one. ReadFrame avoids the intermediate image where the route and
 * rotation allow it.
 */
#include "kvt/video/xmovie.h"

#include "kvt/video/dib_convert.h"
#include "kvt/video/dx_media_file.h"
#include "kvt/video/ffmpeg_util.h"
#include "kvt/video/movie_library.h"
#include "kvt/video/movie_settings.h"
#include "kvt/video/quick_time.h"
#include "kvt/video/rotation.h"

#include <cstring>

// Constructor and destructor are defined here, where CDxMediaFile and CQuickTime are complete
// types; the forward declarations in the header are not enough for unique_ptr to delete them.
CXMovie::CXMovie() = default;

CXMovie::~CXMovie() {
    Close();
}

int CXMovie::Open(const std::string& path, int route) {
    bool quickTime = route == 1;
    if (route != 1 && route != 2) {
        const std::string extension = MovieExtension(path);
        quickTime =
            IsInQuickTimeList(extension, ParseQuickTimeList(ReadQuickTimeSetting(m_strDbDir)));
    }
    // The refusal has to come before Close, so that the movie open until now stays usable; only
    // the error text is replaced.
    if (quickTime && !m_bQuickTimeAvailable) {
        m_strError =
            "The QuickTime route is not available; the movie \"" + path + "\" is not opened.";
        return 0;
    }
    Close();
    m_strError.clear();
    const int opened = quickTime ? OpenQuickTime(path) : OpenDirectShow(path);
    // The helpers may fail after creating a reader and setting timing fields, so Close clears that
    // partial state. It leaves m_strError alone, which keeps the helper's message for LastError.
    if (!opened) {
        Close();
        return 0;
    }
    m_nWidth = m_nNativeWidth;
    m_nHeight = m_nNativeHeight;
    m_nStride = FrameImage::strideFor(m_nWidth);
    m_bOpen = 1;
    return 1;
}

int CXMovie::OpenQuickTime(const std::string& path) {
    m_pQuickTime = std::make_unique<CQuickTime>();
    // The limit covers opening too, so it has to be set before Open.
    m_pQuickTime->SetTimeLimit(m_timeLimit);
    if (!m_pQuickTime->Open(path)) {
        m_strError = m_pQuickTime->LastError();
        return 0;
    }
    const int64_t t0 = m_pQuickTime->GetNextSampleTime(0);
    const int64_t t1 = m_pQuickTime->GetNextStepTime(t0);
    const QuickTimeTiming timing = DeriveQuickTimeTiming(m_pQuickTime->GetMovieTimeScale(),
                                                         m_pQuickTime->GetMovieDuration(), t0, t1);
    m_nTimePerFrame = timing.timePerFrame;
    m_nFrameCount = timing.frameCount;
    m_dFrameRate = timing.frameRate;
    if (m_nTimePerFrame <= 0) {
        // A single frame, or a movie whose first two samples share one time: one frame per
        // picture, at the rate the movie's duration gives one frame.
        m_nFrameCount = 1;
        // A duration of 2000 at a scale of 1000 gives 0.5 frames per second and 2000 units for the
        // one frame.
        const double seconds = static_cast<double>(m_pQuickTime->GetMovieDuration()) /
                               static_cast<double>(m_pQuickTime->GetMovieTimeScale());
        m_dFrameRate = seconds > 0.0 ? 1.0 / seconds : 0.0;
        m_nTimePerFrame = static_cast<int32_t>(m_pQuickTime->GetMovieDuration());
    }
    // Catches a duration of 0, which leaves the rate at 0, and one shorter than the time per
    // frame, for which the integer division gave 0 frames.
    if (m_nFrameCount <= 0 || m_dFrameRate <= 0.0) {
        m_strError = FormatMovieError(AVERROR_INVALIDDATA, "the video track has no usable timing");
        return 0;
    }
    m_pQuickTime->GetMovieBox(m_nNativeWidth, m_nNativeHeight);
    m_bQuickTime = 1;
    return 1;
}

int CXMovie::OpenDirectShow(const std::string& path) {
    m_pDxMediaFile = std::make_unique<CDxMediaFile>();
    m_pDxMediaFile->SetTimeLimit(m_timeLimit);
    const int result = m_pDxMediaFile->Open(path);
    // A true answer from CheckResult means failure here. Frame count and rate are not copied on
    // this route; their getters ask the reader.
    if (m_pDxMediaFile->CheckResult(result, false)) {
        m_strError = m_pDxMediaFile->LastError();
        return 0;
    }
    m_pDxMediaFile->GetVideoSize(m_nNativeWidth, m_nNativeHeight);
    m_bQuickTime = 0;
    return 1;
}

void CXMovie::Close() {
    m_pQuickTime.reset();
    m_dib = {};
    m_pDxMediaFile.reset();
    m_bQuickTime = 0;
    m_dFrameRate = 0.0;
    m_nFrameCount = 0;
    m_nTimePerFrame = 0;
    m_nNativeWidth = m_nNativeHeight = 0;
    m_nWidth = m_nHeight = 0;
    m_nStride = 0;
    m_bOpen = 0;
}

int CXMovie::GetFrameCount() {
    if (!m_bOpen) {
        return 0;
    }
    if (m_bQuickTime) {
        return m_nFrameCount;
    }
    return static_cast<int>(std::min<int64_t>(m_pDxMediaFile->GetFrameCount(), INT32_MAX));
}

double CXMovie::GetFrameRate() {
    if (!m_bOpen) {
        return 0.0;
    }
    return m_bQuickTime ? m_dFrameRate : m_pDxMediaFile->GetFrameRate();
}

void CXMovie::GetFrameSize(int32_t& width, int32_t& height) const {
    width = m_nWidth;
    height = m_nHeight;
}

void CXMovie::GetNativeSize(int32_t& width, int32_t& height) const {
    width = m_nNativeWidth;
    height = m_nNativeHeight;
}

int CXMovie::GetDisplayRotation() const {
    if (!m_bOpen) {
        return 0;
    }
    return m_bQuickTime ? m_pQuickTime->GetDisplayRotation() : m_pDxMediaFile->GetDisplayRotation();
}

void CXMovie::SetRotation(int32_t code) {
    m_nRotation = code;
    // Other codes leave the reported size as it was until a frame is read, because the size is
    // taken from delivered frames. Code 0 needs no frame: its size is the native one.
    if (code == 0) {
        m_nWidth = m_nNativeWidth;
        m_nHeight = m_nNativeHeight;
        m_nStride = FrameImage::strideFor(m_nWidth);
    }
}

void CXMovie::SetTimeLimit(std::chrono::milliseconds limit) {
    m_timeLimit = limit;
    if (m_pQuickTime) {
        m_pQuickTime->SetTimeLimit(limit);
    }
    if (m_pDxMediaFile) {
        m_pDxMediaFile->SetTimeLimit(limit);
    }
}

CFFmpegReader::Stats CXMovie::GetDecodeStats() const {
    if (m_pQuickTime) {
        return m_pQuickTime->GetStats();
    }
    return m_pDxMediaFile ? m_pDxMediaFile->GetStats() : CFFmpegReader::Stats{};
}

std::optional<FrameImage> CXMovie::ReadNative(int32_t frame) {
    // Callers have checked m_bOpen, so the reader of the current route exists. Frame 3 at 1001
    // units per frame is requested at time 3003; the product is formed in 64 bits because a long
    // movie's track time can exceed 32.
    if (m_bQuickTime) {
        if (frame < 0 || frame >= m_nFrameCount) {
            return std::nullopt;
        }
        // The picture at frame x time per frame, through the bitmap conversion.
        if (!m_pQuickTime->GetTrackPict(static_cast<int64_t>(frame) * m_nTimePerFrame, m_dib)) {
            return std::nullopt;
        }
        return DibToFrameImage(m_dib);
    }
    return m_pDxMediaFile->GrabFrameBitmap(frame);
}

std::optional<FrameImage> CXMovie::GetFrameImage(int32_t frame) {
    if (!m_bOpen) {
        return std::nullopt;
    }
    // Set before the read, so that a frame that fails under code 0 still leaves the native size
    // reported.
    if (m_nRotation == 0) {
        m_nWidth = m_nNativeWidth;
        m_nHeight = m_nNativeHeight;
    }
    std::optional<FrameImage> image = ReadNative(frame);
    if (!image) {
        return std::nullopt;
    }
    RotateFrameImage(*image, m_nRotation);
    m_nWidth = image->width;
    m_nHeight = image->height;
    m_nStride = image->stride;
    return image;
}

std::optional<double> CXMovie::GetFrameTime(int32_t frame) {
    if (!m_bOpen || frame < 0 || frame >= GetFrameCount()) {
        return std::nullopt;
    }
    if (m_bQuickTime) {
        // The sample shown may have begun before the requested time, and its own start is what
        // counts: 3003 units at a scale of 30000 give 0.1001 seconds.
        const int64_t scale = m_pQuickTime->GetMovieTimeScale();
        const int64_t shown =
            m_pQuickTime->GetShownSampleTime(static_cast<int64_t>(frame) * m_nTimePerFrame);
        if (scale <= 0 || shown < 0) {
            return std::nullopt;
        }
        return static_cast<double>(shown) / static_cast<double>(scale);
    }
    const double seconds = m_pDxMediaFile->GetFrameTime(frame);
    if (seconds < 0) {
        return std::nullopt;
    }
    return seconds;
}

bool CXMovie::ReadFrame(int32_t frame, uint8_t* buffer, size_t size) {
    if (!m_bOpen || buffer == nullptr) {
        return false;
    }
    // The buffer is measured for the turned picture: a native 640 x 480 under code 1 becomes 480 x
    // 640, with a stride of 1440, and needs 921600 bytes.
    const bool turned = m_nRotation == 1 || m_nRotation == -1;
    const int32_t width = turned ? m_nNativeHeight : m_nNativeWidth;
    const int32_t height = turned ? m_nNativeWidth : m_nNativeHeight;
    const size_t needed = static_cast<size_t>(FrameImage::strideFor(width)) * height;
    if (size < needed) {
        return false;
    }
    if (!m_bQuickTime && !turned) {
        // Straight into the caller's buffer; a mirror turns the rows in place there.
        if (m_nRotation == 0) {
            SetRotation(0);
        }
        if (!m_pDxMediaFile->GrabFrameInto(frame, buffer, size)) {
            return false;
        }
        if (m_nRotation == 2) {
            MirrorRows(buffer, width, height, FrameImage::strideFor(width));
        }
        // The delivered size, as GetFrameImage records it.
        m_nWidth = width;
        m_nHeight = height;
        m_nStride = FrameImage::strideFor(width);
        return true;
    }
    const std::optional<FrameImage> image = GetFrameImage(frame);
    if (!image) {
        return false;
    }
    std::memcpy(buffer, image->bits.data(), image->bits.size());
    return true;
}
