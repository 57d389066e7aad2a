#include "kvt/video/ffmpeg_reader.h"

#include "kvt/video/ffmpeg_util.h"

extern "C" {
#include <libavutil/display.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kNoTime = IndexPacket::kNoTime;
// Packets a request may read beyond the ones between its start and its frame: room for the
// decoder's reordering and threading delay and for a seek that lands a little early.
constexpr int64_t kPacketSlack = 96;
// Packets ahead that a request decodes through rather than seek to a nearer keyframe.
constexpr int64_t kShortJump = 4;
// Earlier keyframes tried when a seek lands after the keyframe it aimed at.
constexpr int kSeekRetries = 4;

int64_t OrNoTime(int64_t t) {
    return t == AV_NOPTS_VALUE ? kNoTime : t;
}

enum class Outcome { Found, Missed, Failed };

// Any angle in degrees clockwise as 0, 90, 180 or 270, the nearest quarter turn.
int NearestQuarterTurn(double degreesClockwise) {
    if (!std::isfinite(degreesClockwise)) {
        return 0;
    }
    double quarters = std::fmod(std::round(degreesClockwise / 90.0), 4.0);
    if (quarters < 0) {
        quarters += 4.0;
    }
    return static_cast<int>(quarters) * 90;
}

// True when a display matrix (a, b, u / c, d, v / x, y, w; 16.16 fixed point, u, v and w
// 2.30) only turns the picture: no perspective, no mirror, no shear, one scale for both
// axes. The translation x, y is ignored; containers use it to place the turned picture.
bool IsPlainRotation(const int32_t (&m)[9]) {
    if (m[2] != 0 || m[5] != 0 || m[8] <= 0) {
        return false;
    }
    const double a = m[0];
    const double b = m[1];
    const double c = m[3];
    const double d = m[4];
    const double scale = std::hypot(a, b);
    const double tolerance = scale / 1024.0;
    return scale > 0.0 && std::abs(a - d) <= tolerance && std::abs(b + c) <= tolerance;
}

// The stream's display rotation in degrees clockwise (see DisplayRotation()).
int StreamDisplayRotation(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (data != nullptr) {
        int32_t matrix[9];
        if (size < sizeof matrix) {
            return 0;
        }
        std::memcpy(matrix, data, sizeof matrix);
        // The angle read from the matrix is counter-clockwise.
        return IsPlainRotation(matrix) ? NearestQuarterTurn(-av_display_rotation_get(matrix)) : 0;
    }
    // Older writers state the clockwise turn as a tag instead.
    const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "rotate", nullptr, 0);
    if (tag == nullptr || tag->value == nullptr) {
        return 0;
    }
    char* end = nullptr;
    const double degrees = std::strtod(tag->value, &end);
    return end != tag->value && *end == '\0' ? NearestQuarterTurn(degrees) : 0;
}

} // namespace

struct CFFmpegReader::Impl {
    AvFormatInputPtr format;
    AvCodecContextPtr decoder;
    AvPacketPtr packet;
    AvFramePtr current;  // the frame last delivered
    AvFramePtr received; // scratch for the decoder's output
    AvFramePtr pending;  // a frame put out beyond the one requested, kept for the next request
    SwsContextPtr sws;
    AVStream* stream = nullptr;
    FrameIndex index;
    std::string error;
    int displayRotation = 0; // degrees clockwise, read once when the movie opens
    std::chrono::milliseconds limit{10000};
    std::atomic<int64_t> deadline{0}; // steady clock ticks; the interrupt callback reads it
    Stats stats;

    // Decoding state. `synced`: the decoder has been fed every packet from a keyframe on.
    bool synced = false;
    bool haveCurrent = false;
    bool havePending = false;
    bool havePacket = false; // `packet` holds a read video packet not yet used
    bool drained = false;    // end of file reached and the decoder flushed
    int64_t currentPts = kNoTime;
    int64_t lastOut = kNoTime; // presentation time of the last frame the decoder put out
    int64_t nextPacket = -1;   // decode position of the next packet the demuxer delivers
    int64_t skipBefore = 0;    // packets before this position are read but not decoded

    static int Interrupt(void* opaque) {
        auto* self = static_cast<Impl*>(opaque);
        return Clock::now().time_since_epoch().count() > self->deadline.load() ? 1 : 0;
    }
    void Arm() { deadline = (Clock::now() + limit).time_since_epoch().count(); }
    bool Expired() const { return Clock::now().time_since_epoch().count() > deadline.load(); }

