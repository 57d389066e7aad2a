// The frame index: presentation order, the keyframe a frame decodes from, and the
// presentation times a container does not store.

#include "kvt/video/frame_index.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr int64_t kNone = IndexPacket::kNoTime;

IndexPacket Packet(int64_t pts, int64_t dts, bool key = false) {
    IndexPacket p;
    p.pts = pts;
    p.dts = dts;
    p.key = key;
    p.duration = 1;
    return p;
}

std::vector<int64_t> Times(const FrameIndex& index) {
    std::vector<int64_t> times;
    for (int64_t k = 0; k < index.FrameCount(); ++k) {
        times.push_back(index.FramePts(k));
    }
    return times;
}

TEST(FrameIndexTest, OpenGopFramesStartFromAKeyframeShownBeforeThem) {
    // Decode order I0 P3 B1 B2 I6 B4 B5 P9 B7 B8: B4 and B5 follow I6 in decode order
    // but are shown before it, so they decode from I0.
    FrameIndex index;
    const int64_t shown[] = {0, 3, 1, 2, 6, 4, 5, 9, 7, 8};
    for (int i = 0; i < 10; ++i) {
        index.Add(Packet(shown[i], i - 1, shown[i] % 6 == 0));
    }
    index.Finish();
    ASSERT_EQ(index.FrameCount(), 10);
    EXPECT_EQ(index.FramePacket(4), 5); // B4
    EXPECT_EQ(index.StartPacketFor(4), 0);
    EXPECT_EQ(index.StartPacketFor(5), 0);
    EXPECT_EQ(index.StartPacketFor(6), 4);
    EXPECT_EQ(index.StartPacketFor(8), 4);
    EXPECT_EQ(index.KeyBefore(4), 0);
    EXPECT_EQ(index.KeyBefore(0), -1);
    EXPECT_EQ(index.FindPacket(4, 4, 0), 5);
    EXPECT_EQ(index.FindPacket(4, 4, 99), -1); // same stamps, other size: a cut packet
}

TEST(FrameIndexTest, ReferenceFramesWithoutStampAreShownAtTheNextReferenceDecode) {
    // An MPEG program stream stamps the I-frame and the B-frames only.
    FrameIndex index;
    index.Add(Packet(4, 3, true)); // I
    index.Add(Packet(kNone, 4));   // P, shown after the two B-frames
    index.Add(Packet(5, 5));       // B
    index.Add(Packet(6, 6));       // B
    index.Add(Packet(kNone, 7));   // P, the last reference
    index.Add(Packet(8, 8));       // B
    index.Finish();
    EXPECT_EQ(Times(index), (std::vector<int64_t>{4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(index.FramePacket(3), 1);
    EXPECT_EQ(index.FramePacket(5), 4);
    EXPECT_FALSE(index.AllStamped());
}

TEST(FrameIndexTest, DecodeTimesOnlyAreShiftedByTheDecoderDelay) {
    // AVI with B-frames: decode times only; the j-th frame comes out with packet j + 1.
    FrameIndex index;
    for (int i = 0; i < 4; ++i) {
        index.Add(Packet(kNone, i, i == 0));
    }
    index.Finish(1);
    EXPECT_EQ(Times(index), (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(index.StartPacketFor(2), 0);

    FrameIndex plain; // no reordering: decode time is presentation time
    for (int i = 0; i < 4; ++i) {
        plain.Add(Packet(kNone, i, i == 0));
    }
    plain.Finish(0);
    EXPECT_EQ(Times(plain), (std::vector<int64_t>{0, 1, 2, 3}));
}

TEST(FrameIndexTest, DurationComesFromTheFramesNotTheContainer) {
    FrameIndex index;
    // Stamps in milliseconds at 30 frames per second, no packet durations, one stray
    // duplicate stamp and one packet shown only as a reference.
    const int64_t ms[] = {1000, 1033, 1067, 1100, 1100};
    for (int i = 0; i < 5; ++i) {
        IndexPacket p = Packet(ms[i], ms[i], i == 0);
        p.duration = 0;
        index.Add(p);
    }
    IndexPacket hidden = Packet(1133, 1133);
    hidden.discard = true;
    index.Add(hidden);
    index.Finish();
    EXPECT_EQ(index.FrameCount(), 4);
    EXPECT_EQ(index.FramePacket(3), 3); // the first of the duplicates
    EXPECT_EQ(index.StartTime(), 1000);
    EXPECT_EQ(index.EndTime(), 1133); // last frame plus the mean step
    EXPECT_EQ(index.FrameShownAt(1050), 1);
    EXPECT_EQ(index.FrameShownAt(0), 0);
    EXPECT_EQ(index.FrameShownAt(5000), 3);
    EXPECT_EQ(index.FrameAtPts(1067), 2);
    EXPECT_EQ(index.FrameAtPts(1068), -1);
}

// A damaged movie may stamp its packets at the ends of the 64-bit range: the inferred times
// and the end time stay in range (no overflow) and in order.
TEST(FrameIndexTest, StampsAtTheEndsOfTheRangeDoNotOverflow) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    FrameIndex reordered; // the last reference frame has no stamp and a huge duration
    IndexPacket last = Packet(kNone, kMax - 4);
    last.duration = kMax - 4;
    reordered.Add(Packet(kMax - 2, kMax - 6, true));
    reordered.Add(last);
    reordered.Finish();
    ASSERT_EQ(reordered.FrameCount(), 2);
    EXPECT_EQ(reordered.FramePts(1), kMax);
    EXPECT_EQ(reordered.EndTime(), kMax);

    FrameIndex decodeOnly; // decode times only, from one end of the range to the other
    decodeOnly.Add(Packet(kNone, kNone + 1, true));
    decodeOnly.Add(Packet(kNone, kMax));
    decodeOnly.Finish(2);
    // Both frames are shown after the last decode time: they meet at the end of the range.
    ASSERT_EQ(decodeOnly.FrameCount(), 1);
    EXPECT_EQ(decodeOnly.FramePts(0), kMax);
    EXPECT_EQ(decodeOnly.EndTime(), kMax);
}

} // namespace

