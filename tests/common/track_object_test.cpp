/*
 * Checks the starting values of CTrackObject and its serial form by writing records through
 * ArchiveWriter, looking at the raw bytes and reading them back, once in full and once cut short.
 */
#include "common/track_object.h"

#include <gtest/gtest.h>

namespace {

TEST(TrackObject, ConstructionDefaults) {
    CTrackObject t;
    EXPECT_EQ(t.m_ptUpper, PointI(-1, -1));
    EXPECT_EQ(t.m_ptLower[0], PointI(-1, -1));
    for (int i = 1; i < CTrackObject::kLowerCount; ++i)
        EXPECT_EQ(t.m_ptLower[i], PointI(0, 0)) << i;
    EXPECT_EQ(t.m_ptUpperRight, PointI(-1, -1));
    EXPECT_EQ(t.m_ptUpperLeft, PointI(-1, -1));
}

TEST(TrackObject, SerialFormIs264BytesInFieldOrder) {
    CTrackObject t;
    t.m_ptUpper = {10, 20};
    for (int i = 0; i < CTrackObject::kLowerCount; ++i)
        t.m_ptLower[i] = {100 + i, -200 - i};
    t.m_ptUpperRight = {7, 8};
    t.m_ptUpperLeft = {-5, 0x12345678};

    ArchiveWriter w;
    t.Serialize(w);
    const auto& b = w.bytes();
    ASSERT_EQ(b.size(), 264u);
    // Low byte first. The top byte is widened to unsigned before the shift, because a value of
    // 0x80 or more would overflow a signed int.
    auto i32At = [&](size_t off) {
        return static_cast<int32_t>(b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) |
                                    (static_cast<uint32_t>(b[off + 3]) << 24));
    };
    EXPECT_EQ(i32At(0), 10);
    EXPECT_EQ(i32At(4), 20);
    EXPECT_EQ(i32At(8), 100);
    EXPECT_EQ(i32At(12), -200);
    // Lower points start after the 8-byte upper point, so index 29 sits at 240 and holds x = 100 +
    // 29.
    EXPECT_EQ(i32At(8 + 29 * 8), 129);
    EXPECT_EQ(i32At(248), 7);
    EXPECT_EQ(i32At(252), 8);
    EXPECT_EQ(i32At(256), -5);
    EXPECT_EQ(i32At(260), 0x12345678);

    ArchiveReader r(b);
    CTrackObject back;
    back.Serialize(r);
    EXPECT_EQ(back, t);
}

TEST(TrackObject, ShortReadRaisesEndOfFileAndKeepsRecord) {
    CTrackObject t;
    ArchiveWriter w;
    CTrackObject other;
    other.m_ptUpper = {3, 4};
    other.Serialize(w);
    std::vector<uint8_t> bytes = w.bytes();
    // One byte short, so only the last coordinate is incomplete; the target must still keep all
    // its defaults.
    bytes.resize(263);
    ArchiveReader r(bytes);
    EXPECT_THROW(t.Serialize(r), ArchiveEndOfFile);
    EXPECT_EQ(t, CTrackObject());
}

} // namespace