    int Fail(int code, const std::string& what) {
        error = what + ": " + AvErrorText(code);
        return code;
    }
    int OpenInput(const std::string& path);
    int OpenDecoder();
    int Scan();
    void ResetDecoding();
    int ReadVideoPacket();
    bool SeekTo(int64_t startPacket);
    int64_t ByteSeekTarget(int64_t keyPacket) const;
    Outcome DecodeTo(int64_t target, int64_t budget);
};

CFFmpegReader::CFFmpegReader() : m(std::make_unique<Impl>()) {}

CFFmpegReader::~CFFmpegReader() {
    Close();
}

void CFFmpegReader::Close() {
    m->sws.reset();
    m->decoder.reset();
    m->format.reset();
    m->packet.reset();
    m->current.reset();
    m->received.reset();
    m->pending.reset();
    m->stream = nullptr;
    m->displayRotation = 0;
    m->index.Clear();
    m->stats = {};
    m->ResetDecoding();
}

void CFFmpegReader::Impl::ResetDecoding() {
    synced = false;
    haveCurrent = false;
    havePending = false;
    havePacket = false;
    drained = false;
    currentPts = kNoTime;
    lastOut = kNoTime;
    nextPacket = -1;
    skipBefore = 0;
}

bool CFFmpegReader::IsOpen() const {
    return m->decoder != nullptr;
}
const std::string& CFFmpegReader::ErrorText() const {
    return m->error;
}
int CFFmpegReader::Width() const {
    return m->decoder ? m->decoder->width : 0;
}
int CFFmpegReader::Height() const {
    return m->decoder ? m->decoder->height : 0;
}
int CFFmpegReader::TimeBaseNum() const {
    return m->stream ? m->stream->time_base.num : 1;
}
int CFFmpegReader::TimeBaseDen() const {
    return m->stream ? m->stream->time_base.den : 1;
}
int CFFmpegReader::DisplayRotation() const {
    return m->displayRotation;
}
const FrameIndex& CFFmpegReader::Index() const {
    return m->index;
}
void CFFmpegReader::SetTimeLimit(std::chrono::milliseconds limit) {
    m->limit = limit;
}
CFFmpegReader::Stats CFFmpegReader::GetStats() const {
    return m->stats;
}

double CFFmpegReader::StatedFrameRate() const {
    if (!m->stream) {
        return 0.0;
    }
    const AVRational rate = av_guess_frame_rate(m->format.get(), m->stream, nullptr);
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
}

int CFFmpegReader::Open(const std::string& path) {
    Close();
    m->error.clear();
    int code = m->OpenInput(path);
    if (code >= 0) {
        code = m->OpenDecoder();
    }
    if (code >= 0) {
        code = m->Scan();
    }
    if (code < 0) {
        const std::string error = m->error;
        Close();
        m->error = error;
        return code;
    }
    m->displayRotation = StreamDisplayRotation(m->stream);
    return 0;
}

// Demuxers of the containers the suite reads (names as FFmpeg lists them).
constexpr const char* kMovieDemuxers =
    "avi,mov,mp4,m4a,3gp,3g2,mj2,mpeg,mpegts,mpegvideo,asf,matroska,webm";

int CFFmpegReader::Impl::OpenInput(const std::string& path) {
    if (path.empty()) {
        return Fail(AVERROR(ENOENT), "no movie file named");
    }
    // Opening a FIFO blocks until someone writes to it, beyond the reach of the time limit,
    // and a device may never end: a movie is a regular file.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return Fail(AVERROR(errno), "cannot open the movie file");
    }
    if (!S_ISREG(st.st_mode)) {
        return Fail(AVERROR(EINVAL), "not a movie file (not a regular file)");
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) {
        return Fail(AVERROR(ENOMEM), "cannot open the movie");
    }
    raw->interrupt_callback = {&Impl::Interrupt, this};
    // The path names a local file: the "file:" prefix keeps FFmpeg from reading it as a
    // URL or a special protocol, and no other protocol may be opened from inside the movie.
    // Only the demuxers of real movie containers: a playlist (ffconcat, HLS, …) or an image
    // sequence would read other files than the one named.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kMovieDemuxers, 0);
    Arm();
    int code = avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (code == AVERROR(EINVAL)) {
        return Fail(code, "not a movie format the suite reads (AVI, MPEG, MOV, MP4, 3GP, WMV)");
    }
    if (code < 0) {
        return Fail(code, "cannot open the movie file");
    }
    format.reset(raw);
    Arm();
    code = avformat_find_stream_info(raw, nullptr);
    if (code < 0) {
        return Fail(code, "cannot read the movie's streams");
    }
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        AVStream* s = raw->streams[i];
        const bool video = s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                           (s->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
        if (video && stream == nullptr) {
            stream = s;
        } else {
            s->discard = AVDISCARD_ALL;
        }
    }
    if (stream == nullptr) {
        return Fail(AVERROR_STREAM_NOT_FOUND, "the file holds no video stream");
    }
    return 0;
}

