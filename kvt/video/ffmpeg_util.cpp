/*
 * Turns FFmpeg error codes into message text and checks at start-up that the FFmpeg libraries
 * loaded can serve the program.
 */
#include "kvt/video/ffmpeg_util.h"

#include "kvt/video/movie_library.h"

#include <cstdio>

std::string AvErrorText(int code) {
    char text[161] = {};
    if (av_strerror(code, text, sizeof text) < 0) {
        std::snprintf(text, sizeof text, "Unknown Error: 0x%2x", static_cast<unsigned>(code));
    }
    return text;
}

// A non-empty description replaces FFmpeg's own text. The parentheses hold the code's low 16 bits
// in decimal, so -2 gives 0xfffffffe(65534).
std::string FormatMovieError(int code, const std::string& description) {
    const auto hr = static_cast<unsigned>(code);
    const std::string text = description.empty() ? AvErrorText(code) : description;
    const int size = std::snprintf(nullptr, 0, "DxMediaFile: 0x%x(%d)\n\n%s", hr,
                                   static_cast<int>(hr & 0xFFFFu), text.c_str());
    // The measured size excludes the terminator, so the second pass is allowed one byte more and
    // its zero lands on the string's own terminator.
    std::string message(static_cast<size_t>(size), '\0');
    std::snprintf(message.data(), message.size() + 1, "DxMediaFile: 0x%x(%d)\n\n%s", hr,
                  static_cast<int>(hr & 0xFFFFu), text.c_str());
    return message;
}

// Returns 1 when every check passes and 0 at the first that fails. The quiet log level applies
// process-wide and stays set even after a failure.
int InitializeMovieLibrary(bool quiet) {
    if (quiet) {
        av_log_set_level(AV_LOG_QUIET);
    }
    // The libraries found at run time must be the ones the program was built against, and
    // the demuxers and decoders of the suite's movie types must be present.
    if (avformat_version() >> 16 != LIBAVFORMAT_VERSION_MAJOR ||
        avcodec_version() >> 16 != LIBAVCODEC_VERSION_MAJOR) {
        return 0;
    }
    for (const char* demuxer : {"avi", "mov", "mpeg", "asf"}) {
        if (av_find_input_format(demuxer) == nullptr) {
            return 0;
        }
    }
    for (AVCodecID id :
         {AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4, AV_CODEC_ID_MJPEG, AV_CODEC_ID_MPEG2VIDEO}) {
        if (avcodec_find_decoder(id) == nullptr) {
            return 0;
        }
    }
    return 1;
}
