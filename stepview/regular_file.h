#pragma once
// Reading the illustration folder's files without ever waiting on one: only a regular file
// is opened for its contents. A folder, a named pipe, a device or a socket standing where a
// list or a picture belongs is refused at once, as reading it could block the program.

#include <QByteArray>
#include <QString>

namespace stepview {

enum class FileStatus { Ok, NotFound, NotRegular, CannotOpen };

struct FileBytes {
    FileStatus status = FileStatus::Ok;
    QByteArray bytes; // the whole file when status is Ok, else empty
    QString reason;   // why the file could not be read (empty when it could)
    bool ok() const { return status == FileStatus::Ok; }
};

// The contents of `path`. Checked with stat before it is opened (a device is never opened),
// opened without blocking and checked again on the open descriptor, so a file replaced by
// a pipe in between is refused as well.
FileBytes ReadRegularFile(const QString& path);

} // namespace stepview
