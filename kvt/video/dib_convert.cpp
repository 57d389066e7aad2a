/*
 * Turns a packed bitmap held in memory into a 24-bit bottom-up frame image. DibToFrameImage checks
 * the header's numbers before using them as sizes or offsets, then finds the colour table behind
 * the header and the pixels behind the table. From there the data takes one of three paths: a
 * straight copy for matching 24-bit rows, DecodeRle for run-length data, or ConvertRow for each
 * other uncompressed row. Both decoders look indexed colours up through Palette, which points into
 * the caller's bytes and copies nothing.
 */
#include "kvt/video/dib_convert.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// The largest picture side accepted (keeps a damaged header from asking for gigabytes).
constexpr int32_t kMaxSide = 32768;

// Assembles the value byte by byte, lowest first, so neither the alignment of `p` nor the
// machine's byte order matters. The top byte is made unsigned before the shift because 0x80 << 24
// does not fit a signed int.
uint32_t U32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

struct Palette {
    const uint8_t* table = nullptr; // blue, green, red, reserved per entry
    uint32_t count = 0;

    // An index past the table gives black instead of a read beyond it, as when an 8-bit picture
    // states only 16 colours and a pixel says 200.
    void Put(uint8_t* pixel, uint32_t i) const {
        if (i < count) {
            std::memcpy(pixel, table + 4 * i, 3);
        } else {
            std::memset(pixel, 0, 3);
        }
    }
};

// Writes colour index `i` at (x, y) of the bottom-up image, clipped to the picture.
void PutIndex(FrameImage& out, const Palette& palette, int32_t x, int32_t y, uint32_t i) {
    if (x >= 0 && x < out.width && y >= 0 && y < out.height) {
        // The row offset is computed in size_t: 32768 rows of 98304 bytes exceed a 32-bit int.
        palette.Put(&out.bits[static_cast<size_t>(y) * out.stride + 3 * x], i);
    }
}

// Decodes 8-bit (`nibbles` false) or 4-bit run-length data; stops at the end of the bitmap
// code, the end of the data or the top of the picture.
void DecodeRle(std::span<const uint8_t> data, bool nibbles, const Palette& palette,
               FrameImage& out) {
    size_t at = 0;
    int32_t x = 0;
    int32_t y = 0;
    // Codes come in byte pairs, so a lone last byte ends decoding. Running out of data is no
    // error; the rows written so far stand.
    while (at + 1 < data.size() && y < out.height) {
        const uint8_t count = data[at];
        const uint8_t value = data[at + 1];
        at += 2;
        if (count > 0) {
            // For nibbles the two halves of the value alternate, high first: count 5 with value
            // 0x12 gives 1, 2, 1, 2, 1. A run does not wrap at the right edge; PutIndex drops the
            // excess until an end of line resets x.
            for (int i = 0; i < count; ++i, ++x) {
                const uint32_t index = nibbles ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value;
                PutIndex(out, palette, x, y, index);
            }
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            return;
        } else if (value == 2) { // delta: right and up
            if (at + 1 >= data.size()) {
                return;
            }
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else { // literal run, padded to an even byte count
            // Five nibble pixels take (5 + 1) / 2 = 3 bytes, and the pad byte added after the loop
            // moves `at` on by 4. The pad is not part of the length check, so a final run may lack
            // it.
            const size_t bytes = nibbles ? (value + 1u) / 2 : value;
            if (at + bytes > data.size()) {
                return;
            }
            for (int i = 0; i < value; ++i, ++x) {
                const uint8_t b = data[at + (nibbles ? i / 2 : i)];
                const uint32_t index = nibbles ? (i % 2 == 0 ? b >> 4 : b & 0x0F) : b;
                PutIndex(out, palette, x, y, index);
            }
            at += bytes + (bytes & 1);
        }
    }
}

void ConvertRow(const uint8_t* src, uint16_t bits, const Palette& palette, int32_t width,
                uint8_t* dst) {
    for (int32_t x = 0; x < width; ++x, dst += 3) {
        switch (bits) {
        case 4:
            palette.Put(dst, x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 0x0F);
            break;
        case 8:
            palette.Put(dst, src[x]);
            break;
        case 16: {
            const uint16_t v = U16(src + 2 * x);
            // Scaling by 255 / 31 maps 0 to 0, 16 to 131 and 31 to 255. Bit 15 is ignored.
            dst[0] = static_cast<uint8_t>((v & 0x1F) * 255 / 31);
            dst[1] = static_cast<uint8_t>(((v >> 5) & 0x1F) * 255 / 31);
            dst[2] = static_cast<uint8_t>(((v >> 10) & 0x1F) * 255 / 31);
            break;
        }
        case 24:
            std::memcpy(dst, src + 3 * x, 3);
            break;
        default: // 32
            std::memcpy(dst, src + 4 * x, 3);
            break;
        }
    }
}

} // namespace

