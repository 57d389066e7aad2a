/*
 * Makes one blocking exchange over a local socket, a message line out and an answer line back, so
 * a silent peer can hold the caller for about two seconds.
 */
#include "viewer3d/viewer_notify.h"

#include <QLocalSocket>

#include <unistd.h>

QString AnalysisProgramSocketName() {
    // The user id keeps the names of different users on one machine apart.
    return QStringLiteral("velvix-kvt-%1").arg(getuid());
}

bool NotifyAnalysisProgram(const QString& socketName) {
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(500))
        return false;
    socket.write(
        QStringLiteral("%1 %2\n").arg(kViewerSavedMessage).arg(kViewerSavedWParam).toUtf8());
    if (!socket.waitForBytesWritten(500))
        return false;
    // The program answers each message with one line.
    const bool answered = socket.waitForReadyRead(1000) && socket.canReadLine();
    socket.disconnectFromServer();
    return answered;
}
