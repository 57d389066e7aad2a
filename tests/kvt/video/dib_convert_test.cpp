// Packed bitmaps of every depth convert to the colours of their 24-bit form.

#include "kvt/video/dib_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Colour table entries (blue, green, red) and a 5 x 3 picture of indices, bottom row first.
constexpr std::array<std::array<uint8_t, 3>, 4> kPalette = {
    {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}}};
constexpr int kW = 5;
constexpr int kH = 3;
constexpr std::array<std::array<uint8_t, kW>, kH> kIndices = {
    {{1, 1, 1, 2, 3}, {0, 2, 2, 2, 2}, {3, 1, 3, 1, 3}}};

// Writes v least significant byte first, the byte order of bitmap headers. The bytes are
// overwritten, not appended, so b must already reach at least at + 4.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Builds the 40-byte info header alone; the caller appends colour table and pixels. Fields not set
// here stay zero. A colour count of 0 stands for the full table of the depth, 16 or 256 entries,
// so a shorter table needs its real count.
Bytes Header(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t imageSize,
             uint32_t colours) {
    Bytes b(40, 0);
    Put32(b, 0, 40);
    Put32(b, 4, static_cast<uint32_t>(width));
    Put32(b, 8, static_cast<uint32_t>(height));
    b[12] = 1;
    b[14] = static_cast<uint8_t>(bits);
    Put32(b, 16, compression);
    Put32(b, 20, imageSize);
    Put32(b, 32, colours);
    return b;
}

// Entries take four bytes, the last one unused. The four colours repeat to fill a larger table,
// and the picture only uses indices 0 to 3.
void AppendPalette(Bytes& b, size_t entries) {
    for (size_t i = 0; i < entries; ++i) {
        const auto& c = kPalette[i % kPalette.size()];
        b.insert(b.end(), {c[0], c[1], c[2], 0});
    }
}

// The picture as an uncompressed bitmap of `bits` per pixel.
Bytes Uncompressed(uint16_t bits) {
    // Rows are padded to a multiple of four bytes. Five pixels need 15 bytes at 24 bits, giving
    // 16, and 20 bits at 4 bits per pixel, giving 4 bytes.
    const size_t stride = (kW * bits + 31) / 32 * 4;
    Bytes b = Header(kW, kH, bits, 0, static_cast<uint32_t>(stride * kH), 0);
    if (bits <= 8) {
        AppendPalette(b, bits == 4 ? 16 : 256);
    }
    for (int y = 0; y < kH; ++y) {
        Bytes row(stride, 0);
        for (int x = 0; x < kW; ++x) {
            const uint8_t i = kIndices[y][x];
            const auto& c = kPalette[i];
            switch (bits) {
            case 4:
                // The left pixel of a pair sits in the high half of the byte, so indices 2 and 3
                // become 0x23.
                row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? i << 4 : i);
                break;
            case 8:
                row[x] = i;
                break;
            case 16: {
                // Five bits per colour with red on top. Red 200 becomes 25, shifted to 0x6400, and
                // is stored as the bytes 00 64.
                const int v = (c[2] >> 3) << 10 | (c[1] >> 3) << 5 | (c[0] >> 3);
                row[2 * x] = static_cast<uint8_t>(v);
                row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                break;
            }
            case 24:
                std::copy(c.begin(), c.end(), row.begin() + 3 * x);
                break;
            case 32:
                std::copy(c.begin(), c.end(), row.begin() + 4 * x);
                row[4 * x + 3] = 0xEE; // not a colour
                break;
            }
        }
        // Row padding carries junk, which the conversion must not copy.
        std::fill(row.begin() + (kW * bits + 7) / 8, row.end(), 0xEE);
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// A refused bitmap fails the test but yields an empty image, so the caller does not read through
// an empty optional.
FrameImage Convert(const Bytes& dib) {
    auto image = DibToFrameImage(dib);
    EXPECT_TRUE(image.has_value());
    return image.value_or(FrameImage{});
}

TEST(DibConvertTest, TwentyFourBitRowsAreCopiedWithZeroPadding) {
    const FrameImage image = Convert(Uncompressed(24));
    ASSERT_EQ(image.width, kW);
    ASSERT_EQ(image.height, kH);
    ASSERT_EQ(image.stride, 16);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const auto& c = kPalette[kIndices[y][x]];
            EXPECT_EQ(image.bits[y * 16 + 3 * x], c[0]);
            EXPECT_EQ(image.bits[y * 16 + 3 * x + 1], c[1]);
            EXPECT_EQ(image.bits[y * 16 + 3 * x + 2], c[2]);
        }
        EXPECT_EQ(image.bits[y * 16 + 15], 0);
    }
}

TEST(DibConvertTest, PalettedAndThirtyTwoBitGiveTheTwentyFourBitColours) {
    const FrameImage reference = Convert(Uncompressed(24));
    for (uint16_t bits : {4, 8, 32}) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(Convert(Uncompressed(bits)).bits, reference.bits);
    }
}

