/*
 * Encodes pictures, or a generated tone, into a movie file through one encoder and one stream.
 * Both entry points share Output, whose calls must run in the order Create, AddStream, encoder
 * settings, Start, Encode, Close. Data goes from the caller's rows through a pixel conversion into
 * a reused frame, then as packets to the muxer. Everything is written to a ".part" file that only
 * a successful Close renames to the target; after a failure Abandon has to remove it.
 */
#include "kvt/video/movie_writer.h"

#include "kvt/video/ffmpeg_util.h"

#include "common/archive.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

struct AvFormatOutputDeleter {
    void operator()(AVFormatContext* p) const {
        // Freeing the context does not close its file, so that comes first. Formats flagged
        // AVFMT_NOFILE do their own input and output, and their pb is left alone.
        if (p->pb != nullptr && (p->oformat->flags & AVFMT_NOFILE) == 0) {
            avio_closep(&p->pb);
        }
        avformat_free_context(p);
    }
};
using AvFormatOutputPtr = std::unique_ptr<AVFormatContext, AvFormatOutputDeleter>;

// An output file and one encoder feeding one stream of it.
struct Output {
    AvFormatOutputPtr format;
    AvCodecContextPtr encoder;
    // Owned by `format`; invalid once that is reset.
    AVStream* stream = nullptr;
    AvPacketPtr packet{av_packet_alloc()};
    std::string path;
    std::string temporary;
    std::string error;

    bool Fail(const std::string& what, int code) {
        error = what + ": " + AvErrorText(code);
        return false;
    }

    bool Create(const std::string& target, const std::string& formatName) {
        // Through a symbolic link to its target; never over a FIFO, device or folder.
        const std::optional<std::filesystem::path> file = regularOutputTarget(target, &error);
        if (!file) {
            return false;
        }
        path = file->string();
        // Beside the target, so the final rename stays within one folder and need not copy data.
        temporary = path + ".part";
        AVFormatContext* raw = nullptr;
        // The muxer is guessed from the target's name when no format is given; the temporary name
        // ends in ".part" and would hide the extension.
        const int code = avformat_alloc_output_context2(
            &raw, nullptr, formatName.empty() ? nullptr : formatName.c_str(), target.c_str());
        if (code < 0 || raw == nullptr) {
            return Fail("unknown movie format", code < 0 ? code : AVERROR_MUXER_NOT_FOUND);
        }
        format.reset(raw);
        return true;
    }

    bool AddStream(const AVCodec* codec) {
        stream = avformat_new_stream(format.get(), nullptr);
        encoder.reset(avcodec_alloc_context3(codec));
        if (stream == nullptr || !encoder || !packet) {
            return Fail("cannot create the encoder", AVERROR(ENOMEM));
        }
        // Containers such as MP4 keep the codec's setup data in the file header. The encoder must
        // know this before it is opened, so the flag is set here and not in Start.
        if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        return true;
    }

    // Opens the encoder first, because only then are its final parameters and setup data known;
    // these are copied to the stream, and the header is written from the stream. Encoder settings
    // changed after this call come too late.
    bool Start(AVDictionary** codecOptions, AVDictionary** muxerOptions) {
        int code = avcodec_open2(encoder.get(), encoder->codec, codecOptions);
        if (code < 0) {
            return Fail("cannot open the encoder", code);
        }
        code = avcodec_parameters_from_context(stream->codecpar, encoder.get());
        if (code < 0) {
            return Fail("cannot set up the stream", code);
        }
        // Only a request: writing the header may replace it with a time base the container
        // prefers, which is why Encode rescales each packet.
        stream->time_base = encoder->time_base;
        if ((format->oformat->flags & AVFMT_NOFILE) == 0) {
            // The "file:" prefix keeps a path containing a colon from being taken for a protocol
            // name.
            code = avio_open(&format->pb, ("file:" + temporary).c_str(), AVIO_FLAG_WRITE);
            if (code < 0) {
                return Fail("cannot create " + temporary, code);
            }
        }
        code = avformat_write_header(format.get(), muxerOptions);
        if (code < 0) {
            return Fail("cannot write the movie header", code);
        }
        return true;
    }