int CFFmpegReader::Impl::OpenDecoder() {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        return Fail(AVERROR_DECODER_NOT_FOUND, "no decoder for the movie's video");
    }
    decoder.reset(avcodec_alloc_context3(codec));
    packet.reset(av_packet_alloc());
    current.reset(av_frame_alloc());
    received.reset(av_frame_alloc());
    pending.reset(av_frame_alloc());
    if (!decoder || !packet || !current || !received || !pending) {
        return Fail(AVERROR(ENOMEM), "cannot open the video decoder");
    }
    int code = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if (code < 0) {
        return Fail(code, "cannot open the video decoder");
    }
    decoder->pkt_timebase = stream->time_base;
    decoder->thread_count = 2;
    code = avcodec_open2(decoder.get(), codec, nullptr);
    if (code < 0) {
        return Fail(code, "cannot open the video decoder");
    }
    if (decoder->width <= 0 || decoder->height <= 0) {
        return Fail(AVERROR_INVALIDDATA, "the video has no picture size");
    }
    return 0;
}

int CFFmpegReader::Impl::Scan() {
    // The timer restarts with every packet: a long movie may take its time, a stalled read
    // may not.
    for (;;) {
        Arm();
        const int code = av_read_frame(format.get(), packet.get());
        if (code < 0) {
            if (code == AVERROR_EXIT) {
                return Fail(code, "the movie could not be read in time");
            }
            // End of file, or a damaged tail: the frames read so far are the movie.
            break;
        }
        if (packet->stream_index == stream->index) {
            IndexPacket entry;
            entry.pts = OrNoTime(packet->pts);
            entry.dts = OrNoTime(packet->dts);
            entry.duration = packet->duration > 0 ? packet->duration : 0;
            entry.pos = packet->pos;
            entry.size = packet->size;
            entry.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            entry.discard = (packet->flags & AV_PKT_FLAG_DISCARD) != 0;
            index.Add(entry);
        }
        av_packet_unref(packet.get());
    }
    index.Finish(std::max(stream->codecpar->video_delay, decoder->has_b_frames));
    if (index.FrameCount() == 0) {
        return Fail(AVERROR_INVALIDDATA, "the video stream holds no frames");
    }
    return 0;
}

const AVFrame* CFFmpegReader::DecodeFrame(int64_t k) {
    Impl& s = *m;
    if (!s.decoder || k < 0 || k >= s.index.FrameCount()) {
        return nullptr;
    }
    const int64_t target = s.index.FramePts(k);
    if (s.haveCurrent && s.currentPts == target) {
        return s.current.get();
    }
    s.Arm();
    const int64_t start = s.index.StartPacketFor(k);
    const int64_t framePacket = s.index.FramePacket(k);
    if (s.havePending) {
        const int64_t pendingPts = s.pending->best_effort_timestamp;
        if (pendingPts == target) {
            av_frame_unref(s.current.get());
            av_frame_move_ref(s.current.get(), s.pending.get());
            s.havePending = false;
            s.haveCurrent = true;
            s.currentPts = target;
            return s.current.get();
        }
        if (pendingPts < target) {
            av_frame_unref(s.pending.get());
            s.havePending = false;
        }
    }
    // Decode on when the keyframe the frame needs has already gone in, or when the frame is
    // only a few packets ahead (cheaper than restarting the decoder).
    const bool canGoOn = s.synced && !s.havePending && s.nextPacket >= 0 &&
                         (start <= s.nextPacket || framePacket - s.nextPacket < kShortJump) &&
                         (s.lastOut == kNoTime || s.lastOut < target);
    int64_t seekFrom = start;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const bool onward = attempt == 0 && canGoOn;
        if (!onward && !s.SeekTo(seekFrom)) {
            break;
        }
        const int64_t budget = std::max<int64_t>(framePacket - s.nextPacket, 0) + kPacketSlack;
        const Outcome outcome = s.DecodeTo(target, budget);
        if (outcome == Outcome::Found) {
            return s.current.get();
        }
        if (outcome == Outcome::Failed) {
            break;
        }
        if (!onward) {
            // Missed from this keyframe (a decoder may leave the frames right after a seek
            // unstamped or drop them): start one keyframe earlier.
            seekFrom = s.index.KeyBefore(seekFrom);
            if (seekFrom < 0) {
                break;
            }
        }
    }
    // Whatever state the decoder is in now, the next request starts from a keyframe.
    s.synced = false;
    return nullptr;
}

