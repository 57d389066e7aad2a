#pragma once
// Byte images of analysis files built straight from the file layout, independent of the
// writer under test: little-endian numbers, one-byte-length strings of code page 932 bytes.

#include "common/geometry.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

class ByteImage {
public:
    ByteImage& u8(uint8_t v) {
        m_bytes.push_back(v);
        return *this;
    }
    ByteImage& i16(int16_t v) { return le(static_cast<uint16_t>(v), 2); }
    ByteImage& i32(int32_t v) { return le(static_cast<uint32_t>(v), 4); }
    ByteImage& f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return le(bits, 8);
    }
    // A string given as its code page 932 bytes (shorter than 255).
    ByteImage& str(const std::string& cp932) {
        u8(static_cast<uint8_t>(cp932.size()));
        m_bytes.insert(m_bytes.end(), cp932.begin(), cp932.end());
        return *this;
    }
    ByteImage& pt(PointI p) { return i32(p.x).i32(p.y); }
    ByteImage& rc(RectI r) { return i32(r.left).i32(r.top).i32(r.right).i32(r.bottom); }
    ByteImage& raw(const std::vector<uint8_t>& b) {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    size_t size() const { return m_bytes.size(); }

private:
    template <class T> ByteImage& le(T v, int n) {
        for (int i = 0; i < n; ++i)
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    std::vector<uint8_t> m_bytes;
};

// "テスト" in code page 932.
inline const std::string kTestCp932 = "\x83\x65\x83\x58\x83\x67";

// The values every test image carries, so a test can compare what was loaded.
namespace img {
inline constexpr int kFrames = 3;
inline const std::string kDate = "20240131";
inline const std::string kMovie = "0000000007.avi";
inline constexpr uint8_t kPlane = 1;
inline constexpr int32_t kRotation = -1;
inline constexpr int32_t kSampleFrame = 2, kStart = 1, kEnd = 2;
inline constexpr double kScale = 12.5;
inline const std::vector<uint16_t> kFlags = {1, 0, 1};

// Sample i: 2 x 2 pixels, stride 8, pixels i*16 + k; sample 3 has no image.
inline int32_t sampleWidth(int i) {
    return i == 3 ? 0 : 2;
}
inline int32_t sampleHeight(int i) {
    return i == 3 ? 0 : 2;
}
inline int32_t sampleStride(int i) {
    return i == 3 ? 0 : 8;
}
inline PointI samplePos(int i) {
    return {10 + i, 20 + i};
}
inline RectI sampleRect(int i) {
    return {i, i, i + 5, i + 5};
}
inline int32_t sampleLimit(int i) {
    return 3 + i;
}
inline std::vector<uint8_t> samplePixels(int i) {
    std::vector<uint8_t> px(static_cast<size_t>(sampleStride(i) * sampleHeight(i)));
    for (size_t k = 0; k < px.size(); ++k)
        px[k] = static_cast<uint8_t>(i * 16 + static_cast<int>(k));
    return px;
}
inline RectI searchRect(int i) {
    return {i * 10, i * 10, i * 10 + 30, i * 10 + 30};
}

inline PointI upper(int f) {
    return {100 + f, 50 + f};
}
inline PointI lower0(int f) {
    return {110 + f, 80 + f};
}
inline PointI upperRight(int f) {
    return {90 + f, 45 + f};
}
inline PointI upperLeft(int f) {
    return {130 + f, 45 + f};
}
inline PointI lowerK(int f, int k) {
    return {f * 100 + k, k};
} // 0.0.0.8, k = 1 … 29
} // namespace img

struct ImageOptions {
    int slots = 4;                 // 0.0.0.8 only: slot count written (chase/pointUsed follow it)
    int32_t chaseHorz = 0;         // 0.0.0.8 only
    int16_t pointUsed = 1;         // 0.0.0.8 only
    bool cycleMethod = true;       // 0.0.0.7/8: write the optional last field
    int32_t frames = img::kFrames; // track records written
    std::optional<int32_t> declaredFrames; // N written, when not `frames`
};

inline void putSample(ByteImage& b, int i) {
    b.i32(img::sampleWidth(i)).i32(img::sampleHeight(i)).i32(img::sampleStride(i));
    b.pt(img::samplePos(i)).rc(img::sampleRect(i)).i32(img::sampleLimit(i));
    b.raw(img::samplePixels(i));
}

// The image of "KVT 0.0.0.<version>" in that version's field order.
inline ByteImage KvtImage(int version, const ImageOptions& o = {}) {
    ByteImage b;
    b.str("KVT 0.0.0." + std::to_string(version));
    const int slots = version == 8 ? o.slots : 4;
    const int32_t n = o.declaredFrames.value_or(o.frames);
    if (version >= 5) {
        b.str(img::kDate).str(kTestCp932).u8(img::kPlane);
        if (version >= 6)
            b.i32(img::kRotation);
        b.str(img::kMovie).i32(n);
        b.i32(img::kSampleFrame).i32(img::kStart).i32(img::kEnd);
        if (version == 8)
            b.i32(o.chaseHorz).i16(o.pointUsed).i16(static_cast<int16_t>(slots));
    } else {
        b.str(img::kMovie).i32(n).str(img::kDate).i32(n).u8(img::kPlane);
        b.i32(img::kSampleFrame).i32(img::kStart).i32(img::kEnd);
    }
    for (int i = 0; i < slots; ++i)
        putSample(b, i);
    for (int f = 0; f < o.frames; ++f) {
        if (version == 8) {
            b.pt(img::upper(f)).pt(img::lower0(f));
            for (int k = 1; k < 30; ++k)
                b.pt(img::lowerK(f, k));
            b.pt(img::upperRight(f)).pt(img::upperLeft(f));
        } else {
            b.pt(img::upper(f)).pt(img::lower0(f)).pt(img::upperRight(f)).pt(img::upperLeft(f));
        }
    }
    if (version >= 3)
        b.f64(img::kScale);
    if (version == 3 || version == 4)
        b.i32(2).i32(1).i32(2).i32(3).i32(4); // two unused pairs
    if (version >= 5) {
        b.i32(static_cast<int32_t>(img::kFlags.size()));
        for (uint16_t f : img::kFlags)
            b.i16(static_cast<int16_t>(f));
    }
    if (version >= 7) {
        for (int i = 0; i < slots; ++i)
            b.rc(img::searchRect(i));
        b.i32(1).i32(45).f64(72.5);
        if (o.cycleMethod)
            b.i16(1);
    }
    return b;
}