    // Sends a frame (nullptr flushes) and writes every packet the encoder gives back.
    bool Encode(const AVFrame* frame) {
        int code = avcodec_send_frame(encoder.get(), frame);
        if (code < 0) {
            return Fail("cannot encode", code);
        }
        for (;;) {
            code = avcodec_receive_packet(encoder.get(), packet.get());
            // EAGAIN means the encoder wants another frame before it gives more, and EOF that a
            // flush is complete. Neither is a failure, and a frame may well yield no packet yet.
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
                return true;
            }
            if (code < 0) {
                return Fail("cannot encode", code);
            }
            // From encoder units to stream units: with 1/25 and 1/12800, timestamp 3 becomes 3 *
            // 12800 / 25 = 1536.
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's reference and leaves it blank, so the same packet
            // can be filled again.
            code = av_interleaved_write_frame(format.get(), packet.get());
            if (code < 0) {
                return Fail("cannot write the movie", code);
            }
        }
    }

    // The order matters: delayed packets must be written before the trailer, and the trailer
    // before the file is closed and renamed. On failure the temporary file is left for the caller
    // to abandon.
    bool Close() {
        if (!Encode(nullptr)) {
            return false;
        }
        int code = av_write_trailer(format.get());
        if (code < 0) {
            return Fail("cannot finish the movie", code);
        }
        if ((format->oformat->flags & AVFMT_NOFILE) == 0) {
            // Also sets pb to null, so the deleter will not close the file a second time.
            avio_closep(&format->pb);
        }
        std::error_code fsError;
        std::filesystem::rename(temporary, path, fsError);
        if (fsError) {
            error = "cannot move the movie into place: " + fsError.message();
            return false;
        }
        return true;
    }

    void Abandon() {
        // Closes the file before removing it, since some platforms refuse to delete an open file.
        format.reset();
        if (!temporary.empty()) {
            std::remove(temporary.c_str());
        }
    }
};

// The caller frees the result. An empty list gives a null dictionary, which FFmpeg accepts as no
// options.
AVDictionary* MakeDictionary(const std::vector<std::pair<std::string, std::string>>& items) {
    AVDictionary* dict = nullptr;
    for (const auto& [key, value] : items) {
        av_dict_set(&dict, key.c_str(), value.c_str(), 0);
    }
    return dict;
}

} // namespace

struct CMovieWriter::Impl {
    Output out;
    AvFramePtr frame;
    SwsContextPtr sws;
    // Lowest timestamp the next frame may have, and the one used when the caller gives none.
    int64_t nextPts = 0;
    // Set once Open has tried to start the output, even if that failed, and cleared by Finish;
    // while set, the destructor removes the temporary file.
    bool open = false;
};

CMovieWriter::CMovieWriter() : m(std::make_unique<Impl>()) {}

CMovieWriter::~CMovieWriter() {
    if (m->open) {
        m->out.Abandon();
    }
}

const std::string& CMovieWriter::Error() const {
    return m->out.error;
}

