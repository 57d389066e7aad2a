// The viewer's dialog: playback, toggles, settings, rotation, save and its notification,
// and the end of the viewer when a pane cannot be drawn.
#include "viewer3d/viewer_dlg.h"

#include "framework/ask.h"
#include "framework/controls.h"
#include "viewer3d/viewer_notify.h"
#include "viewer3d/viewer_start.h"
#include "viewer3d/viewer_strings.h"
#include "viewer_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace viewer3d;
using namespace viewer3d_test;

namespace {

// Drives the viewer's dialog without a user: tests call its command, tick and rotate handlers
// directly, then read back its play state, scenes, controls and pixels. The fixture owns what a
// dialog works on: a temporary folder with the input files and the settings file, and one data set
// that the dialog changes in place, so both must outlive it. Hooks and a replaceable answerer
// stand in for the settings window, the notification and the message boxes, which would otherwise
// wait for someone. Program start and the local-socket notification are also tested, without a
// dialog.
class ViewerDialogTest : public ::testing::Test {
protected:
    // Loads as a temporary data set, so a successful load deletes pair.qnd and leaves the save
    // path empty. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    CQn3DData& Load(const PairOptions& o = {}) {
        const auto path = dir.path() / "pair.qnd";
        EXPECT_TRUE(WriteQn3dFile(path, MakePair(dir.path(), o)));
        EXPECT_TRUE(data.LoadData(path.string(), true, "", 0));
        return data;
    }
    // Each call opens the same kvt.ini, so a value written through one profile object can be
    // picked up by a dialog that was given another.
    CProfile Profile() const { return CProfile(dir.path() / "kvt.ini"); }
    TempDir dir;
    CQn3DData data;
};

