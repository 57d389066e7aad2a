// Message 10001 from the viewer arrives on the local socket, is answered 0 and changes
// nothing.
#include "suite_fixture.h"

#include "kvt/app/main_frame.h"
#include "kvt/app/select_dialogs.h"
#include "kvt/app/viewer_listener.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSignalSpy>

namespace {

using Listener = SuiteTest;

// Sends one line and waits up to five seconds for a full line in reply. The listener runs in this
// same process, so the loop must process events for it to answer, while the short wait lets the
// client socket read. On timeout readLine returns an empty or partial line, which fails the
// caller's comparison.
QByteArray Exchange(QLocalSocket& socket, const QByteArray& line) {
    socket.write(line);
    socket.flush();
    QElapsedTimer timer;
    timer.start();
    while (!socket.canReadLine() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        socket.waitForReadyRead(10);
    }
    return socket.readLine();
}

TEST_F(Listener, ViewerMessageIsAcceptedWithoutEffect) {
    AddPatient("19900412");
    OnModal<CNewCombinationSelectDlg>([](CNewCombinationSelectDlg* dlg) {
        dlg->Choose(3);
        dlg->accept();
    });
    ASSERT_TRUE(Start(kPatient));
    CViewerListener* listener = m_app->MainFrame()->Listener();
    ASSERT_TRUE(listener->IsListening());
    // Has to be connected before the first line is sent, or that message would be missing from the
    // count.
    QSignalSpy received(listener, &CViewerListener::messageReceived);

    QLocalSocket socket;
    socket.connectToServer(m_listenerName);
    ASSERT_TRUE(socket.waitForConnected(2000));
    EXPECT_EQ(Exchange(socket, "10001 2957321\n"), QByteArray("0\n"));
    EXPECT_EQ(Exchange(socket, "10001 5\n"), QByteArray("0\n"));
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0][0].toInt(), kViewerSavedMessage);
    EXPECT_EQ(received[0][1].toLongLong(), kViewerSavedWParam);
    EXPECT_TRUE(m_app->MainFrame()->isVisible());
    EXPECT_TRUE(m_app->Docs().Documents().empty());
    // Called directly with yet another value, the handler still answers 0.
    EXPECT_EQ(m_app->MainFrame()->OnViewerSaved(12345), 0);
}

} // namespace
