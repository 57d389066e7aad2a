#pragma once
// CFFmpegReader: the FFmpeg decoder that both movie routes share. It reads the first video
// stream of a movie file and hands out frames by zero-based presentation index.
//
// Contract:
// - Open() probes the file, opens the stream's decoder and scans the stream's packets once,
//   without decoding, into the frame index; frame k is the k-th frame in presentation order
//   whatever the container states about frame count or duration. A failed Open releases
//   everything and leaves the reader closed; it may be opened again.
// - DecodeFrame(k) returns exactly frame k, never a neighbour or a partly decoded picture.
//   Asking for k + 1 after k decodes on without seeking; any other request that lies before
//   the next keyframe ahead also decodes on, and the rest seek to the keyframe before k,
//   flush and decode forward to k (further back when the seek lands too late).
// - No call blocks for ever: every blocking step runs under a time limit (the demuxer's
//   interrupt callback), and one request reads a bounded number of packets. A request that
//   runs out delivers nothing; the next request starts afresh.
// - One thread at a time uses a reader.

#include "kvt/video/frame_index.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

struct AVFrame;

class CFFmpegReader {
public:
    struct Stats {
        int64_t seeks = 0;          // seeks made by frame requests
        int64_t packetsDecoded = 0; // packets handed to the decoder
    };

    CFFmpegReader();
    ~CFFmpegReader();
    CFFmpegReader(const CFFmpegReader&) = delete;
    CFFmpegReader& operator=(const CFFmpegReader&) = delete;

    // Opens the movie at `path` (a local file; never read as a URL). Returns 0, or the
    // negative FFmpeg error code of the failing step with ErrorText() describing it.
    int Open(const std::string& path);
    void Close();
    bool IsOpen() const;
    // What the last failed Open could not do; empty after a successful one.
    const std::string& ErrorText() const;

    int Width() const;
    int Height() const;
    // The stream's time base: one time unit is num / den seconds.
    int TimeBaseNum() const;
    int TimeBaseDen() const;
    // The frame rate the container states; 0 when it states none.
    double StatedFrameRate() const;
    // Degrees clockwise the picture must be turned to show upright: 0, 90, 180 or 270, the
    // stream's display matrix rounded to the nearest quarter turn, or, only when the stream
    // has no display matrix, its "rotate" tag. 0 when neither is there, the matrix is more
    // than a rotation (mirrored, sheared, projective) or the reader is closed.
    int DisplayRotation() const;
    const FrameIndex& Index() const;

    // Frame k (0 <= k < Index().FrameCount()); the picture stays valid until the next call
    // or Close. nullptr when the reader is closed, k is out of range, or the frame could not
    // be decoded within the bounds of one request.
    const AVFrame* DecodeFrame(int64_t k);

    // Converts a picture from DecodeFrame to 24-bit blue-green-red rows, bottom-up, each
    // `stride` bytes apart with the padding zeroed, scaled to Width() x Height(). `dst` must
    // hold stride * Height() bytes and stride >= Width() * 3.
    bool ToBgrBottomUp(const AVFrame* frame, uint8_t* dst, int stride);

    // Time allowed for opening and for each frame request (default 10 s).
    void SetTimeLimit(std::chrono::milliseconds limit);
    Stats GetStats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