bool CMovieWriter::Open(const std::string& path, const MovieWriterOptions& options) {
    Output& out = m->out;
    const AVCodec* codec = avcodec_find_encoder_by_name(options.codec.c_str());
    if (codec == nullptr) {
        return out.Fail("no encoder " + options.codec, AVERROR_ENCODER_NOT_FOUND);
    }
    if (!out.Create(path, options.format) || !out.AddStream(codec)) {
        return false;
    }
    AVCodecContext* c = out.encoder.get();
    c->width = options.width;
    c->height = options.height;
    // Without an explicit time base one unit lasts one frame: 30000/1001 frames per second gives
    // units of 1001/30000 second.
    c->time_base = options.timeBaseNum > 0 && options.timeBaseDen > 0
                       ? AVRational{options.timeBaseNum, options.timeBaseDen}
                       : AVRational{options.fpsDen, options.fpsNum};
    c->framerate = {options.fpsNum, options.fpsDen};
    c->gop_size = options.gop;
    c->keyint_min = options.gop;
    c->max_b_frames = options.maxBFrames;
    c->thread_count = options.threads;
    c->pix_fmt = codec->pix_fmts != nullptr ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    if (options.bitRate > 0) {
        c->bit_rate = options.bitRate;
    }
    if (options.qscale > 0) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        // The encoder expects the quantiser in lambda units, and reads it only with the flag
        // above.
        c->global_quality = FF_QP2LAMBDA * options.qscale;
    }
    out.stream->avg_frame_rate = c->framerate;
    for (const auto& [key, value] : options.streamTags) {
        av_dict_set(&out.stream->metadata, key.c_str(), value.c_str(), 0);
    }
    if (options.displayRotation != 0) {
        // Containers that keep a display matrix (MP4, MOV) write it into the header. The
        // setter takes the clockwise angle: a turn of 90 gives the matrix phones write for a
        // portrait movie, whose angle read back is -90 (counter-clockwise).
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(out.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (matrix == nullptr) {
            return out.Fail("cannot set the display rotation", AVERROR(ENOMEM));
        }
        av_display_rotation_set(matrix, options.displayRotation);
    }
    AVDictionary* codecOptions = MakeDictionary(options.codecOptions);
    AVDictionary* muxerOptions = MakeDictionary(options.muxerOptions);
    const bool started = out.Start(&codecOptions, &muxerOptions);
    // Opening replaces each dictionary with the entries it did not use, so both need freeing on
    // success and failure alike.
    av_dict_free(&codecOptions);
    av_dict_free(&muxerOptions);
    m->open = true; // from here on the temporary file is ours to remove
    if (!started) {
        return false;
    }
    m->frame.reset(av_frame_alloc());
    // Source and target sizes are equal, so this converts the pixel format without resizing.
    m->sws.reset(sws_getContext(
        options.width, options.height, options.bgra32 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_RGB24,
        options.width, options.height, c->pix_fmt,
        options.fastConversion ? SWS_FAST_BILINEAR : SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!m->frame || !m->sws) {
        return out.Fail("cannot convert pictures", AVERROR(ENOMEM));
    }
    m->frame->width = options.width;
    m->frame->height = options.height;
    m->frame->format = c->pix_fmt;
    const int code = av_frame_get_buffer(m->frame.get(), 0);
    if (code < 0) {
        return out.Fail("cannot convert pictures", code);
    }
    return true;
}

bool CMovieWriter::WriteFrame(const uint8_t* rgb, int stride) {
    return WriteFrame(rgb, stride, m->nextPts);
}

bool CMovieWriter::WriteFrame(const uint8_t* rgb, int stride, int64_t pts) {
    if (!m->open || !m->frame) {
        return false;
    }
    // The encoder may still hold the previous picture's buffer. This gives the frame a buffer of
    // its own when it is shared, so the conversion below cannot overwrite a picture waiting to be
    // encoded.
    int code = av_frame_make_writable(m->frame.get());
    if (code < 0) {
        return m->out.Fail("cannot convert pictures", code);
    }
    const uint8_t* planes[4] = {rgb, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    sws_scale(m->sws.get(), planes, strides, 0, m->frame->height, m->frame->data,
              m->frame->linesize);
    // After timestamp 5 nextPts is 6, so 5 again is refused while 6 or 9 is accepted. It starts at
    // 0, so negative timestamps are refused too.
    if (pts < m->nextPts) {
        m->out.error = "frame timestamps must rise";
        return false;
    }
    m->frame->pts = pts;
    m->nextPts = pts + 1;
    return m->out.Encode(m->frame.get());
}

// Ends the writer whatever the result: a failed close removes the temporary file here, and a
// second call returns false.
bool CMovieWriter::Finish() {
    if (!m->open) {
        return false;
    }
    const bool ok = m->out.Close();
    if (!ok) {
        m->out.Abandon();
    }
    m->open = false;
    return ok;
}

std::string WriteAudioOnlyMovie(const std::string& path, const std::string& format,
                                double seconds) {
    Output out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) {
        return "no AAC encoder";
    }
    if (!out.Create(path, format) || !out.AddStream(codec)) {
        return out.error;
    }
    AVCodecContext* c = out.encoder.get();
    c->sample_rate = 44100;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->bit_rate = 64000;
    // Timestamps count samples, so a frame's pts is simply the index of its first sample.
    c->time_base = {1, c->sample_rate};
    av_channel_layout_default(&c->ch_layout, 1);
    if (!out.Start(nullptr, nullptr)) {
        // Output has no destructor that deletes the temporary file, so each failure from Start
        // onwards must abandon it explicitly.
        out.Abandon();
        return out.error;
    }
    AvFramePtr frame(av_frame_alloc());
    // The encoder sets frame_size when it is opened, so this has to follow Start.
    frame->nb_samples = c->frame_size;
    frame->format = c->sample_fmt;
    frame->sample_rate = c->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        out.Abandon();
        return "cannot allocate audio";
    }
    const auto total = static_cast<int64_t>(seconds * c->sample_rate);
    // Whole frames are written, so the length rounds up: one second is 44100 samples, and with
    // 1024 a frame that makes 44 frames or 45056 samples.
    for (int64_t at = 0; at < total; at += c->frame_size) {
        av_frame_make_writable(frame.get());
        auto* samples = reinterpret_cast<float*>(frame->data[0]);
        for (int i = 0; i < c->frame_size; ++i) {
            // The phase comes from the absolute sample position, which keeps the tone continuous
            // across frames.
            samples[i] = 0.2f * static_cast<float>(
                                    std::sin(2.0 * M_PI * 440.0 * double(at + i) / c->sample_rate));
        }
        frame->pts = at;
        if (!out.Encode(frame.get())) {
            out.Abandon();
            return out.error;
        }
    }
    if (!out.Close()) {
        out.Abandon();
        return out.error;
    }
    return {};
}