TEST(DibConvertTest, SixteenBitMatchesWithinFiveBitPrecision) {
    const FrameImage reference = Convert(Uncompressed(24));
    const FrameImage image = Convert(Uncompressed(16));
    ASSERT_EQ(image.bits.size(), reference.bits.size());
    for (size_t i = 0; i < image.bits.size(); ++i) {
        // The integer quotient is 8. For example, 200 is stored as 25 and comes back as 25 * 255 /
        // 31 = 205, which is 5 off.
        EXPECT_LE(std::abs(image.bits[i] - reference.bits[i]), 255 / 31) << "byte " << i;
    }
    // Full scale and the smallest step, scaled as value * 255 / 31.
    Bytes b = Header(2, 1, 16, 0, 4, 0);
    // The two pixels are 0x7FFF, all fifteen colour bits set, and 0x0001, the lowest blue bit.
    // They come back as 255 three times and as 255 / 31 = 8 in blue alone.
    b.insert(b.end(), {0xFF, 0x7F, 0x01, 0x00});
    const FrameImage scale = Convert(b);
    EXPECT_EQ(Bytes(scale.bits.begin(), scale.bits.begin() + 6), (Bytes{255, 255, 255, 8, 0, 0}));
}

TEST(DibConvertTest, RunLengthEightBitGivesTheTwentyFourBitColours) {
    Bytes b = Header(kW, kH, 8, 1, 0, 4);
    AppendPalette(b, 4);
    b.insert(b.end(), {3, 1, 1, 2, 1, 3, 0, 0,       // row 0: runs, end of line
                       1, 0, 4, 2, 0, 0,             // row 1
                       0, 5, 3, 1, 3, 1, 3, 0, 0, 0, // row 2: literal of 5, padded
                       0, 1});                       // end of bitmap
    // Height 3 from the header; the image size of 0 is allowed for compressed bitmaps.
    EXPECT_EQ(Convert(b).bits, Convert(Uncompressed(24)).bits);
}

TEST(DibConvertTest, RunLengthFourBitGivesTheTwentyFourBitColours) {
    Bytes b = Header(kW, kH, 4, 2, 0, 4);
    AppendPalette(b, 4);
    // A run alternates between the two halves of its byte: 2, 0x23 gives one pixel of 2 and one of
    // 3. The literal of five pixels takes three bytes, with the last half unused, and a fourth
    // byte makes the length even.
    b.insert(b.end(), {3, 0x11, 2,    0x23, 0,    0,          // row 0: two runs
                       1, 0x00, 4,    0x22, 0,    0,          // row 1
                       0, 5,    0x31, 0x31, 0x30, 0x00, 0, 0, // row 2: literal, padded
                       0, 1});
    EXPECT_EQ(Convert(b).bits, Convert(Uncompressed(24)).bits);
}

TEST(DibConvertTest, RunLengthDeltaLeavesSkippedPixelsBlack) {
    Bytes b = Header(3, 2, 8, 1, 0, 4);
    AppendPalette(b, 4);
    b.insert(b.end(), {0, 2, 2, 1, 1, 3, 0, 1}); // move to (2, 1), one pixel, end
    const FrameImage image = Convert(b);
    Bytes expected(static_cast<size_t>(image.stride) * 2, 0);
    // Three pixels take 9 bytes, padded to a stride of 12, so the red byte is at 12 + 6 + 2 = 20.
    expected[image.stride + 6 + 2] = 200; // red of colour 3 at column 2 of row 1
    EXPECT_EQ(image.bits, expected);
}

TEST(DibConvertTest, HeightZeroIsDerivedAndNegativeHeightIsTopDown) {
    const FrameImage reference = Convert(Uncompressed(24));
    Bytes derived = Uncompressed(24);
    Put32(derived, 8, 0);
    // 24-bit: image size / 3 / width = 48 / 3 / 5 = 3 rows.
    EXPECT_EQ(Convert(derived).bits, reference.bits);

    Bytes topDown = Uncompressed(24);
    Put32(topDown, 8, static_cast<uint32_t>(-kH));
    const size_t stride = 16;
    // With three rows one swap is enough: the outer rows change places and the middle one stays.
    // Pixels start at byte 40 because the 24-bit form has no colour table.
    for (size_t r = 0; r < kH / 2; ++r) {
        std::swap_ranges(topDown.begin() + 40 + r * stride, topDown.begin() + 40 + (r + 1) * stride,
                         topDown.begin() + 40 + (kH - 1 - r) * stride);
    }
    EXPECT_EQ(Convert(topDown).bits, reference.bits);
}

TEST(DibConvertTest, RefusesOtherDepthsAndShortData) {
    EXPECT_FALSE(DibToFrameImage(Header(4, 4, 1, 0, 0, 2)).has_value());  // 1 bit
    EXPECT_FALSE(DibToFrameImage(Header(4, 4, 24, 1, 0, 0)).has_value()); // 24-bit RLE
    EXPECT_FALSE(DibToFrameImage(Header(4, 4, 8, 2, 0, 0)).has_value());  // 8-bit RLE4
    Bytes shortData = Uncompressed(24);
    // The byte removed is only padding of the last row, yet the bitmap must be refused: rows count
    // with their full stride.
    shortData.resize(shortData.size() - 1);
    EXPECT_FALSE(DibToFrameImage(shortData).has_value());
    // One byte less than the header itself.
    EXPECT_FALSE(DibToFrameImage(Bytes(39, 0)).has_value());
    // A colour table running past the end of the data.
    EXPECT_FALSE(DibToFrameImage(Header(4, 4, 8, 0, 16, 0)).has_value());
}

} // namespace