int CFFmpegReader::Impl::ReadVideoPacket() {
    if (havePacket) {
        havePacket = false;
        return 0;
    }
    for (;;) {
        const int code = av_read_frame(format.get(), packet.get());
        if (code < 0) {
            return code;
        }
        if (packet->stream_index == stream->index) {
            return 0;
        }
        av_packet_unref(packet.get());
    }
}

// A packet's byte position is known when it is the first to start in its stream packet
// (PES), which carries its stamps. Seeking right there would hand out the tail of the
// frame before, stamped with those stamps, and shift the stamps after it; seeking to the
// stream packet before the one holding the keyframe's start lets the demuxer stamp the
// keyframe's stream packet as the scan did. -1 when no position is known.
int64_t CFFmpegReader::Impl::ByteSeekTarget(int64_t keyPacket) const {
    int64_t p = keyPacket;
    while (p >= 0 && index.Packet(p).pos < 0) {
        --p;
    }
    if (p < 0) {
        return -1;
    }
    const int64_t holding = index.Packet(p).pos;
    while (p >= 0 && (index.Packet(p).pos < 0 || index.Packet(p).pos == holding)) {
        --p;
    }
    return p >= 0 ? index.Packet(p).pos : holding;
}

bool CFFmpegReader::Impl::SeekTo(int64_t startPacket) {
    ++stats.seeks;
    avcodec_flush_buffers(decoder.get());
    av_packet_unref(packet.get());
    av_frame_unref(pending.get());
    haveCurrent = false;
    havePending = false;
    havePacket = false;
    drained = false;
    synced = false;
    lastOut = kNoTime;
    skipBefore = startPacket;

    // Program and transport streams stamp only some frames and the demuxer interpolates the
    // rest, so after a seek by time the stamps need not match the scan's; a seek by byte
    // position reproduces them (see ByteSeekTarget).
    const bool byteSeek = (format->iformat->flags & AVFMT_TS_DISCONT) != 0 &&
                          (format->iformat->flags & AVFMT_NO_BYTE_SEEK) == 0;
    int64_t aim = startPacket; // the keyframe the seek aims at
    for (int attempt = 0; attempt <= kSeekRetries; ++attempt) {
        const IndexPacket& key = index.Packet(aim);
        const int64_t ts = key.dts != kNoTime ? key.dts : key.pts;
        const int64_t bytePos = byteSeek ? ByteSeekTarget(aim) : -1;
        int code = -1;
        if (bytePos >= 0) {
            code = av_seek_frame(format.get(), stream->index, bytePos, AVSEEK_FLAG_BYTE);
        } else if (ts != kNoTime) {
            code = av_seek_frame(format.get(), stream->index, ts, AVSEEK_FLAG_BACKWARD);
        }
        if (code < 0 && aim == 0) {
            code = avformat_seek_file(format.get(), stream->index, INT64_MIN, INT64_MIN,
                                      ts != kNoTime ? ts : 0, 0);
        }
        if (code >= 0) {
            // Read up to the first packet the index knows, to see where the seek landed.
            for (int64_t unknown = 0; unknown < kPacketSlack; ++unknown) {
                if (ReadVideoPacket() < 0 || Expired()) {
                    return false;
                }
                const int64_t pos =
                    index.FindPacket(OrNoTime(packet->pts), OrNoTime(packet->dts), packet->size);
                if (pos < 0) {
                    av_packet_unref(packet.get());
                    continue;
                }
                if (pos <= startPacket) {
                    havePacket = true;
                    nextPacket = pos;
                    synced = true;
                    return true;
                }
                av_packet_unref(packet.get());
                break;
            }
        }
        if (aim == 0) {
            return false;
        }
        // Landed too late (or could not seek there): aim at the keyframe before.
        aim = attempt + 1 == kSeekRetries ? 0 : std::max<int64_t>(index.KeyBefore(aim), 0);
    }
    return false;
}

