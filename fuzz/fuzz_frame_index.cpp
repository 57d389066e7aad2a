// The movie source's packet index: any packet stream (times narrow or at the ends of the
// range, missing, repeated or out of order) builds an index whose frames are in strictly
// rising presentation order, each held by a packet that is not discarded, with a start
// packet at or before it, and whose lookups answer consistently.

#include "fuzz_check.h"

#include "kvt/video/frame_index.h"

#include <cstring>

namespace {

// Reads the input as packets of 8 bytes: flags, then pts and dts as signed 16-bit values
// (or, with a flag, the value at an end of the 64-bit range), duration and size.
struct PacketReader {
    const uint8_t* p;
    size_t left;
    bool next(IndexPacket& out) {
        if (left < 8)
            return false;
        const uint8_t flags = p[0];
        int16_t pts = 0, dts = 0;
        std::memcpy(&pts, p + 1, 2);
        std::memcpy(&dts, p + 3, 2);
        out = IndexPacket{};
        out.pts = (flags & 1) ? IndexPacket::kNoTime
                  : (flags & 16) ? (pts < 0 ? IndexPacket::kNoTime + 1 + ~pts : INT64_MAX - pts)
                                 : pts;
        out.dts = (flags & 2) ? IndexPacket::kNoTime
                  : (flags & 32) ? (dts < 0 ? IndexPacket::kNoTime + 1 + ~dts : INT64_MAX - dts)
                                 : dts;
        out.duration = (flags & 64) ? INT64_MAX - p[5] : p[5];
        out.size = p[6] | (p[7] << 8);
        out.key = (flags & 4) != 0;
        out.discard = (flags & 8) != 0;
        p += 8;
        left -= 8;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    FrameIndex index;
    PacketReader reader{data + 1, size - 1};
    IndexPacket packet;
    while (reader.next(packet)) {
        packet.pos = index.PacketCount() * 8;
        index.Add(packet);
    }
    index.Finish(data[0] % 4);

    const int64_t frames = index.FrameCount();
    FUZZ_CHECK(frames <= index.PacketCount());
    for (int64_t k = 0; k < frames; ++k) {
        const int64_t at = index.FramePacket(k);
        FUZZ_CHECK(at >= 0 && at < index.PacketCount());
        FUZZ_CHECK(!index.Packet(at).discard);
        FUZZ_CHECK(index.Packet(at).time() == index.FramePts(k));
        if (k > 0)
            FUZZ_CHECK(index.FramePts(k - 1) < index.FramePts(k));
        FUZZ_CHECK(index.FrameAtPts(index.FramePts(k)) == k);
        FUZZ_CHECK(index.FrameShownAt(index.FramePts(k)) == k);
        const int64_t start = index.StartPacketFor(k);
        FUZZ_CHECK(start >= 0 && start <= at);
        FUZZ_CHECK(index.KeyBefore(at) < at);
    }
    for (int64_t i = 0; i < index.PacketCount(); ++i) {
        const IndexPacket& p = index.Packet(i);
        const int64_t found = index.FindPacket(p.pts, p.dts, p.size);
        // Another packet with the same stamp may answer, but never one of another size.
        FUZZ_CHECK(found == -1 || index.Packet(found).size == p.size);
    }
    if (frames > 0) {
        FUZZ_CHECK(index.StartTime() == index.FramePts(0));
        FUZZ_CHECK(index.EndTime() >= index.FramePts(frames - 1));
        FUZZ_CHECK(index.FrameShownAt(IndexPacket::kNoTime + 1) == 0);
        FUZZ_CHECK(index.FrameShownAt(INT64_MAX) == frames - 1);
    } else {
        FUZZ_CHECK(index.FrameShownAt(0) == -1);
    }
    return 0;
}