std::optional<FrameImage> DibToFrameImage(std::span<const uint8_t> dib) {
    if (dib.size() < kBitmapInfoHeaderSize) {
        return std::nullopt;
    }
    const uint8_t* h = dib.data();
    const uint32_t headerSize = U32(h);
    const auto width = static_cast<int32_t>(U32(h + 4));
    auto height = static_cast<int32_t>(U32(h + 8));
    const uint16_t bits = U16(h + 14);
    const uint32_t compression = U32(h + 16);
    const uint32_t imageSize = U32(h + 20);
    const uint32_t colorsUsed = U32(h + 32);
    // Bounding the height here also keeps std::abs below defined, since the lowest 32-bit integer
    // has no positive counterpart. A width with its top bit set reads as negative and is refused.
    if (headerSize < kBitmapInfoHeaderSize || headerSize > dib.size() || width <= 0 ||
        width > kMaxSide || height < -kMaxSide || height > kMaxSide) {
        return std::nullopt;
    }
    const bool rle = (bits == 8 && compression == 1) || (bits == 4 && compression == 2);
    const bool plain =
        compression == 0 && (bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!rle && !plain) {
        return std::nullopt;
    }
    // Only uncompressed rows are flipped; run-length data with a negative height just loses the
    // sign.
    const bool topDown = height < 0 && plain;
    height = std::abs(height);
    if (height == 0) {
        const uint64_t size = imageSize;
        switch (bits) {
        case 4:
            height = static_cast<int32_t>(size * 2 / width);
            break;
        case 8:
            height = static_cast<int32_t>(size / width);
            break;
        default:
            height = static_cast<int32_t>(size / (bits / 8) / width);
            break;
        }
        if (height <= 0 || height > kMaxSide) {
            return std::nullopt;
        }
    }

    Palette palette;
    // A stated count holds at any depth, so a table in a 24-bit bitmap is stepped over. With no
    // count, an 8-bit bitmap and a 40-byte header has its pixels at 40 + 4 * 256 = 1064.
    palette.count = colorsUsed != 0 ? colorsUsed : (bits == 4 ? 16u : bits == 8 ? 256u : 0u);
    const uint64_t bitsOffset = uint64_t(headerSize) + 4ull * palette.count;
    if (bitsOffset > dib.size()) {
        return std::nullopt;
    }
    palette.table = dib.data() + headerSize;
    const std::span<const uint8_t> data = dib.subspan(static_cast<size_t>(bitsOffset));

    FrameImage out;
    out.width = width;
    out.height = height;
    out.stride = FrameImage::strideFor(width);
    const size_t outSize = static_cast<size_t>(out.stride) * height;
    if (bits == 24 && plain && !topDown && data.size() >= outSize) {
        // Already the frame image's layout: one copy, then clear the row padding.
        out.bits.assign(data.begin(), data.begin() + static_cast<ptrdiff_t>(outSize));
        for (int32_t y = 0; y < height && out.stride > 3 * width; ++y) {
            std::fill_n(&out.bits[static_cast<size_t>(y) * out.stride + 3 * width],
                        out.stride - 3 * width, uint8_t{0});
        }
        return out;
    }
    // The zero fill is what makes pixels skipped by run-length codes black, and it clears the row
    // padding for both paths below.
    out.bits.assign(outSize, 0);
    if (rle) {
        DecodeRle(data, bits == 4, palette, out);
        return out;
    }
    // Source rows are padded to 4 bytes: 5 pixels of 4 bits give (20 + 31) / 32 * 4 = 4 bytes.
    // ConvertRow checks no bounds and relies on the size test that follows.
    const uint64_t srcStride = (uint64_t(width) * bits + 31) / 32 * 4;
    if (srcStride * height > data.size()) {
        return std::nullopt;
    }
    for (int32_t y = 0; y < height; ++y) {
        // For three top-down rows, output row 0 comes from source row 2.
        const int32_t srcRow = topDown ? height - 1 - y : y;
        ConvertRow(data.data() + srcStride * srcRow, bits, palette, width,
                   &out.bits[static_cast<size_t>(y) * out.stride]);
    }
    return out;
}
