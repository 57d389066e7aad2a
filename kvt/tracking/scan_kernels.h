#pragma once
// Inner loops of the marker search, written so that the compiler vectorises them: plain
// loops over planar bytes in blocks of 16, no branches, no early exit. Callers pad every
// row so that whole blocks can be read; the padding is never valid.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr size_t kBlock = 16;

inline uint8_t AbsDiff(uint8_t a, uint8_t b) {
    const uint8_t hi = a > b ? a : b;
    const uint8_t lo = a > b ? b : a;
    return static_cast<uint8_t>(hi - lo);
}

// One row of 24-bit blue-green-red pixels into three planes.
inline void SplitBgrRow(const uint8_t* __restrict src, uint8_t* __restrict r, uint8_t* __restrict g,
                        uint8_t* __restrict b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        b[i] = src[3 * i];
        g[i] = src[3 * i + 1];
        r[i] = src[3 * i + 2];
    }
}

// Sum of 16 bytes whose total is below 256.
inline unsigned SumBytes16(const uint8_t* v) {
    uint64_t a, b;
    std::memcpy(&a, v, 8);
    std::memcpy(&b, v + 8, 8);
    return static_cast<unsigned>(((a + b) * 0x0101010101010101ull) >> 56);
}

// Number of positions i < 16 * blocks with valid[i] = 1 whose colour differs from the
// sample's by at most the channel's limit in every channel.
inline unsigned CountColourMatches(const uint8_t* __restrict fr, const uint8_t* __restrict fg,
                                   const uint8_t* __restrict fb, const uint8_t* __restrict sr,
                                   const uint8_t* __restrict sg, const uint8_t* __restrict sb,
                                   const uint8_t* __restrict valid, size_t blocks, uint8_t limR,
                                   uint8_t limG, uint8_t limB) {
    unsigned count = 0;
    // Per-lane byte counters hold at most 15 blocks.
    for (size_t b0 = 0; b0 < blocks; b0 += 15) {
        alignas(16) uint8_t acc[kBlock] = {};
        const size_t end = std::min(blocks, b0 + 15) * kBlock;
        for (size_t j = b0 * kBlock; j < end; j += kBlock)
            for (size_t i = 0; i < kBlock; ++i)
                acc[i] +=
                    static_cast<uint8_t>((AbsDiff(fr[j + i], sr[j + i]) <= limR) &
                                         (AbsDiff(fg[j + i], sg[j + i]) <= limG) &
                                         (AbsDiff(fb[j + i], sb[j + i]) <= limB) & valid[j + i]);
        count += SumBytes16(acc);
    }
    return count;
}

// Number of positions i < 16 * blocks with mask[i] = 1 and valid[i] = 1.
inline unsigned CountMaskMatches(const uint8_t* __restrict mask, const uint8_t* __restrict valid,
                                 size_t blocks) {
    unsigned count = 0;
    for (size_t b0 = 0; b0 < blocks; b0 += 15) {
        alignas(16) uint8_t acc[kBlock] = {};
        const size_t end = std::min(blocks, b0 + 15) * kBlock;
        for (size_t j = b0 * kBlock; j < end; j += kBlock)
            for (size_t i = 0; i < kBlock; ++i)
                acc[i] += static_cast<uint8_t>(mask[j + i] & valid[j + i]);
        count += SumBytes16(acc);
    }
    return count;
}

// Sixteen neighbouring candidates at once, over `count` sample pixels: for pixel p, lane i
// compares frame position offsets[p] + i (of the planes R, G, B) with the pixel's colour
// (given 16 times in sR, sG, sB from p * 16) and counts into acc[i] when every channel is
// within its limit. acc[i] must stay below 256.
inline void LaneColourMatches(const uint8_t* __restrict R, const uint8_t* __restrict G,
                              const uint8_t* __restrict B, const size_t* __restrict offsets,
                              const uint8_t* __restrict sR, const uint8_t* __restrict sG,
                              const uint8_t* __restrict sB, size_t count, uint8_t limR,
                              uint8_t limG, uint8_t limB, uint8_t* __restrict acc) {
    alignas(16) uint8_t sum[kBlock] = {};
    alignas(16) uint8_t lr[kBlock], lg[kBlock], lb[kBlock];
    for (size_t i = 0; i < kBlock; ++i) {
        lr[i] = limR;
        lg[i] = limG;
        lb[i] = limB;
    }
    for (size_t p = 0; p < count; ++p) {
        const uint8_t* fr = R + offsets[p];
        const uint8_t* fg = G + offsets[p];
        const uint8_t* fb = B + offsets[p];
        const uint8_t* sr = sR + p * kBlock;
        const uint8_t* sg = sG + p * kBlock;
        const uint8_t* sb = sB + p * kBlock;
        for (size_t i = 0; i < kBlock; ++i)
            sum[i] += static_cast<uint8_t>((AbsDiff(fr[i], sr[i]) <= lr[i]) &
                                           (AbsDiff(fg[i], sg[i]) <= lg[i]) &
                                           (AbsDiff(fb[i], sb[i]) <= lb[i]));
    }
    for (size_t i = 0; i < kBlock; ++i)
        acc[i] += sum[i];
}

// The same with a precomputed match mask (0 or 1 per frame position).
inline void LaneMaskMatches(const uint8_t* __restrict mask, const size_t* __restrict offsets,
                            size_t count, uint8_t* __restrict acc) {
    alignas(16) uint8_t sum[kBlock] = {};
    for (size_t p = 0; p < count; ++p) {
        const uint8_t* m = mask + offsets[p];
        for (size_t i = 0; i < kBlock; ++i)
            sum[i] += m[i];
    }
    for (size_t i = 0; i < kBlock; ++i)
        acc[i] += sum[i];
}