TEST_F(ViewerDialogTest, StopThenPlayStartsAtFrameZero) {
    CQN3DViewerDlg dlg(Load(), {}, Profile());
    EXPECT_FALSE(dlg.Action(kIdPause)->isEnabled());
    EXPECT_FALSE(dlg.Action(kIdStop)->isEnabled());
    dlg.OnCommand(kIdPlay);
    EXPECT_EQ(dlg.PlayState(), 1);
    EXPECT_TRUE(dlg.Timer().isActive());
    EXPECT_EQ(dlg.Timer().interval(), 33); // 1000 / 30, truncated
    EXPECT_EQ(dlg.Timer().timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(dlg.Action(kIdSave)->isEnabled());
    EXPECT_FALSE(dlg.Action(kIdSettings)->isEnabled());
    // Ticks are made by hand; no event loop runs here, so the active timer adds none of its own.
    // The first tick after a fresh start shows frame 0, hence three ticks end at frame 2.
    for (int i = 0; i < 3; ++i)
        dlg.OnTick();
    EXPECT_EQ(dlg.CurrentFrame(), 2);
    for (const Scene& s : dlg.GetScenes())
        EXPECT_EQ(s.currentFrame, 2);

    dlg.OnCommand(kIdPause);
    EXPECT_EQ(dlg.PlayState(), 2);
    EXPECT_FALSE(dlg.Timer().isActive());
    EXPECT_EQ(dlg.CurrentFrame(), 2);
    EXPECT_TRUE(dlg.Action(kIdStop)->isEnabled());
    dlg.OnCommand(kIdPlay);
    dlg.OnTick();
    EXPECT_EQ(dlg.CurrentFrame(), 3); // pause keeps the frame

    // Unlike pause, stop drops the position: the scenes go to -1, meaning no frame, so the next
    // tick after play gives 0 and not 4.
    dlg.OnCommand(kIdStop);
    EXPECT_EQ(dlg.PlayState(), 0);
    for (const Scene& s : dlg.GetScenes())
        EXPECT_EQ(s.currentFrame, -1);
    dlg.OnCommand(kIdPlay);
    dlg.OnTick();
    EXPECT_EQ(dlg.CurrentFrame(), 0);

    // Ticks wrap at the number of frames.
    for (int i = 1; i < data.PlayFrameCount(); ++i)
        dlg.OnTick();
    // The loop starts at 1 because one tick has already shown frame 0; with N frames, N - 1
    // further ticks reach the last one.
    EXPECT_EQ(dlg.CurrentFrame(), data.PlayFrameCount() - 1);
    dlg.OnTick();
    EXPECT_EQ(dlg.CurrentFrame(), 0);
}

TEST_F(ViewerDialogTest, MeanOnlyCyclesTwentyFourPositionsWithoutActualPath) {
    PairOptions o;
    o.method = 1;
    CQN3DViewerDlg dlg(Load(o), {}, Profile());
    EXPECT_FALSE(dlg.Action(kIdShowActual)->isEnabled());
    dlg.OnCommand(kIdPlay);
    // Tick 1 shows position 0 and tick 24 position 23, so tick 25 is the first to wrap.
    for (int i = 0; i < 25; ++i)
        dlg.OnTick();
    EXPECT_EQ(dlg.CurrentFrame(), 0);
}

// Questions and messages of the dialog, answered OK and recorded.
class Shown {
public:
    // The installed answerer captures this object, so it must stay in place until the destructor
    // puts the previous answerer back.
    Shown()
        : m_previous(fw::SetAnswerer([this](const QString& text, int) {
              texts << text;
              return fw::kIdOk;
          })) {}
    ~Shown() { fw::SetAnswerer(m_previous); }
    // Declared before m_previous so that the list already exists when the initializer of
    // m_previous installs the answerer that appends to it.
    QStringList texts;

private:
    fw::Answerer m_previous;
};

// The timer interval is 1000 divided by the frame rate, so a rate of 0 yields no interval; play
// has to leave the state at 0 and the command enabled for another try.
TEST_F(ViewerDialogTest, FrameRateZeroPlaysNothingAndSaysWhy) {
    PairOptions o;
    o.frameRate = 0;
    CQN3DViewerDlg dlg(Load(o), {}, Profile());
    Shown shown;
    dlg.OnCommand(kIdPlay);
    EXPECT_EQ(dlg.PlayState(), 0);
    EXPECT_FALSE(dlg.Timer().isActive());
    EXPECT_TRUE(dlg.Action(kIdPlay)->isEnabled());
    // Comparing the whole list also proves that the message came exactly once.
    EXPECT_EQ(shown.texts, QStringList{LoadString(kStrNoFrameRate)});
}

TEST_F(ViewerDialogTest, TogglesReachAllPanes) {
    CQN3DViewerDlg dlg(Load(), {}, Profile());
    for (int id : {kIdShowMean, kIdShowActual, kIdShowScale}) {
        ASSERT_TRUE(dlg.Action(id)->isChecked());
        dlg.OnCommand(id);
        EXPECT_FALSE(dlg.Action(id)->isChecked());
        for (const Scene& s : dlg.GetScenes()) {
            // Picks the scene flag that belongs to the command, so that a toggle wired to the
            // wrong flag, or missing a pane, fails here.
            const bool flag = id == kIdShowMean     ? s.showMean
                              : id == kIdShowActual ? s.showActual
                                                    : s.showScale;
            EXPECT_FALSE(flag) << id;
        }
        dlg.OnCommand(id);
        EXPECT_TRUE(dlg.Action(id)->isChecked());
    }
}

TEST_F(ViewerDialogTest, SettingsRereadOnOkAndIgnoredWhilePlaying) {
    CQN3DViewerDlg dlg(Load(), {}, Profile());
    dlg.resize(800, 600);
    int opened = 0;
    // Replaces the settings window: it writes the new colour to the shared ini file and returns 1
    // for OK, upon which the dialog must read the profile again.
    dlg.m_openSettings = [&](QWidget*) {
        ++opened;
        Profile().WriteProfileInt("GLOBAL", "ClrOfCycleBk", 0xFFFFFF);
        return 1;
    };
    dlg.OnCommand(kIdPlay);
    // OnCommand bypasses the disabled menu action, so the handler itself has to refuse while
    // playing.
    dlg.OnCommand(kIdSettings);
    EXPECT_EQ(opened, 0);
    dlg.OnCommand(kIdStop);
    dlg.OnCommand(kIdSettings);
    EXPECT_EQ(opened, 1);
    // Grabbing renders the pane area although the dialog was never shown.
    const QImage shot = dlg.PaneArea()->grab().toImage();
    const QRect pane = PaneRects(dlg.PaneArea()->rect())[2];
    // The mask drops the alpha byte. White reads the same whichever way red and blue are ordered
    // in the stored colour.
    EXPECT_EQ(shot.pixel(pane.topLeft() + QPoint(3, 3)) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ViewerDialogTest, ElevationStaysWithinLimits) {
    CQN3DViewerDlg dlg(Load(), {}, Profile());
    dlg.BeginRotate({100, 100});
    // Dragging up raises the elevation: 5100 pixels from the start would go far past the limit, so
    // it stops at 89.9. The drag down to 20000 tests the other end.
    dlg.Rotate({100, -5000});
    EXPECT_DOUBLE_EQ(dlg.GetScenes()[0].elevation, 89.9);
    dlg.Rotate({100, 20000});
    EXPECT_DOUBLE_EQ(dlg.GetScenes()[0].elevation, -89.9);
    dlg.EndRotate();
    dlg.Rotate({0, 0}); // not rotating any more
    EXPECT_DOUBLE_EQ(dlg.GetScenes()[0].elevation, -89.9);
    EXPECT_DOUBLE_EQ(dlg.GetScenes()[1].elevation, -30.5); // the other panes do not turn
}

TEST_F(ViewerDialogTest, SaveTakesTheHeaderEditsAndNotifies) {
    const auto db = dir.path() / "db";
    std::filesystem::create_directories(db);
    ViewerSettings settings;
    settings.dbDir = db.string() + "/";
    CQN3DViewerDlg dlg(Load(), settings, Profile());
    // The brackets are empty because a temporary data set has no save path yet.
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Velvix ３次元ビューア - []"));
    EXPECT_EQ(fw::FindControl<QLineEdit>(&dlg, kCtlYear)->text(), QStringLiteral("2024"));
    int notified = 0;
    // Counts calls in place of contacting the analysis program.
    dlg.m_notify = [&] { ++notified; };
    fw::FindControl<QLineEdit>(&dlg, kCtlComment)->setText(QStringLiteral("新しい"));
    fw::FindControl<QLineEdit>(&dlg, kCtlDay)->setText(QStringLiteral("7"));
    Shown shown;
    dlg.OnCommand(kIdSave);
    EXPECT_EQ(notified, 1);
    // The title and a message say where the data set went.
    const QString where =
        QString::fromStdString((db / "Mova" / "0000000007" / "0000000001.qnd").string());
    EXPECT_EQ(QString::fromStdString(data.m_strSavePath), where);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Velvix ３次元ビューア - [%1]").arg(where));
    EXPECT_EQ(shown.texts, QStringList{LoadString(kStrSaved).arg(where)});
    // Read back from disk, so the check covers what was written and not just the data set in
    // memory.
    const Qn3dFile saved = ReadQn3dFile(data.m_strSavePath);
    EXPECT_EQ(saved.comment, "新しい");
    // Year 2024, month 01 and the edited day 7 are joined as typed, without padding the day to two
    // figures.
    EXPECT_EQ(saved.date, "2024017");
    EXPECT_EQ(fw::FindControl<QLabel>(&dlg, kCtlAge)->text(), QStringLiteral("33y8m"));
    EXPECT_EQ(fw::FindControl<QLabel>(&dlg, kCtlSex)->text(), QStringLiteral("女"));
    // Set this environment variable to an image path to keep a picture of the dialog; nothing is
    // checked with it.
    if (const char* keep = std::getenv("VIEWER3D_KEEP_DIALOG"))
        dlg.grab().save(QString::fromUtf8(keep));
}

TEST_F(ViewerDialogTest, FailedSaveSaysWhyAndNotifiesNobody) {
    const auto db = dir.path() / "db";
    std::filesystem::create_directories(db);
    { std::ofstream blocker(db / "Mova"); } // the data folder cannot be made
    ViewerSettings settings;
    settings.dbDir = db.string() + "/";
    CQN3DViewerDlg dlg(Load(), settings, Profile());
    int notified = 0;
    dlg.m_notify = [&] { ++notified; };
    Shown shown;
    dlg.OnCommand(kIdSave);
    EXPECT_EQ(notified, 0);
    ASSERT_EQ(shown.texts.size(), 1);
    EXPECT_TRUE(shown.texts[0].startsWith(LoadString(kStrNotSaved)))
        << shown.texts[0].toStdString();
    // The message must name the patient's folder, which could not be created because a plain file
    // occupies the name of its parent.
    EXPECT_TRUE(
        shown.texts[0].contains(QString::fromStdString((db / "Mova" / "0000000007").string())))
        << shown.texts[0].toStdString();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Velvix ３次元ビューア - []"));
}

// The program's start on a data set whose comparison data file is missing: the file is
// named on standard error and in a message box, and the temporary data set stays.
TEST_F(ViewerDialogTest, StartOnAnUnreadableDataSetNamesTheFileAndKeepsIt) {
    const Qn3dFile f = MakePair(dir.path());
    const auto path = dir.path() / "20240105101500.qnd";
    ASSERT_TRUE(WriteQn3dFile(path, f));
    // Removed only after the data set was written, so the data set itself is readable and the load
    // fails on the comparison file alone.
    std::filesystem::remove(f.sagittalComparisonPath);
    const QString kvc = QString::fromStdString(f.sagittalComparisonPath);
    const QString qnd = QString::fromStdString(path.string());
    Shown shown;
    testing::internal::CaptureStderr();
    CQn3DData d;
    // The leading "?" marks the path as a temporary data set, which is why the second, successful
    // start below deletes it.
    const bool loaded = LoadStartData(QStringLiteral("?") + qnd, {}, d);
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(std::filesystem::exists(path));
    ASSERT_EQ(shown.texts.size(), 1);
    EXPECT_TRUE(shown.texts[0].contains(LoadString(kStrComparisonUnreadable).arg(kvc)));
    EXPECT_TRUE(shown.texts[0].contains(LoadString(kStrTemporaryKept).arg(qnd)));
    EXPECT_TRUE(err.contains(kvc)) << err.toStdString();

    // Once it can be read the temporary file goes.
    WriteKvc(f.sagittalComparisonPath, "KVC 0.0.0.1", {{200, 250}, {190, 270}}, {{190, 270}});
    EXPECT_TRUE(LoadStartData(QStringLiteral("?") + qnd, {}, d));
    EXPECT_FALSE(std::filesystem::exists(path));
    // Still the one message from the failed start: a successful load shows none.
    EXPECT_EQ(shown.texts.size(), 1);
}

TEST(ViewerNotify, SendsMessage10001AndReadsTheAnswer) {
    // The process id keeps test runs at the same time from sharing a socket name.
    const QString name =
        QStringLiteral("velvix-viewer3d-test-%1").arg(QCoreApplication::applicationPid());
    QByteArray received;
    // The server needs its own thread because the notifying call waits for the answer. It is
    // created inside that thread since Qt sockets belong to the thread that makes them.
    std::thread listener([&] {
        QLocalServer server;
        QLocalServer::removeServer(name);
        if (!server.listen(name))
            return;
        if (!server.waitForNewConnection(5000))
            return;
        QLocalSocket* s = server.nextPendingConnection();
        // A line may arrive in pieces; wait until it is complete, or until nothing comes for five
        // seconds.
        while (!s->canReadLine() && s->waitForReadyRead(5000)) {
        }
        received = s->readLine();
        s->write("0\n");
        s->flush();
        s->waitForBytesWritten(1000);
        // Keeps the socket alive until the client has had time to read the answer and disconnect.
        s->waitForDisconnected(2000);
    });
    bool answered = false;
    // The listener may not be listening yet, so a failed attempt is repeated after 20 ms, at most
    // 50 times.
    for (int attempt = 0; attempt < 50 && !answered; ++attempt) {
        answered = NotifyAnalysisProgram(name);
        if (!answered)
            QTest::qWait(20);
    }
    // Joining first makes it sound to read what the other thread stored in received.
    listener.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(received, QByteArray("10001 2957321\n"));
    EXPECT_FALSE(NotifyAnalysisProgram(name + QStringLiteral("-none")));
}

TEST_F(ViewerDialogTest, PaneThatCannotBeDrawnShowsMessageOnceAndEnds) {
    Qn3dFile f = MakePair(dir.path());
    // Empty paths still load, but leave a pane without the points it needs, so the failure appears
    // only when drawing.
    WriteKvc(f.frontalComparisonPath, "KVC 0.0.0.1", {}, {});
    const auto path = dir.path() / "empty.qnd";
    ASSERT_TRUE(WriteQn3dFile(path, f));
    ASSERT_TRUE(data.LoadData(path.string(), false, "", 0));
    QStringList shown;
    const fw::Answerer previous = fw::SetAnswerer([&](const QString& text, int) {
        shown << text;
        return fw::kIdOk;
    });
    {
        // The inner block destroys the dialog while the recording answerer is still installed.
        CQN3DViewerDlg dlg(data, {}, Profile());
        dlg.show();
        // Several repaints give the failing pane repeated chances to report; just one message may
        // result.
        for (int i = 0; i < 5; ++i) {
            dlg.PaneArea()->repaint();
            QApplication::processEvents();
        }
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    fw::SetAnswerer(previous);
    EXPECT_EQ(shown, QStringList{LoadString(kStrSceneFailed)});
}

} // namespace
