/*
 * Encodes and decodes values as a little-endian byte stream in memory, and loads and saves whole
 * files. The writer appends to one growing buffer; the reads go through take(), which checks the
 * bounds and advances the position, so values must be read in the order they were written. Text is
 * UTF-8 in memory and code page 932 in the stream, with a length prefix of variable size. Loading
 * and decoding report failure by exceptions, while saving returns false with a message. Saving
 * resolves symbolic links, clears abandoned temporaries, writes a new temporary beside the target
 * and renames it into place.
 */
#include "archive.h"

#include "codepage.h"
#include "writer_liveness.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

// Low byte first whatever the host's byte order: 0x1234 becomes 34 12.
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

// Copies the bit pattern, so the value comes back exactly, including infinities and negative zero.
// 1.0 is stored as six zero bytes, then F0 3F.
void ArchiveWriter::writeDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    writeU64(bits);
}

void ArchiveWriter::writePoint(const PointI& p) {
    writeI32(p.x);
    writeI32(p.y);
}

// This field order is part of the format; readRect must keep the same one.
void ArchiveWriter::writeRect(const RectI& r) {
    writeI32(r.left);
    writeI32(r.top);
    writeI32(r.right);
    writeI32(r.bottom);
}

// The prefix counts the converted bytes, not characters. A text of 300 bytes gets the prefix FF 2C
// 01.
void ArchiveWriter::writeString(std::string_view utf8) {
    const std::string bytes = utf8ToCp932(utf8);
    const size_t n = bytes.size();
    // 0xFF announces a longer length, so 254 is the largest that fits in the single byte.
    if (n < 0xFF) {
        writeU8(static_cast<uint8_t>(n));
    } else if (n < 0xFFFE) {
        // Stops at 0xFFFD, because readStringLength takes 0xFFFE as the wide-string marker and
        // 0xFFFF as the sign that four more bytes follow. A text of 65534 bytes therefore uses the
        // longest form.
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
    return ArchiveReader(readFileBytes(path));
}

// Returns the whole file or throws ArchiveError; an empty file gives an empty vector.
std::vector<uint8_t> readFileBytes(const std::filesystem::path& path, uint64_t maxBytes) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw ArchiveError("cannot open " + path.string() + ": " + std::strerror(errno));
    // Closes the descriptor on every way out, including the throws below.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw ArchiveError("cannot read " + path.string() + ": " + std::strerror(errno));
    // The check uses the open descriptor rather than the path, so it applies to the very file that
    // is read, even if the name is replaced meanwhile.
    if (!S_ISREG(st.st_mode))
        throw ArchiveError("cannot read " + path.string() + ": not a regular file");
    // Comes before the allocation, so a huge file is refused without reserving memory for it.
    if (static_cast<uint64_t>(st.st_size) > maxBytes)
        throw ArchiveError("cannot read " + path.string() + ": " + std::to_string(st.st_size) +
                           " bytes is larger than any of the suite's files");
    // A file that grows while it is read is read up to the size it had.
    std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ArchiveError("cannot read " + path.string() + ": " + std::strerror(errno));
        // The file became shorter after fstat; the resize below drops the part that was not
        // filled.
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    data.resize(done);
    return data;
}

// Comparing with the bytes left, rather than adding count to the position, cannot overflow for a
// huge count. On a throw the position stays where it was. The pointer points into the reader's own
// buffer.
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
    // Starts with the highest byte, so that each shift moves it further up and p[0] ends lowest.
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

// Separate statements fix the order of the reads; as arguments of one call they could be evaluated
// in any order.
RectI ArchiveReader::readRect() {
    RectI r;
    r.left = readI32();
    r.top = readI32();
    r.right = readI32();
    r.bottom = readI32();
    return r;
}

// Returns the count and sets wide when it is in 16-bit characters. 03 means 3 bytes, FF 2C 01
// means 300 bytes, and FF FE FF 03 means 3 wide characters. The caller must pass wide as false.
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
        // take() checks n against the data left, so a false length fails before any text is built.
        const uint8_t* p = take(n);
        return cp932ToUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
    }
    // Checked before the allocation, since n may be as large as 4 billion in a damaged file.
    // Halving the remainder avoids doubling n, which could overflow 32 bits.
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

namespace {

// Shared by writeFileAtomically, which builds names with it, and removeStaleTemporaries, which
// recognizes them by it.
constexpr std::string_view kTempMarker = ".velvix-tmp-";

} // namespace