Outcome CFFmpegReader::Impl::DecodeTo(int64_t target, int64_t budget) {
    for (;;) {
        int code = avcodec_receive_frame(decoder.get(), received.get());
        if (code == 0) {
            int64_t pts = OrNoTime(received->best_effort_timestamp);
            if (pts == kNoTime && lastOut != kNoTime) {
                // Decoders put frames out in presentation order; an unstamped frame (the
                // last picture an MPEG decoder gives back when flushed) follows the last one.
                const int64_t previous = index.FrameAtPts(lastOut);
                if (previous >= 0 && previous + 1 < index.FrameCount()) {
                    pts = index.FramePts(previous + 1);
                }
            }
            if (pts == kNoTime) {
                av_frame_unref(received.get());
                continue;
            }
            received->best_effort_timestamp = pts;
            lastOut = pts;
            if (pts == target) {
                av_frame_unref(current.get());
                av_frame_move_ref(current.get(), received.get());
                haveCurrent = true;
                currentPts = pts;
                return Outcome::Found;
            }
            if (pts > target) {
                av_frame_move_ref(pending.get(), received.get());
                havePending = true;
                return Outcome::Missed;
            }
            av_frame_unref(received.get());
            continue;
        }
        if (code == AVERROR_EOF) {
            return Outcome::Missed;
        }
        if (code != AVERROR(EAGAIN)) {
            return Outcome::Failed;
        }
        if (Expired() || budget-- <= 0) {
            return Outcome::Failed;
        }
        if (drained) {
            return Outcome::Missed;
        }
        code = ReadVideoPacket();
        if (code == AVERROR_EXIT) {
            return Outcome::Failed;
        }
        if (code < 0) {
            // End of file (or an unreadable tail): let the decoder put out what it holds.
            drained = true;
            avcodec_send_packet(decoder.get(), nullptr);
            continue;
        }
        const int64_t found =
            index.FindPacket(OrNoTime(packet->pts), OrNoTime(packet->dts), packet->size);
        const int64_t pos = found >= 0 ? found : nextPacket;
        nextPacket = pos + 1;
        if (pos < skipBefore) {
            av_packet_unref(packet.get());
            continue;
        }
        // Frames shown before the target are only needed as references. (Not when the
        // decoder stamps some frames from the packet that pushes them out: skipping
        // packets would change those stamps.)
        const bool early = index.AllStamped() && packet->pts != AV_NOPTS_VALUE &&
                           packet->pts < target && (packet->flags & AV_PKT_FLAG_KEY) == 0;
        decoder->skip_frame = early ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        code = avcodec_send_packet(decoder.get(), packet.get());
        if (code == AVERROR(EAGAIN)) {
            havePacket = true; // the decoder is full; hand it this packet after receiving
            nextPacket = pos;
            continue;
        }
        av_packet_unref(packet.get());
        ++stats.packetsDecoded;
        // A damaged packet is dropped; its frame goes missing and is found so.
    }
}

bool CFFmpegReader::ToBgrBottomUp(const AVFrame* frame, uint8_t* dst, int stride) {
    const int w = Width();
    const int h = Height();
    if (frame == nullptr || dst == nullptr || w <= 0 || h <= 0 || stride < w * 3) {
        return false;
    }
    m->sws.reset(sws_getCachedContext(m->sws.release(), frame->width, frame->height,
                                      static_cast<AVPixelFormat>(frame->format), w, h,
                                      AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!m->sws) {
        return false;
    }
    // Bottom-up: start at the last row and step backwards.
    uint8_t* planes[4] = {dst + static_cast<ptrdiff_t>(h - 1) * stride, nullptr, nullptr, nullptr};
    int strides[4] = {-stride, 0, 0, 0};
    if (sws_scale(m->sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) !=
        h) {
        return false;
    }
    if (stride > w * 3) {
        for (int y = 0; y < h; ++y) {
            std::memset(dst + static_cast<ptrdiff_t>(y) * stride + w * 3, 0,
                        static_cast<size_t>(stride - w * 3));
        }
    }
    return true;
}
