/*
 * Converts log records to and from their fixed 40-byte form, and reads or updates the log file
 * through POSIX descriptors. Reading loads the whole records and decodes them in turn. Writing
 * starts with the same load, because the number of records gives the append position and their
 * contents give the slot to replace; it then writes one encoded record at a multiple of
 * kLogRecordSize. Encoding and decoding must keep the same offsets, as nothing in a record
 * describes its layout.
 */
#include "backup/backup_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shifts the value instead of copying its memory, so the result does not depend on the host's byte
// order: 0x0102 in 4 bytes becomes 02 01 00 00.
void PutLE(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLE(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    // Each byte is widened to 64 bits before the shift; as an int it could not be shifted by 32 or
    // more.
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    return value;
}

// Narrows through uint32_t so that the sign comes back: FF FF FF FF reads as -1, not 4294967295.
int32_t GetI32(const uint8_t* in) {
    return static_cast<int32_t>(static_cast<uint32_t>(GetLE(in, 4)));
}

// Closes the descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Leaves a multiple of kLogRecordSize in `bytes`, which the callers rely on when they step through
// it and count records. A file of 95 bytes gives 80.
bool ReadAll(int fd, std::vector<uint8_t>& bytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    const std::size_t whole = static_cast<std::size_t>(st.st_size) / kLogRecordSize;
    bytes.resize(whole * kLogRecordSize);
    std::size_t done = 0;
    // pread may deliver less than was asked for, so the loop goes on from `done`.
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // The loop can stop inside a record, so the size is rounded down again: 60 bytes read leave
    // 40.
    bytes.resize(done / kLogRecordSize * kLogRecordSize);
    return true;
}

// Repeats until everything is written, since pwrite may take only a part. After a false return the
// first bytes of `data` may already be in the file.
bool WriteAt(int fd, const uint8_t* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string CBackupLogRecord::SetName() const {
    // The search is bounded by the array size because a name read from a file may have no zero
    // byte.
    const char* end = static_cast<const char*>(std::memchr(setName.data(), 0, setName.size()));
    return std::string(setName.data(), end ? end : setName.data() + setName.size());
}

void CBackupLogRecord::SetSetName(const std::string& name) {
    // Clearing first keeps letters of a longer earlier name from showing behind a shorter one. The
    // copy below stops at three, so the fourth byte stays zero.
    setName.fill(0);
    std::memcpy(setName.data(), name.data(), std::min<std::size_t>(name.size(), 3));
}

std::array<uint8_t, kLogRecordSize> EncodeLogRecord(const CBackupLogRecord& r) {
    std::array<uint8_t, kLogRecordSize> out{};
    std::memcpy(out.data(), r.setName.data(), 4);
    PutLE(out.data() + 4, static_cast<uint32_t>(r.generation), 4);
    PutLE(out.data() + 8, static_cast<uint64_t>(r.savedAt), 8);
    PutLE(out.data() + 16, static_cast<uint32_t>(r.completed), 4);
    PutLE(out.data() + 20, static_cast<uint32_t>(r.databaseGroup), 4);
    PutLE(out.data() + 24, static_cast<uint32_t>(r.othersGroup), 4);
    std::memcpy(out.data() + 28, r.reserved.data(), r.reserved.size());
    return out;
}

// `in` must point to kLogRecordSize readable bytes. The reserved bytes are carried along, so
// encoding the result again gives the same 40 bytes.
CBackupLogRecord DecodeLogRecord(const uint8_t* in) {
    CBackupLogRecord r;
    std::memcpy(r.setName.data(), in, 4);
    r.generation = GetI32(in + 4);
    r.savedAt = static_cast<int64_t>(GetLE(in + 8, 8));
    r.completed = GetI32(in + 16);
    r.databaseGroup = GetI32(in + 20);
    r.othersGroup = GetI32(in + 24);
    std::memcpy(r.reserved.data(), in + 28, r.reserved.size());
    return r;
}

std::vector<CBackupLogRecord> ReadBackupLog(const std::filesystem::path& log) {
    std::vector<CBackupLogRecord> records;
    Fd file{::open(log.c_str(), O_RDONLY | O_CLOEXEC)};
    std::vector<uint8_t> bytes;
    if (file.fd < 0 || !ReadAll(file.fd, bytes))
        return records;
    for (std::size_t at = 0; at < bytes.size(); at += kLogRecordSize)
        records.push_back(DecodeLogRecord(bytes.data() + at));
    return records;
}

bool WriteBackupLogRecord(const std::filesystem::path& log, const CBackupLogRecord& record,
                          int logMode) {
    // Opened for reading too, since the present records are needed before the write. The file is
    // created in either mode, so a replace on a missing log leaves an empty file and returns
    // false.
    Fd file{::open(log.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)};
    std::vector<uint8_t> bytes;
    if (file.fd < 0 || !ReadAll(file.fd, bytes))
        return false;
    const std::array<uint8_t, kLogRecordSize> encoded = EncodeLogRecord(record);
    const std::size_t count = bytes.size() / kLogRecordSize;
    if (logMode == kLogAppend)
        return WriteAt(file.fd, encoded.data(), encoded.size(),
                       static_cast<off_t>(count * kLogRecordSize));
    // Only the replaced record changes: writing it in place leaves every other byte,
    // a cut-short tail included, as it was.
    const std::string name = record.SetName();
    for (std::size_t i = 0; i < count; ++i) {
        const CBackupLogRecord old = DecodeLogRecord(bytes.data() + i * kLogRecordSize);
        // Names are compared up to their zero byte, so bytes behind it do not prevent a match.
        if (old.SetName() == name && old.generation == record.generation)
            return WriteAt(file.fd, encoded.data(), encoded.size(),
                           static_cast<off_t>(i * kLogRecordSize));
    }
    return false;
}
