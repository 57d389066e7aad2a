/*
 * Encodes one in-memory frame as a PNG packet with FFmpeg and hands the bytes to
 * writeFileAtomically, so the target path is not touched until encoding has succeeded. Each
 * failing step returns its message at once, and the smart pointers free the codec context, frame
 * and packet on those paths.
 */
#include "kvt/video/frame_png.h"

#include "common/archive.h"
#include "kvt/video/ffmpeg_util.h"

#include <span>

std::string WriteFrameImagePng(const FrameImage& image, const std::string& path) {
    if (!image.IsValid()) {
        return "no picture to write";
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    AvCodecContextPtr context(codec ? avcodec_alloc_context3(codec) : nullptr);
    AvFramePtr frame(av_frame_alloc());
    AvPacketPtr packet(av_packet_alloc());
    if (!context || !frame || !packet) {
        return "the PNG encoder is not available";
    }
    context->width = image.width;
    context->height = image.height;
    context->pix_fmt = AV_PIX_FMT_RGB24;
    // avcodec_open2 rejects a video encoder without a time base; for a single picture its value
    // does not matter.
    context->time_base = {1, 1};
    int code = avcodec_open2(context.get(), codec, nullptr);
    frame->width = image.width;
    frame->height = image.height;
    frame->format = AV_PIX_FMT_RGB24;
    if (code >= 0) {
        code = av_frame_get_buffer(frame.get(), 0);
    }
    if (code < 0) {
        return "cannot encode PNG: " + AvErrorText(code);
    }
    // Top-down red-green-blue rows from the bottom-up blue-green-red frame image.
    for (int32_t y = 0; y < image.height; ++y) {
        // For a height of 3, y = 0 reads stored row 2 and y = 2 reads row 0. FFmpeg may pad its
        // rows, so the target offset uses linesize, not 3 x width.
        const uint8_t* src = &image.bits[static_cast<size_t>(image.height - 1 - y) * image.stride];
        uint8_t* dst = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int32_t x = 0; x < image.width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    code = avcodec_send_frame(context.get(), frame.get());
    // The packet is expected straight after the one frame, without a flush.
    if (code >= 0) {
        code = avcodec_receive_packet(context.get(), packet.get());
    }
    if (code < 0) {
        return "cannot encode PNG: " + AvErrorText(code);
    }
    std::string error;
    if (!writeFileAtomically(
            path, std::span<const uint8_t>(packet->data, static_cast<size_t>(packet->size)),
            &error)) {
        return error;
    }
    return {};
}
