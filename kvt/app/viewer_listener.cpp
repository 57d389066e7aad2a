/*
 * Accepts connections on a per-user local socket, answers the lines a client sends and passes
 * well-formed messages on as a signal. Listen opens the server; from then on the event loop drives
 * the work, through OnConnection for new clients and OnReadable for their data, so the owning
 * thread must run one.
 */
#include "kvt/app/viewer_listener.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

QString ViewerListenerName() {
    return QStringLiteral("velvix-kvt-%1").arg(getuid());
}

CViewerListener::CViewerListener(QObject* parent)
    : QObject(parent), m_pServer(new QLocalServer(this)) {
    connect(m_pServer, &QLocalServer::newConnection, this, &CViewerListener::OnConnection);
}

bool CViewerListener::Listen(const QString& name) {
    // Must come before listen(), which applies the option when it creates the socket: access is
    // limited to the user running the program.
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_pServer->listen(name))
        return true;
    if (m_pServer->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // In use: a running program answers, a stale socket file does not.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(200))
        return false;
    QLocalServer::removeServer(name);
    return m_pServer->listen(name);
}

bool CViewerListener::IsListening() const {
    return m_pServer->isListening();
}

void CViewerListener::OnConnection() {
    while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// An incomplete line stays buffered until a later readyRead brings its newline. "10001 2957321"
// yields both numbers, "10001" alone gives wParam 0, and text that is no number is answered but
// emits no signal.
void CViewerListener::OnReadable(QLocalSocket* socket) {
    while (socket->canReadLine()) {
        const QList<QByteArray> parts = socket->readLine(256).trimmed().split(' ');
        bool okMessage = false;
        bool okParam = true;
        const int message = parts.value(0).toInt(&okMessage);
        const long long wParam = parts.size() > 1 ? parts.value(1).toLongLong(&okParam) : 0;
        // Every message, 10001 included, is answered with 0 and changes nothing.
        socket->write("0\n");
        socket->flush();
        if (okMessage && okParam)
            emit messageReceived(message, wParam);
    }
    // A line longer than any message is dropped.
    if (socket->bytesAvailable() > 256)
        socket->readAll();
}
