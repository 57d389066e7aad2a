/*
 * Lists folders for a backup and copies single files so that a target name never shows
 * half-written data. CopyFileAt reads the source's status, and CopyStatted compares times, fills a
 * temporary file through CopyData, stamps it with the source's times and renames it into place.
 * Because the copy carries the source's time, a later run finds the two equal and leaves the file
 * alone. RemoveStaleCopies recognises leftovers by the same prefix and ".tmp" ending that
 * CopyStatted gives its temporary names, so the two must change together. Failures travel as errno
 * values in the results.
 */
#include "backup/backup_files.h"

#include "common/writer_liveness.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Converts ASCII letters only, so the outcome does not depend on the locale and other bytes pass
// unchanged.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only `a` is converted, so `upper` must already be in capitals or nothing with letters can match.
bool UpperEquals(std::string_view a, std::string_view upper) {
    return a.size() == upper.size() && std::equal(a.begin(), a.end(), upper.begin(),
                                                  [](char x, char y) { return Upper(x) == y; });
}

// One block is 1048576 bytes. It bounds how much is copied between two looks at `abandon` and
// between two progress reports.
constexpr std::size_t kBlock = 1 << 20;

// Copies the rest of `in` to `out`: kernel copy first, plain reads and writes where the
// file systems do not allow it. Returns 0, an errno, or -1 when abandoned.
int CopyData(int in, int out, const std::atomic<bool>& abandon, const CopyProgress& progress) {
    bool kernelCopy = true;
    std::vector<char> buffer;
    uint64_t written = 0;
    for (;;) {
        if (abandon.load(std::memory_order_relaxed))
            return -1;
        if (kernelCopy) {
            // Null offsets make the kernel advance both descriptors' own positions, so the read
            // and write fallback continues exactly where the last kernel copy ended.
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kBlock, 0);
            if (n > 0) {
                written += static_cast<uint64_t>(n);
                if (progress)
                    progress(written);
                continue;
            }
            if (n == 0)
                return 0;
            if (errno == EINTR)
                continue;
            // These errors mean the kernel cannot copy between these two files, and the loop falls
            // through to read and write for the rest. Another error, such as ENOSPC, ends the
            // copy.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
                errno != EPERM)
                return errno;
            kernelCopy = false;
            buffer.resize(kBlock);
        }
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write may take fewer bytes than offered: of 1000 bytes with 600 written, the next
        // round offers the remaining 400 from offset 600.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes sets no errno and would repeat forever, so it counts as EIO.
            if (w <= 0)
                return w < 0 ? errno : EIO;
            done += w;
        }
        written += static_cast<uint64_t>(n);
        if (progress)
            progress(written);
    }
}

// Closes its descriptor on every return path. Code that closes it by hand must set `fd` to -1, or
// the destructor closes the number a second time.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Tells a missing target folder from other errors; CopyWalk leaves the folder on the former, as
// its other files would fail too.
bool IsPathError(int error) {
    return error == ENOENT || error == ENOTDIR;
}

CopyResult Failed(int error, bool pathNotFound = false) {
    return {CopyResult::kFailed, error, pathNotFound};
}

} // namespace

int RemoveStaleCopies(int dstDir) {
    // CopyWalk calls this even when the target folder could not be opened.
    if (dstDir < 0)
        return 0;
    // closedir also closes the descriptor under it, so the listing works on a duplicate and the
    // caller's stays open. Duplicates share one read position, hence the rewind before reading.
    const int own = ::dup(dstDir);
    if (own < 0)
        return 0;
    DIR* dir = ::fdopendir(own);
    if (dir == nullptr) {
        ::close(own);
        return 0;
    }
    ::rewinddir(dir);
    const time_t now = ::time(nullptr);
    // Names are gathered first and removed after the listing ends, so the folder does not change
    // while it is being read.
    std::vector<std::string> stale;
    while (const dirent* d = ::readdir(dir)) {
        const std::string_view name = d->d_name;
        if (name.substr(0, kTempPrefix.size()) != kTempPrefix || name.size() < 4 ||
            name.substr(name.size() - 4) != ".tmp")
            continue;
        struct stat st {};
        if (::fstatat(dstDir, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Age is tested first, so the writer is looked up only for files up to 3600 seconds old.
        // It is given the name without the prefix, such as "HOST-12-0.tmp".
        if (now - st.st_mtime > 3600 ||
            WriterOfTemporaryGone(std::string(name.substr(kTempPrefix.size()))))
            stale.emplace_back(name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& name : stale)
        removed += ::unlinkat(dstDir, name.c_str(), 0) == 0;
    return removed;
}

bool IsSkippedFile(std::string_view name) {
    if (name == "~PVSW~.LOC")
        return true;
    if (name.size() >= 5 && UpperEquals(name.substr(name.size() - 4), ".LCK"))
        return true;
    return UpperEquals(name, "THUMBS.DB");
}

bool ListFolder(int dirFd, std::vector<FolderEntry>& entries) {
    entries.clear();
    const int own = ::dup(dirFd);
    if (own < 0)
        return false;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return false;
    }
    ::rewinddir(dir);
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        FolderEntry entry{std::string(name), FolderEntry::kFile};
        unsigned char type = e->d_type;
        // Some file systems leave the type unknown. This look, which does not follow links, only
        // finds out whether the entry is a link; anything else stays unknown and is classified
        // below.
        if (type == DT_UNKNOWN) {
            struct stat lst {};
            if (::fstatat(dirFd, e->d_name, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode))
                type = DT_LNK;
        }
        entry.link = type == DT_LNK;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dirFd, e->d_name, &st, 0) != 0) {
                const int error = errno;
                if (entry.link && (error == ENOENT || error == ENOTDIR || error == ELOOP)) {
                    entry.kind = FolderEntry::kBrokenLink;
                    entry.error = error;
                    entries.push_back(std::move(entry));
                    continue;
                }
                type = DT_REG; // unreadable: its copy reports the error
            } else if (S_ISDIR(st.st_mode))
                type = DT_DIR;
            else if (S_ISREG(st.st_mode))
                type = DT_REG;
            else
                type = DT_FIFO;
        }
        // DT_FIFO above merely stands for "neither folder nor regular file" and ends here as
        // kOther.
        entry.kind = type == DT_DIR   ? FolderEntry::kFolder
                     : type == DT_REG ? FolderEntry::kFile
                                      : FolderEntry::kOther;
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    // readdir promises no order; sorting by bytes lets the counting and copying passes meet
    // entries in the same sequence.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return true;
}

