/*
 * Reads a whole file into memory, or returns a status with a reason to show. ReadRegularFile
 * checks the path, opens it, checks the descriptor and then reads to the end; Failure builds each
 * refusal from a fresh result, so bytes already read are dropped.
 */
#include "stepview/regular_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stepview {

namespace {

FileBytes Failure(FileStatus status, const QString& reason) {
    FileBytes result;
    result.status = status;
    result.reason = reason;
    return result;
}

QString NotRegularReason() {
    return QStringLiteral("通常のファイルではありません (フォルダ、パイプ、デバイスなど)");
}

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

FileBytes ReadRegularFile(const QString& path) {
    if (path.isEmpty())
        return Failure(FileStatus::NotFound, QStringLiteral("ファイルがありません"));
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        // Saved at once, since later calls may overwrite errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return Failure(FileStatus::NotFound, QStringLiteral("ファイルがありません"));
        return Failure(FileStatus::CannotOpen, SystemReason(error));
    }
    if (!S_ISREG(info.st_mode))
        return Failure(FileStatus::NotRegular, NotRegularReason());

    // O_NONBLOCK keeps open from waiting for a writer if a pipe has taken the path since stat;
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Failure(FileStatus::CannotOpen, SystemReason(errno));
    FileBytes result;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Failure(FileStatus::NotRegular, NotRegularReason());
    }
    // The size is a hint only: the file may change while it is read.
    result.bytes.reserve(static_cast<qsizetype>(info.st_size));
    char chunk[65536];
    while (true) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            result.bytes.append(chunk, static_cast<qsizetype>(n));
            continue;
        }
        // A signal interrupted the read before any data arrived, so it is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return Failure(FileStatus::CannotOpen, SystemReason(error));
        }
        // Zero means the end of the file.
        break;
    }
    ::close(fd);
    return result;
}

} // namespace stepview
