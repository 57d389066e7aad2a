#pragma once
// The frame index of one video stream, built from a scan of its packets without decoding.
// Packets are added in decode order; frame k is the k-th distinct presentation time in
// ascending order. The index answers which packet holds frame k and from which keyframe
// a decoder must start to reach it, so that frame access is exact whatever the container
// claims about its duration or frame count.

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

struct IndexPacket {
    static constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();
    int64_t pts = kNoTime;
    int64_t dts = kNoTime;
    int64_t duration = 0; // in stream time units; 0 when unknown
    int64_t pos = -1;     // byte position in the file; -1 when unknown
    int32_t size = 0;     // bytes
    bool key = false;
    bool discard = false; // decoded for reference only, never shown

    // Presentation time: the pts, else the dts, else none.
    int64_t time() const { return pts != kNoTime ? pts : dts; }
};

class FrameIndex {
public:
    void Clear();
    // Appends the next packet in decode order.
    void Add(const IndexPacket& packet);
    // Builds the presentation order; call once after the last Add. `reorderDelay`: how many
    // packets the decoder takes in before it puts out the first frame (its B-frame delay).
    void Finish(int reorderDelay = 0);

    // True when every packet carried its own presentation time (none was inferred).
    bool AllStamped() const { return m_allStamped; }

    int64_t FrameCount() const { return static_cast<int64_t>(m_frames.size()); }
    int64_t PacketCount() const { return static_cast<int64_t>(m_packets.size()); }
    const IndexPacket& Packet(int64_t decodePos) const { return m_packets[decodePos]; }

    // Presentation time of frame k (0 <= k < FrameCount()).
    int64_t FramePts(int64_t k) const { return m_frames[k].first; }
    // Decode position of the packet holding frame k.
    int64_t FramePacket(int64_t k) const { return m_frames[k].second; }
    // The frame whose presentation time is exactly `pts`, or -1.
    int64_t FrameAtPts(int64_t pts) const;
    // The frame shown at `time`: the last frame whose presentation time is not later than
    // `time`; frame 0 for a time before the first frame; -1 when the index is empty.
    int64_t FrameShownAt(int64_t time) const;

    // Decode position of the keyframe from which frame k decodes correctly: the last
    // keyframe that comes at or before the frame's packet in decode order and is not shown
    // after the frame (a keyframe shown later may not reach back, as in an open GOP).
    // 0 when no keyframe qualifies.
    int64_t StartPacketFor(int64_t k) const;

    // Decode position of the last keyframe before packet `decodePos`, or -1.
    int64_t KeyBefore(int64_t decodePos) const;

    // Decode position of a packet read back after a seek, matched by its decode time, else
    // its presentation time, and its size (a demuxer may first hand out the tail of a packet
    // cut by the seek, stamped like the whole one); -1 when it is not in the index.
    int64_t FindPacket(int64_t pts, int64_t dts, int32_t size) const;

    // Presentation time of the first frame, and the time just after the last frame (its
    // presentation time plus its duration, or the mean frame step when that is unknown).
    int64_t StartTime() const;
    int64_t EndTime() const;

private:
    void InferMissingPts(int reorderDelay);

    bool m_allStamped = true;
    std::vector<IndexPacket> m_packets;                // decode order
    std::vector<std::pair<int64_t, int64_t>> m_frames; // (time, packet), presentation order
    std::vector<int64_t> m_keys;                       // decode positions of keyframes
    std::vector<std::pair<int64_t, int64_t>> m_byDts;  // (dts, packet), sorted
    std::vector<std::pair<int64_t, int64_t>> m_byPts;  // (pts, packet), sorted
};
