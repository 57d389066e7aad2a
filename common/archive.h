#pragma once
// Little-endian binary archive in the layout of the system's files: fixed-width numbers,
// IEEE 754 doubles, points and rectangles of signed 32-bit values, and archive strings
// (a length prefix in one of three forms, code page 932 bytes on disk, UTF-8 in memory).

#include "geometry.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Any malformed archive content.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The archive ended before a value was complete (a truncated file).
class ArchiveEndOfFile : public ArchiveError {
public:
    ArchiveEndOfFile() : ArchiveError("unexpected end of file") {}
};

// Writes values into a growing byte buffer; `bytes()` is the archive image.
class ArchiveWriter {
public:
    void writeU8(uint8_t v) { m_data.push_back(v); }
    void writeI8(int8_t v) { writeU8(static_cast<uint8_t>(v)); }
    void writeU16(uint16_t v);
    void writeI16(int16_t v) { writeU16(static_cast<uint16_t>(v)); }
    void writeU32(uint32_t v);
    void writeI32(int32_t v) { writeU32(static_cast<uint32_t>(v)); }
    void writeU64(uint64_t v);
    void writeI64(int64_t v) { writeU64(static_cast<uint64_t>(v)); }
    void writeDouble(double v);
    void writePoint(const PointI& p);
    void writeRect(const RectI& r);
    // UTF-8 text, stored as code page 932 bytes behind the shortest length prefix.
    void writeString(std::string_view utf8);
    // Raw bytes as they are (sample pixel blocks and the like).
    void writeBytes(std::span<const uint8_t> bytes);

    const std::vector<uint8_t>& bytes() const { return m_data; }
    std::vector<uint8_t> takeBytes() { return std::move(m_data); }

private:
    std::vector<uint8_t> m_data;
};

// Reads values from a byte buffer. Every read past the end throws ArchiveEndOfFile.
class ArchiveReader {
public:
    explicit ArchiveReader(std::vector<uint8_t> data) : m_data(std::move(data)) {}
    // Reads the whole file; throws ArchiveError with the system's reason when it cannot.
    // Only regular files are read (a device or FIFO is refused without blocking), and a
    // file larger than any of the suite's files can be (kMaxFileBytes) is refused unread.
    static ArchiveReader fromFile(const std::filesystem::path& path);
    static constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;

    uint8_t readU8();
    int8_t readI8() { return static_cast<int8_t>(readU8()); }
    uint16_t readU16();
    int16_t readI16() { return static_cast<int16_t>(readU16()); }
    uint32_t readU32();
    int32_t readI32() { return static_cast<int32_t>(readU32()); }
    uint64_t readU64();
    int64_t readI64() { return static_cast<int64_t>(readU64()); }
    double readDouble();
    PointI readPoint();
    RectI readRect();
    // An archive string in any of its forms, narrow or wide, returned as UTF-8.
    std::string readString();
    std::vector<uint8_t> readBytes(size_t count);

    size_t position() const { return m_pos; }
    size_t size() const { return m_data.size(); }
    size_t remaining() const { return m_data.size() - m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }

private:
    const uint8_t* take(size_t count);
    uint32_t readStringLength(bool& wide);

    std::vector<uint8_t> m_data;
    size_t m_pos = 0;
};

// The bytes of a regular file of at most `maxBytes`, as ArchiveReader::fromFile reads them;
// throws ArchiveError with the reason otherwise.
std::vector<uint8_t> readFileBytes(const std::filesystem::path& path,
                                   uint64_t maxBytes = ArchiveReader::kMaxFileBytes);

// The file that an output named `path` really is: a symbolic link is followed to its final
// target, which need not exist yet. Empty with `error` set when that target exists and is not
// a regular file (a FIFO, a device, a folder, a socket) or the links loop: such a node is
// never replaced by an output.
std::optional<std::filesystem::path> regularOutputTarget(const std::filesystem::path& path,
                                                         std::string* error = nullptr);

// Writes `bytes` to a temporary file beside `path`, flushes it and renames it over `path`,
// so a failure never leaves a half-written file. Returns false and sets `error` on failure.
// A symbolic link is written through: the temporary is made beside its final target and
// renamed over that, so the link stays. A FIFO, device or folder is refused, never replaced.
// The temporary is "NAME.velvix-tmp-HOST-PID-XXXXXX"; a killed writer's temporaries of
// `path` (their process is gone, or they are older than kStaleTemporarySeconds) are
// removed before the next write of `path`, a live writer's never.
bool writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string* error = nullptr);
inline constexpr int kStaleTemporarySeconds = 3600;
// Removes the stale temporaries of `path` described above; returns how many it removed.
int removeStaleTemporaries(const std::filesystem::path& path);