// Deletes temporaries that interrupted saves of this one file left beside it, and returns how many
// went. Errors are not reported: an entry that cannot be examined or removed is passed over, and
// an unreadable folder ends the search.
int removeStaleTemporaries(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    // A bare file name has no parent path, so the current folder is searched.
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string name = path.filename().string();
    const std::string ours = name + std::string(kTempMarker);
    const std::string older = name + ".tmp-"; // earlier versions: NAME.tmp-XXXXXX
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    int removed = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        bool stale = false;
        const bool isOurs = entry.compare(0, ours.size(), ours) == 0;
        // The exact length protects other files: beside a.kvt, the name a.kvt.tmp-copy has four
        // characters after the dash, not six, and is left alone.
        const bool isOlder =
            entry.size() == older.size() + 6 && entry.compare(0, older.size(), older) == 0;
        if (!isOurs && !isOlder)
            continue;
        std::error_code sec;
        // is_regular_file follows links, so links need the second test.
        if (!it->is_regular_file(sec) || it->is_symlink(sec))
            continue;
        const auto written = fs::last_write_time(it->path(), sec);
        if (sec)
            continue;
        // Age alone condemns either kind of name. A younger file goes only if its name tells which
        // process wrote it and that process is gone; the older form carries no such information
        // and waits for its age.
        if (now - written > std::chrono::seconds(kStaleTemporarySeconds))
            stale = true;
        else if (isOurs && WriterOfTemporaryGone(entry.substr(ours.size())))
            stale = true; // HOST-PID-XXXXXX after the marker
        if (stale && fs::remove(it->path(), sec))
            ++removed;
    }
    return removed;
}

// Finds the file that a save should replace. Links are followed here because a rename onto a link
// would replace the link itself and leave its target unchanged.
std::optional<std::filesystem::path> regularOutputTarget(const std::filesystem::path& path,
                                                         std::string* error) {
    namespace fs = std::filesystem;
    constexpr int kMaxLinks = 40; // what the kernel itself follows
    fs::path current = path;
    // Up to 40 links are followed, and the last pass examines what the fortieth points to.
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            // Also reached for a link whose target does not exist yet; the target is then created.
            // A missing folder ends here too, and creating the temporary fails later.
            if (errno == ENOENT)
                return current; // a new file
            if (error)
                *error = "cannot reach " + path.string() + ": " + std::strerror(errno);
            return std::nullopt;
        }
        if (S_ISREG(st.st_mode))
            return current;
        if (!S_ISLNK(st.st_mode)) {
            if (error)
                *error = path.string() + " is not a regular file (a folder, FIFO or device); " +
                         "choose a file name";
            return std::nullopt;
        }
        std::error_code ec;
        const fs::path next = fs::read_symlink(current, ec);
        if (ec) {
            if (error)
                *error = "cannot read the link " + path.string() + ": " + ec.message();
            return std::nullopt;
        }
        // A relative target counts from the folder of the link: /a/b pointing to ../c/d becomes
        // /a/../c/d.
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    if (error)
        *error = path.string() + " is a loop of symbolic links";
    return std::nullopt;
}

// Until the rename the old file is untouched, so a failure before it leaves the previous contents
// in place.
bool writeFileAtomically(const std::filesystem::path& output, std::span<const uint8_t> bytes,
                         std::string* error) {
    const std::optional<std::filesystem::path> target = regularOutputTarget(output, error);
    if (!target)
        return false;
    const std::filesystem::path& path = *target;
    // Reads errno, so the callers below restore it after any cleanup that could change it.
    auto fail = [&](const std::string& what) {
        if (error)
            *error = what + ": " + std::strerror(errno);
        return false;
    };
    removeStaleTemporaries(path);
    // The temporary lies in the target's folder because rename cannot cross file systems. Host and
    // process number in the name let a later save tell whether its writer still runs.
    std::string tmpl = path.string() + std::string(kTempMarker) + TemporaryHostName() + "-" +
                       std::to_string(::getpid()) + "-XXXXXX";
    // mkstemp replaces the six X in place, so tmpl holds the real name from here on.
    int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return fail("cannot create a temporary file beside " + path.string());
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // write may accept only part of the data; the loop goes on with the rest.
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
    // The data must reach the disk before the rename; otherwise a power failure could leave the
    // final name on an incomplete file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int saved = errno;
        ::unlink(tmpl.c_str());
        errno = saved;
        return fail("cannot write " + path.string());
    }
    // The rename swaps the file in one step, so another process opening the name gets either the
    // old contents or the complete new ones.
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(tmpl.c_str());
        errno = saved;
        return fail("cannot replace " + path.string());
    }
    return true;
}