int64_t WholeSeconds(int64_t sec, long nsec) {
    // timespec keeps nanoseconds in [0, 1e9), so the seconds are already rounded down;
    // a negative remainder from elsewhere is folded in.
    return nsec < 0 ? sec - 1 : sec;
}

namespace {

// CopyFileAt once the source's status `sst` is known.
CopyResult CopyStatted(int srcDir, const std::string& name, const struct stat& sst, int dstDir,
                       int dstError, const std::atomic<bool>& abandon,
                       const CopyProgress& progress) {
    if (dstDir < 0)
        return Failed(dstError, IsPathError(dstError));

    bool overwrite = false;
    struct stat tst {};
    if (::fstatat(dstDir, name.c_str(), &tst, 0) == 0) {
        // Fractions are ignored, so a target file system that stores only whole seconds does not
        // cause a new copy each run: source 100.9 against target 100.0 compares 100 <= 100 and is
        // not newer.
        if (WholeSeconds(sst.st_mtim.tv_sec, sst.st_mtim.tv_nsec) <=
            WholeSeconds(tst.st_mtim.tv_sec, tst.st_mtim.tv_nsec))
            return {CopyResult::kNotNewer, 0, false};
        overwrite = true;
    } else if (errno != ENOENT) {
        return Failed(errno, IsPathError(errno));
    }

    Fd src{::openat(srcDir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (src.fd < 0)
        return Failed(errno);

    // Shared by all calls in the process, so two copies never get the same number; host and
    // process number separate other writers.
    static std::atomic<unsigned> sequence{0};
    std::string temp;
    Fd out;
    for (;;) {
        temp = std::string(kTempPrefix) + TemporaryHostName() + "-" +
               std::to_string(::getpid()) + "-" + std::to_string(sequence.fetch_add(1)) + ".tmp";
        // O_EXCL refuses an existing file, and EEXIST simply tries the next number. The mask keeps
        // only the rwx bits: 04755 becomes 0755.
        out.fd = ::openat(dstDir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          sst.st_mode & 0777);
        if (out.fd >= 0)
            break;
        if (errno != EEXIST)
            return Failed(errno, IsPathError(errno));
    }
    // A negative `error` is CopyData's -1 for abandoned; errno values are positive. The argument
    // is evaluated before the close and unlink here can change errno.
    auto discard = [&](int error) {
        ::close(out.fd);
        out.fd = -1;
        ::unlinkat(dstDir, temp.c_str(), 0);
        return error < 0 ? CopyResult{CopyResult::kAbandoned, 0, false} : Failed(error);
    };

    if (const int rc = CopyData(src.fd, out.fd, abandon, progress); rc != 0)
        return discard(rc);
    // Set after the last write, which would otherwise move the modification time to now, and
    // before the rename, so the final name appears with its proper time.
    const struct timespec times[2] = {sst.st_atim, sst.st_mtim};
    if (::futimens(out.fd, times) != 0)
        return discard(errno);
    // Some file systems report a failed write only at close, so the result is checked before the
    // rename can replace a good older copy.
    const int closed = ::close(out.fd);
    out.fd = -1;
    if (closed != 0) {
        const int error = errno;
        ::unlinkat(dstDir, temp.c_str(), 0);
        return Failed(error);
    }

    // renameat replaces the older target in one step. Where no target was seen, RENAME_NOREPLACE
    // keeps a file that has appeared since from being overwritten.
    int renamed = overwrite
                      ? ::renameat(dstDir, temp.c_str(), dstDir, name.c_str())
                      : ::renameat2(dstDir, temp.c_str(), dstDir, name.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && !overwrite && (errno == EINVAL || errno == ENOSYS))
        renamed = ::renameat(dstDir, temp.c_str(), dstDir, name.c_str()); // checked absent above
    if (renamed != 0) {
        // Saved first because unlinkat may overwrite errno.
        const int error = errno;
        ::unlinkat(dstDir, temp.c_str(), 0);
        if (error == EEXIST)
            return {CopyResult::kNotNewer, 0, false}; // made by someone else meanwhile
        return Failed(error);
    }
    return {CopyResult::kCopied, 0, false};
}

} // namespace

CopyResult CopyFileAt(int srcDir, const std::string& name, int dstDir, int dstError,
                      const std::atomic<bool>& abandon, const CopyProgress& progress) {
    // The times are read before the data: a source changed meanwhile gets a copy older
    // than itself, which the next run replaces.
    struct stat sst {};
    if (::fstatat(srcDir, name.c_str(), &sst, 0) != 0)
        return Failed(errno);
    const uint64_t size = sst.st_size > 0 ? static_cast<uint64_t>(sst.st_size) : 0;
    CopyResult r = CopyStatted(srcDir, name, sst, dstDir, dstError, abandon, progress);
    // Set for each outcome, including failure and abandonment, because CopyWalk advances its byte
    // count by the whole size however the file ended.
    r.size = size;
    return r;
}
