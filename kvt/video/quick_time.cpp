/*
 * Turns the frame index and decoder of m_reader into a track whose times start at 0 with the first
 * frame. A query first turns its track time back into a stream tick, dividing by the time base
 * numerator and adding the start time, then asks the index which frame is shown there; FrameTime
 * makes the opposite conversion for the results. Open has to succeed first: until then the queries
 * answer 0, -1 or false.
 */
#include "kvt/video/quick_time.h"

#include "kvt/video/dib_convert.h"
#include "kvt/video/frame_source.h"
#include "kvt/video/movie_library.h"

#include <algorithm>
#include <limits>

namespace {

int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max()));
}

// Stores the low byte first whatever the host's byte order, so 40 becomes the bytes 40, 0, 0, 0.
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

} // namespace

// With a time scale of 30000, a duration of 300300 and sample times 0 and 1001, this gives 1001
// units per frame, 300 frames and 300 / 10.01 = 29.97 frames per second.
QuickTimeTiming DeriveQuickTimeTiming(int64_t timeScale, int64_t duration, int64_t t0, int64_t t1) {
    QuickTimeTiming timing;
    const int64_t perFrame = t1 - t0;
    // A movie of one frame arrives here with t1 = -1, which makes the difference negative. The
    // test also keeps zero out of the divisors below.
    if (perFrame <= 0 || duration <= 0 || timeScale <= 0) {
        return timing;
    }
    timing.timePerFrame = ClampToInt32(perFrame);
    timing.frameCount = ClampToInt32(duration / perFrame);
    timing.frameRate =
        timing.frameCount / (static_cast<double>(duration) / static_cast<double>(timeScale));
    return timing;
}

int CQuickTime::Open(const std::string& path) {
    Close();
    m_strError.clear();
    const int code = m_reader.Open(path);
    if (code < 0) {
        m_strError = FormatMovieError(code, m_reader.ErrorText());
        return 0;
    }
    m_strFileName = path;
    m_bOpen = 1;
    return 1;
}

void CQuickTime::Close() {
    m_reader.Close();
    m_strFileName.clear();
    m_bOpen = 0;
}

// Track times count in units of 1 / den seconds, so that a stream time base of num / den
// becomes a whole number of units (num) per stream tick.
int64_t CQuickTime::GetMovieTimeScale() const {
    return m_bOpen ? m_reader.TimeBaseDen() : 0;
}

int64_t CQuickTime::FrameTime(int64_t k) const {
    const FrameIndex& index = m_reader.Index();
    return (index.FramePts(k) - index.StartTime()) * m_reader.TimeBaseNum();
}

int64_t CQuickTime::GetMovieDuration() const {
    if (!m_bOpen) {
        return 0;
    }
    const FrameIndex& index = m_reader.Index();
    return (index.EndTime() - index.StartTime()) * m_reader.TimeBaseNum();
}

int64_t CQuickTime::GetNextSampleTime(int64_t time) const {
    if (!m_bOpen) {
        return -1;
    }
    const FrameIndex& index = m_reader.Index();
    // The division may land on a frame that began before `time`, so the loop moves on to the first
    // that did not. With a numerator of 1001 and one tick per frame, 1500 falls on tick 1, whose
    // frame starts at 1001, and the answer is 2002.
    for (int64_t k = std::max<int64_t>(
             index.FrameShownAt(index.StartTime() + time / m_reader.TimeBaseNum()), 0);
         k < index.FrameCount(); ++k) {
        if (FrameTime(k) >= time) {
            return FrameTime(k);
        }
    }
    return -1;
}

int64_t CQuickTime::GetNextStepTime(int64_t time) const {
    if (!m_bOpen) {
        return -1;
    }
    const FrameIndex& index = m_reader.Index();
    const int64_t shown = index.FrameShownAt(index.StartTime() + time / m_reader.TimeBaseNum());
    return shown + 1 < index.FrameCount() ? FrameTime(shown + 1) : -1;
}

void CQuickTime::GetMovieBox(int32_t& width, int32_t& height) const {
    width = m_bOpen ? m_reader.Width() : 0;
    height = m_bOpen ? m_reader.Height() : 0;
}

int64_t CQuickTime::GetShownSampleTime(int64_t time) const {
    if (!m_bOpen || time < 0 || time >= GetMovieDuration()) {
        return -1;
    }
    const FrameIndex& index = m_reader.Index();
    return FrameTime(index.FrameShownAt(index.StartTime() + time / m_reader.TimeBaseNum()));
}

bool CQuickTime::GetTrackPict(int64_t time, std::vector<uint8_t>& dib) {
    if (!m_bOpen || time < 0 || time >= GetMovieDuration()) {
        dib.clear();
        return false;
    }
    const FrameIndex& index = m_reader.Index();
    const int64_t frame = index.FrameShownAt(index.StartTime() + time / m_reader.TimeBaseNum());
    const AVFrame* picture = m_reader.DecodeFrame(frame);
    if (picture == nullptr) {
        dib.clear();
        return false;
    }
    const int32_t width = m_reader.Width();
    const int32_t height = m_reader.Height();
    const int32_t stride = FrameImage::strideFor(width);
    const uint32_t imageSize = static_cast<uint32_t>(stride) * static_cast<uint32_t>(height);
    // A buffer of the right size is reused as it is: the header and every pixel row are
    // written below, so filling it with zeros first would only cost time.
    dib.resize(kBitmapInfoHeaderSize + imageSize);
    uint8_t* h = dib.data();
    // A reused buffer still holds the last header. Clearing it leaves at 0 the fields not set
    // below and the high bytes of the two 16-bit fields at 12 and 14.
    std::fill(h, h + kBitmapInfoHeaderSize, 0);
    PutU32(h, kBitmapInfoHeaderSize);
    PutU32(h + 4, static_cast<uint32_t>(width));
    // A positive height marks the rows as bottom-up, the order in which ToBgrBottomUp writes them.
    PutU32(h + 8, static_cast<uint32_t>(height));
    h[12] = 1;  // planes
    h[14] = 24; // bits per pixel
    PutU32(h + 20, imageSize);
    if (!m_reader.ToBgrBottomUp(picture, h + kBitmapInfoHeaderSize, stride)) {
        dib.clear();
        return false;
    }
    return true;
}
