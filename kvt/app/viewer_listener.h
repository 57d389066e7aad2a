#pragma once
// The local socket on which the analysis program receives window message 10001, which the
// 3-D viewer sends after it saved a data set. A client writes one line per message,
// "<message> <wParam>\n"; the listener answers each line with the handler's result
// ("0\n"). Message 10001 is accepted and has no effect.

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

inline constexpr int kViewerSavedMessage = 10001;
inline constexpr long long kViewerSavedWParam = 2957321;

// The socket name the viewer connects to: "velvix-kvt-" and the user's id.
QString ViewerListenerName();

class CViewerListener : public QObject {
    Q_OBJECT
public:
    explicit CViewerListener(QObject* parent = nullptr);

    // Listens on `name`; a socket left over by an ended program is removed first, a
    // running program's is kept (then this one does not listen). False when not listening.
    bool Listen(const QString& name);
    bool IsListening() const;

signals:
    // A message arrived (after it was answered).
    void messageReceived(int message, long long wParam);

private:
    void OnConnection();
    void OnReadable(QLocalSocket* socket);

    QLocalServer* m_pServer;
};
