#include "archive.h"

#include "codepage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

void ArchiveWriter::writeU16(uint16_t v) {
    m_data.push_back(static_cast<uint8_t>(v));
    m_data.push_back(static_cast<uint8_t>(v >> 8));
}

void ArchiveWriter::writeU32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
        m_data.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ArchiveWriter::writeU64(uint64_t v) {
    for (int i = 0; i < 8; ++i)
        m_data.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ArchiveWriter::writeDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    writeU64(bits);
}

void ArchiveWriter::writePoint(const PointI& p) {
    writeI32(p.x);
    writeI32(p.y);
}

void ArchiveWriter::writeRect(const RectI& r) {
    writeI32(r.left);
    writeI32(r.top);
    writeI32(r.right);
    writeI32(r.bottom);
}

void ArchiveWriter::writeString(std::string_view utf8) {
    const std::string bytes = utf8ToCp932(utf8);
    const size_t n = bytes.size();
    if (n < 0xFF) {
        writeU8(static_cast<uint8_t>(n));
    } else if (n < 0xFFFE) {
        writeU8(0xFF);
        writeU16(static_cast<uint16_t>(n));
    } else {
        writeU8(0xFF);
        writeU16(0xFFFF);
        writeU32(static_cast<uint32_t>(n));
    }
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
}

void ArchiveWriter::writeBytes(std::span<const uint8_t> bytes) {
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
}

ArchiveReader ArchiveReader::fromFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ArchiveError("cannot open " + path.string() + ": " + std::strerror(errno));
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (in.bad())
        throw ArchiveError("cannot read " + path.string());
    return ArchiveReader(std::move(data));
}

const uint8_t* ArchiveReader::take(size_t count) {
    if (count > m_data.size() - m_pos)
        throw ArchiveEndOfFile();
    const uint8_t* p = m_data.data() + m_pos;
    m_pos += count;
    return p;
}

uint8_t ArchiveReader::readU8() {
    return *take(1);
}

uint16_t ArchiveReader::readU16() {
    const uint8_t* p = take(2);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ArchiveReader::readU32() {
    const uint8_t* p = take(4);
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t ArchiveReader::readU64() {
    const uint8_t* p = take(8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

double ArchiveReader::readDouble() {
    uint64_t bits = readU64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

PointI ArchiveReader::readPoint() {
    PointI p;
    p.x = readI32();
    p.y = readI32();
    return p;
}

RectI ArchiveReader::readRect() {
    RectI r;
    r.left = readI32();
    r.top = readI32();
    r.right = readI32();
    r.bottom = readI32();
    return r;
}

uint32_t ArchiveReader::readStringLength(bool& wide) {
    uint8_t b = readU8();
    if (b < 0xFF)
        return b;
    uint16_t w = readU16();
    if (w == 0xFFFE) {
        // Wide-string marker: the length follows again, counted in 16-bit characters. A
        // second marker is not a length (and must not recurse without end).
        if (wide)
            throw ArchiveError("archive string: repeated wide-string marker");
        wide = true;
        return readStringLength(wide);
    }
    if (w < 0xFFFF)
        return w;
    return readU32();
}

std::string ArchiveReader::readString() {
    bool wide = false;
    const uint32_t n = readStringLength(wide);
    if (!wide) {
        const uint8_t* p = take(n);
        return cp932ToUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
    }
    if (n > remaining() / 2)
        throw ArchiveEndOfFile();
    std::u16string text(n, u'\0');
    for (uint32_t i = 0; i < n; ++i)
        text[i] = static_cast<char16_t>(readU16());
    return utf16ToUtf8(text);
}

std::vector<uint8_t> ArchiveReader::readBytes(size_t count) {
    const uint8_t* p = take(count);
    return std::vector<uint8_t>(p, p + count);
}

bool writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error)
            *error = what + ": " + std::strerror(errno);
        return false;
    };
    std::string tmpl = path.string() + ".tmp-XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return fail("cannot create a temporary file beside " + path.string());
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int saved = errno;
            ::close(fd);
            ::unlink(tmpl.c_str());
            errno = saved;
            return fail("cannot write " + path.string());
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Keep the permissions a plain new file would get (mkstemp makes it 0600).
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int saved = errno;
        ::unlink(tmpl.c_str());
        errno = saved;
        return fail("cannot write " + path.string());
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(tmpl.c_str());
        errno = saved;
        return fail("cannot replace " + path.string());
    }
    return true;
}
