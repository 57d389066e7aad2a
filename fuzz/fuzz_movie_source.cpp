// The movie source over an in-memory input: any bytes open as a movie or are refused with a
// reason, within the time limit; an opened movie has a picture size and frames, its first,
// middle and last frames decode (or are reported missing) and convert without fault, and
// a frame past the end is none.

#include "fuzz_check.h"

#include "kvt/video/ffmpeg_reader.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = [] {
        av_log_set_level(AV_LOG_QUIET);
        return memfd_create("velvix_fuzz_movie", MFD_CLOEXEC);
    }();
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(ftruncate(fd, 0) == 0);
    FUZZ_CHECK(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    CFFmpegReader reader;
    reader.SetTimeLimit(std::chrono::milliseconds(2000));
    if (reader.Open(path) != 0) {
        FUZZ_CHECK(!reader.IsOpen());
        FUZZ_CHECK(!reader.ErrorText().empty());
        return 0;
    }
    FUZZ_CHECK(reader.Width() > 0 && reader.Height() > 0);
    const int64_t frames = reader.Index().FrameCount();
    FUZZ_CHECK(frames > 0);
    std::vector<uint8_t> bgr;
    const int stride = (reader.Width() * 3 + 3) & ~3;
    for (const int64_t k : {int64_t{0}, frames - 1, frames / 2}) {
        const AVFrame* frame = reader.DecodeFrame(k);
        if (frame == nullptr)
            continue;
        bgr.assign(static_cast<size_t>(stride) * static_cast<size_t>(reader.Height()), 0);
        reader.ToBgrBottomUp(frame, bgr.data(), stride);
    }
    FUZZ_CHECK(reader.DecodeFrame(frames) == nullptr);
    return 0;
}
