#pragma once
// File-system steps of the backup walks: the skip rule, folder listing and the copy of one
// file unless the copy is at least as new.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Files neither counted nor copied: "~PVSW~.LOC" exactly, a name of five or more characters
// ending in ".LCK" in any case, and "THUMBS.DB" in any case.
bool IsSkippedFile(std::string_view name);

struct FolderEntry {
    // kBrokenLink: a symbolic link that leads nowhere (`error` ENOENT or ENOTDIR) or into a
    // loop of links (`error` ELOOP).
    enum Kind { kFile, kFolder, kOther, kBrokenLink };
    std::string name;
    Kind kind = kFile;
    bool link = false; // a symbolic link, classified by what it points to
    int error = 0;
};

// The entries of the open folder `dirFd` other than "." and "..", sorted by name. Symbolic
// links are classified by what they point to; one that cannot be followed because its
// target is missing or it loops is kBrokenLink, one that cannot be followed for another
// reason (permissions) a file, whose copy reports the error. FIFOs, sockets and devices are
// kOther. False when the folder cannot be read.
bool ListFolder(int dirFd, std::vector<FolderEntry>& entries);

// Modification time in whole seconds, rounded down.
int64_t WholeSeconds(int64_t sec, long nsec);

struct CopyResult {
    enum Status { kCopied, kNotNewer, kFailed, kAbandoned };
    Status status = kFailed;
    int error = 0;             // errno of a failure
    bool pathNotFound = false; // the target folder is missing or not a folder
    uint64_t size = 0;         // the source's size, once it could be read
};

// Told the bytes of the file written so far, after each block of a copy.
using CopyProgress = std::function<void(uint64_t written)>;

// Copies `name` of folder `srcDir` into folder `dstDir` under the same name, unless a
// target exists whose modification time (whole seconds) is not earlier than the source's.
// `dstDir` < 0 means the target folder could not be opened, with `dstError` its errno.
// The data goes to a temporary file in the target folder that gets the source's times and
// permission bits and is then renamed to the name, so the name never holds a partial copy;
// `abandon` is read between blocks, and when it is set the temporary file is removed and
// kAbandoned returned. `progress`, when given, hears of every block written.
CopyResult CopyFileAt(int srcDir, const std::string& name, int dstDir, int dstError,
                      const std::atomic<bool>& abandon, const CopyProgress& progress = {});

// Temporary files of CopyFileAt: this prefix, then HOST-PID-N.tmp.
inline constexpr std::string_view kTempPrefix = ".ltautobk-";

// Removes from the open folder `dstDir` the temporary files of copies that will never finish:
// those of a process of this machine that is gone, and any older than an hour (a writer of
// another machine, or of an earlier version without the host in the name). A live writer's
// are kept. Returns how many were removed.
int RemoveStaleCopies(int dstDir);
