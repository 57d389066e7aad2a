// The movie view in its analysis window: playback on the worker, the display commands,
// rotation, calibration, and the mends for movies that are missing or do not open.
#include "demo_analysis.h"
#include "suite_fixture.h"

#include "framework/ask.h"
#include "framework/bars.h"
#include "framework/controls.h"
#include "kvt/app/analysis_document.h"
#include "kvt/app/app_strings.h"
#include "kvt/app/child_frame.h"
#include "kvt/app/kvt_view.h"
#include "kvt/app/main_frame.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"
#include "kvt/app/set_calib_dlg.h"
#include "kvt/tracking/his_dlg.h"
#include "kvt/tracking/screen_ids.h"
#include "kvt/tracking/set_marker_dlg.h"
#include "kvt/video/movie_writer.h"
#include "outside/recordlink.h"
#include "tools/demomovie/demo_scene.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>

#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

using namespace kvtid;
using namespace movieview;

// A movie of solid frames whose reads are recorded (the worker reads from its thread).
class RecordingMovie : public IFrameSource {
public:
    // State that outlives each single movie: the factory may build a new RecordingMovie per
    // analysis, yet the test still sees the reads through its own shared_ptr. The lock guards
    // `reads` alone; `frames` and `rate` are read without it, so the tests set them only while
    // nothing is playing.
    struct Shared {
        std::mutex lock;
        std::vector<int> reads;
        int frames = 30;
        double rate = 0;
    };
    explicit RecordingMovie(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    // The path is ignored and opening succeeds whatever the registered file holds, so tests with
    // this source depend on `Shared` alone for length and speed.
    int Open(const std::string&, int = 0) override {
        m_open = true;
        return 1;
    }
    void Close() override { m_open = false; }
    int IsOpen() const override { return m_open ? 1 : 0; }
    void SetQuickTimeAvailable(int) override {}
    // A closed movie reports no frames, and GetFrameImage refuses it as well. Frames are numbered
    // from 0, so 30 frames means 0 to 29.
    int GetFrameCount() override { return m_open ? m_shared->frames : 0; }
    double GetFrameRate() override { return m_open ? m_shared->rate : 0; }
    void GetFrameSize(int32_t& w, int32_t& h) const override {
        // Codes 1 and -1 are quarter turns and swap the sides, 64 × 48 becoming 48 × 64. Codes 0
        // and 2 keep the size.
        const bool turned = m_rotation == 1 || m_rotation == -1;
        w = turned ? 48 : 64;
        h = turned ? 64 : 48;
    }
    void SetRotation(int32_t code) override { m_rotation = code; }
    int32_t GetRotation() const override { return m_rotation; }
    std::optional<FrameImage> GetFrameImage(int32_t frame) override {
        // Refused reads return before the recording step, so `reads` lists only frames that were
        // really delivered.
        if (!m_open || frame < 0 || frame >= m_shared->frames)
            return std::nullopt;
        {
            // The worker appends here while the test thread may be copying or clearing the list.
            // The inner block releases the lock before the image is built.
            std::lock_guard<std::mutex> guard(m_shared->lock);
            m_shared->reads.push_back(frame);
        }
        FrameImage image;
        GetFrameSize(image.width, image.height);
        image.stride = FrameImage::strideFor(image.width);
        // The cast comes before the multiplication so that the product is formed in size_t and not
        // in int. One byte value everywhere makes every frame look the same; tests tell frames
        // apart by `reads`, not by pixels.
        image.bits.assign(static_cast<size_t>(image.stride) * image.height, 0x50);
        return image;
    }
    std::string LastError() const override { return {}; }

private:
    std::shared_ptr<Shared> m_shared;
    bool m_open = false;
    int32_t m_rotation = 0;
};

class MovieView : public SuiteTest {
protected:
    // A new frontal analysis of the registered movie; the tracking screen is answered by
    // `tracking` (the real screen when empty).
    CAnalysisDocument* NewAnalysis(CKVTApp::TrackingScreen tracking = [](CKVTView&) { return 0; }) {
        // The handler has to be in place before InitInstance, because the selection dialog is
        // modal and would otherwise wait for an answer inside that call.
        OnModal<CNewOperationSelect>([](CNewOperationSelect* dlg) { dlg->accept(); });
        MakeApp();
        // Tests that want the recording source must fill m_fake before calling NewAnalysis. With
        // m_fake null the app keeps its own factory and opens the registered file itself.
        if (m_fake)
            m_app->SetMovieFactory(
                [shared = m_fake] { return std::make_unique<RecordingMovie>(shared); });
        if (tracking)
            m_app->SetTrackingScreen(std::move(tracking));
        // Patient and photo without an analysis id start a new analysis; the reload test appends
        // an id to the same string to open a saved one.
        EXPECT_TRUE(m_app->InitInstance({QString::fromStdString(std::string(kPatient) + kPhoto)}));
        Settle(); // the tracking screen comes from the event loop
        std::vector<CAnalysisDocument*> docs = m_app->AnalysisDocuments();
        // Null unless exactly one analysis is open, so callers assert on it. Tests in which the
        // analysis closes itself ignore the result.
        return docs.size() == 1 ? docs[0] : nullptr;
    }
    fw::CommandRegistry& Commands() { return m_app->MainFrame()->Commands(); }
    std::vector<int> Reads() {
        // Returns a copy taken under the lock, since the worker may append during playback and a
        // reference would be read while it changes.
        std::lock_guard<std::mutex> guard(m_fake->lock);
        return m_fake->reads;
    }
    void ClearReads() {
        std::lock_guard<std::mutex> guard(m_fake->lock);
        m_fake->reads.clear();
    }
    // Waits (processing events) until playback has ended and its notice was handled.
    static bool WaitForStandBy(CKVTView* view) {
        // Gives up after 20 seconds and returns false, so a playback that never ends fails the
        // caller's assertion and does not block the run.
        return QTest::qWaitFor([view] { return !view->IsPlaying(); }, 20000);
    }

    std::shared_ptr<RecordingMovie::Shared> m_fake;
};

// Half open, and empty when `to` is not above `from`: Range(0, 29) gives the 29 numbers 0 to 28.
std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

TEST_F(MovieView, PlaybackReadsEveryFrameOnceAndRewindsOnlyWhenItEndsByItself) {
    AddPatient("19900412");
    AddMovie();
    m_fake = std::make_shared<RecordingMovie::Shared>();
    m_fake->frames = 30;
    m_fake->rate = 0; // as fast as frames can be read
    CAnalysisDocument* doc = NewAnalysis();
    ASSERT_NE(doc, nullptr);
    CKVTView* view = doc->MovieView();
    ASSERT_NE(view, nullptr);
    view->resize(320, 280);
    // The counter is one-based while CurrentFrame is zero-based: frame 0 of 30 shows as 1/30.
    EXPECT_EQ(view->CounterText(), QStringLiteral("1/30"));
    // The counter has its caption before it.
    const QLabel* caption = fw::FindControl<QLabel>(view, 1007);
    const QLabel* counter = fw::FindControl<QLabel>(view, 1002);
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("コマ位置"));
    EXPECT_TRUE(caption->isVisibleTo(view));
    EXPECT_LT(caption->geometry().right(), counter->geometry().left());

    // From frame 0 to the frame before the last, without skipping, then back to frame 0.
    ClearReads();
    ASSERT_TRUE(Commands().Trigger(kCmdPlay));
    // Checked before any events are processed: the command itself switches the mode, without
    // waiting for the worker's first frame.
    EXPECT_EQ(view->ViewMode(), kPlaying);
    // The check state is optional. The fallback is the opposite of what is expected, here and
    // below, so a command that reports no state fails the test too.
    EXPECT_TRUE(Commands().State(kCmdPlay).checked.value_or(false));
    ASSERT_TRUE(WaitForStandBy(view));
    // With 30 frames the list is 0 to 28 and then 0, 30 reads in all. Frame 29 is not read, and a
    // skipped or doubled frame would make the lists differ.
    std::vector<int> expected = Range(0, 29);
    expected.push_back(0); // the rewind
    EXPECT_EQ(Reads(), expected);
    EXPECT_EQ(view->ViewMode(), kStandBy);
    EXPECT_EQ(view->CurrentFrame(), 0);
    EXPECT_EQ(view->CounterText(), QStringLiteral("1/30"));

    // Started on the last frames: only the frame before the last plays.
    QScrollBar* scroll = fw::FindControl<QScrollBar>(view, 1053);
    ASSERT_NE(scroll, nullptr);
    scroll->setValue(28);
    EXPECT_EQ(view->CounterText(), QStringLiteral("29/30"));
    // Moving the scroll bar shows a frame too, so its read is cleared before the short playback is
    // measured.
    ClearReads();
    ASSERT_TRUE(Commands().Trigger(kCmdPlay));
    ASSERT_TRUE(WaitForStandBy(view));
    EXPECT_EQ(Reads(), (std::vector<int>{28, 0}));
    EXPECT_EQ(view->CurrentFrame(), 0);

    // Paused: no rewind, and play goes on from the paused frame.
    m_fake->rate = 50;
    ASSERT_TRUE(Commands().Trigger(kCmdPlay));
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->CurrentFrame() >= 3; }, 20000));
    ASSERT_TRUE(Commands().Trigger(kCmdPause));
    EXPECT_EQ(view->ViewMode(), kPaused);
    // No events run between the command and this check, so the pause must have ended the playback
    // by the time Trigger returns.
    EXPECT_TRUE(view->IsPlaybackStopped());
    const int paused = view->CurrentFrame();
    // 100 ms is about five frames at this rate. Processing events meanwhile would let a late frame
    // or end notice move the position or rewind, which the next two checks would catch.
    QTest::qWait(100);
    EXPECT_EQ(view->CurrentFrame(), paused);
    EXPECT_EQ(view->ViewMode(), kPaused);
    ClearReads();
    ASSERT_TRUE(Commands().Trigger(kCmdPlay));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Reads().empty(); }, 20000));
    // The paused frame is read again as the first one; playback does not start at the frame after
    // it.
    EXPECT_EQ(Reads().front(), paused);
    // Stop rewinds at once.
    ASSERT_TRUE(Commands().Trigger(kCmdStop));
    EXPECT_TRUE(view->IsPlaybackStopped());
    EXPECT_EQ(view->ViewMode(), kStandBy);
    EXPECT_EQ(view->CurrentFrame(), 0);
    // Handles notices still queued from the stopped playback; they must not move the view away
    // from frame 0.
    Settle();
    EXPECT_EQ(view->CurrentFrame(), 0);
}

TEST_F(MovieView, DisplayCommandsFollowTheirTable) {
    AddPatient("19900412");
    AddMovie();
    m_fake = std::make_shared<RecordingMovie::Shared>();
    m_fake->frames = 12;
    CAnalysisDocument* doc = NewAnalysis();
    ASSERT_NE(doc, nullptr);
    CKVTView* view = doc->MovieView();
    CKVTDoc& core = doc->Doc();
    TrackingResult tracked;
    // Starting from the document's own track keeps its length, so the loop only has to fill in
    // positions.
    tracked.track = core.Track();
    for (size_t i = 0; i < tracked.track.size(); ++i) {
        // The upper point cycles through y = 10, 11, 12 at x = 30 while the lower one stays at
        // (30, 30). Entry 0 is therefore (30, 10), the value expected of Reference() below.
        tracked.track[i].m_ptUpper = PointI(30, 10 + static_cast<int>(i % 3));
        tracked.track[i].m_ptLower[0] = PointI(30, 30);
    }
    core.TakeTrackingResult(std::move(tracked));

    // Image off, then play: the corrected path is shown.
    ASSERT_TRUE(Commands().Trigger(kCmdImage));
    EXPECT_EQ(view->PathDisplay(), kPathRaw);
    EXPECT_FALSE(Commands().State(kCmdImage).checked.value_or(true));
    ASSERT_TRUE(Commands().Trigger(kCmdPlay));
    EXPECT_EQ(view->PathDisplay(), kPathCorrected);
    EXPECT_EQ(view->Reference(), PointI(30, 10));
    ASSERT_TRUE(WaitForStandBy(view));

    // All paths: modes 4 and 5, the scroll bar and the image switch disabled meanwhile.
    ASSERT_TRUE(Commands().Trigger(kCmdAllPaths));
    EXPECT_EQ(view->ViewMode(), kAllCorrected);
    EXPECT_FALSE(fw::FindControl<QScrollBar>(view, 1053)->isEnabled());
    EXPECT_FALSE(Commands().State(kCmdImage).enabled);
    EXPECT_TRUE(Commands().State(kCmdCorrection).checked.value_or(false));
    // While all paths are shown this command switches between the two modes, corrected to raw, and
    // the mode decides its check mark.
    ASSERT_TRUE(Commands().Trigger(kCmdCorrection));
    EXPECT_EQ(view->ViewMode(), kAllRaw);
    EXPECT_FALSE(Commands().State(kCmdCorrection).checked.value_or(true));
    ASSERT_TRUE(Commands().Trigger(kCmdStandBy));
    EXPECT_EQ(view->ViewMode(), kStandBy);
    EXPECT_EQ(view->PathDisplay(), kPathNone);
    EXPECT_TRUE(fw::FindControl<QScrollBar>(view, 1053)->isEnabled());
    EXPECT_FALSE(Commands().State(kCmdCorrection).enabled);

    // The grid needs a calibration.
    EXPECT_FALSE(Commands().State(kCmdGrid).enabled);
    core.SetCalibration(2);
    EXPECT_TRUE(Commands().State(kCmdGrid).enabled);
    ASSERT_TRUE(Commands().Trigger(kCmdGrid));
    EXPECT_TRUE(view->GridShown());
    ASSERT_TRUE(Commands().Trigger(kCmdFitWindow));
    EXPECT_FALSE(view->FitDisplay());

    // Rotation: clockwise twice is no rotation; each turn reads the frame anew.
    doc->SetModifiedFlag(false);
    ASSERT_TRUE(Commands().Trigger(kCmdRotateCw));
    EXPECT_EQ(core.Rotation(), 1);
    EXPECT_EQ(view->CurrentImage().size(), QSize(48, 64));
    EXPECT_EQ(QSize(core.FrameWidth(), core.FrameHeight()), QSize(48, 64));
    EXPECT_TRUE(Commands().State(kCmdRotateCw).checked.value_or(false));
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(Commands().Trigger(kCmdRotateCw));
    EXPECT_EQ(core.Rotation(), 0);
    EXPECT_EQ(view->CurrentImage().size(), QSize(64, 48));
    ASSERT_TRUE(Commands().Trigger(kCmdMirror));
    EXPECT_EQ(core.Rotation(), 2);
    // A different turn replaces the current code and is not added to it: from 2 this gives -1.
    // Only repeating the active turn goes back to 0.
    ASSERT_TRUE(Commands().Trigger(kCmdRotateCcw));
    EXPECT_EQ(core.Rotation(), -1);
    ASSERT_TRUE(Commands().Trigger(kCmdRotateNone));
    EXPECT_EQ(core.Rotation(), 0);

    // No rotation while playing.
    m_fake->rate = 5;
    ASSERT_TRUE(Commands().Trigger(kCmdPlay));
    EXPECT_FALSE(Commands().State(kCmdRotateCw).enabled);
    ASSERT_TRUE(Commands().Trigger(kCmdStop));
    EXPECT_TRUE(Commands().State(kCmdRotateCw).enabled);
}

// The picture's right-button menu: every item does what its command does, although the
// menu and its actions are destroyed before the command runs from the event loop.
TEST_F(MovieView, ContextMenuItemsRunTheirCommands) {
    AddPatient("19900412");
    AddMovie();
    m_fake = std::make_shared<RecordingMovie::Shared>();
    m_fake->frames = 12;
    CAnalysisDocument* doc = NewAnalysis();
    ASSERT_NE(doc, nullptr);
    CKVTView* view = doc->MovieView();
    ASSERT_NE(view, nullptr);
    CKVTDoc& core = doc->Doc();
    core.SetCalibration(2); // the grid needs a calibration
    const QPoint at(view->width() / 2, view->height() / 2);
    // Picks an item by its visible text. The literals are UTF-8, and `at` is the middle of the
    // view, so the click lands on the picture.
    auto choose = [&](const char* text) {
        return ChooseFromContextMenu(view, at, QString::fromUtf8(text));
    };

    struct Turn {
        const char* text;
        int rotation;
    };
    // Order matters: each item starts from the code left by the one before, and no turn is chosen
    // twice in a row, since repeating the active one would switch it off. The last item leaves the
    // picture unturned.
    for (const Turn& t : {Turn{"時計回りに回転", 1}, Turn{"左右反転表示", 2},
                          Turn{"逆時計回りに 回転", -1}, Turn{"回転なし", 0}}) {
        ASSERT_TRUE(choose(t.text)) << t.text;
        EXPECT_EQ(core.Rotation(), t.rotation) << t.text;
    }
    // The command toggles, so the earlier state is remembered and only the change is tested.
    const bool fit = view->FitDisplay();
    ASSERT_TRUE(choose("画面合わせ"));
    EXPECT_NE(view->FitDisplay(), fit);
    ASSERT_TRUE(choose("ｸﾞﾘｯﾄﾞ"));
    EXPECT_TRUE(view->GridShown());
    // From here each item builds on the one before: image off shows the raw path, the next item
    // changes it to the corrected one, all paths then start corrected, and the last switches them
    // to raw.
    ASSERT_TRUE(choose("画像表示"));
    EXPECT_EQ(view->PathDisplay(), kPathRaw);
    ASSERT_TRUE(choose("補正経路"));
    EXPECT_EQ(view->PathDisplay(), kPathCorrected);
    ASSERT_TRUE(choose("全経路表示"));
    EXPECT_EQ(view->ViewMode(), kAllCorrected);
    ASSERT_TRUE(choose("補正"));
    EXPECT_EQ(view->ViewMode(), kAllRaw);
}

TEST_F(MovieView, ClosingDuringPlaybackNeverHangs) {
    AddPatient("19900412");
    AddMovie();
    m_fake = std::make_shared<RecordingMovie::Shared>();
    // Far too many frames to finish: at 200 a second they would last 500 seconds, and the wait
    // before closing is at most 4 ms. Each close therefore meets a running playback.
    m_fake->frames = 100000;
    bool needApp = true;
    // Thirty is 2 × 3 × 5, so every combination of the way of closing, the remainder that picks
    // the rate, and the wait of 0 to 4 ms occurs exactly once.
    for (int round = 0; round < 30; ++round) {
        m_fake->rate = round % 3 == 0 ? 0 : 200;
        // The first round, and each one after the main window was closed, builds a new
        // application. The others open another analysis in the running one.
        CAnalysisDocument* doc = needApp ? NewAnalysis() : m_app->NewAnalysis();
        needApp = false;
        ASSERT_NE(doc, nullptr) << round;
        Settle();
        ASSERT_TRUE(Commands().Trigger(kCmdPlay)) << round;
        ASSERT_TRUE(doc->MovieView()->IsPlaying()) << round;
        QTest::qWait(round % 5);
        // QPointer turns null when the document is destroyed, which the raw `doc` cannot show.
        // After the close `doc` must not be used any more.
        QPointer<CAnalysisDocument> alive(doc);
        // An unmodified document closes without the save question, which would otherwise stand
        // between the close and the playback being ended.
        doc->SetModifiedFlag(false);
        // Closing the window, or the whole program.
        if (round % 2 == 0) {
            doc->AnalysisFrame()->SubWindow()->close();
        } else {
            ASSERT_TRUE(m_app->MainFrame()->close());
            needApp = true;
        }
        Settle();
        EXPECT_TRUE(alive.isNull()) << round;
    }
}

TEST_F(MovieView, TwoPointCalibrationSetsTheScaleAndRebuildsVelocities) {
    AddPatient("19900412");
    DemoMovie demo;
    // m_fake stays null in this test, so the movie written here is opened by the application's own
    // reader.
    WriteDemoMovie(RegisterMovie(1), demo.scene, 160, 120);
    CAnalysisDocument* doc = NewAnalysis();
    ASSERT_NE(doc, nullptr);
    CKVTDoc& core = doc->Doc();
    // The tracking screen is answered by a stub, so this call supplies the track, and with it the
    // cycles from which velocities are built once a scale exists.
    TrackFromTruth(core, demo.scene);
    ASSERT_GT(core.CycleCount(), 0);
    // No scale yet.
    EXPECT_TRUE(core.Results().m_pVelOpen.empty() || core.Results().m_pVelOpen[0].empty());
    CKVTView* view = doc->MovieView();
    CChildFrame* frame = doc->AnalysisFrame();
    // Normal, not maximised: a maximised child is fitted to the MDI area again later.
    frame->SubWindow()->showNormal();
    frame->SubWindow()->resize(700, 600);
    Settle();

    ASSERT_TRUE(Commands().Trigger(kCmdCalibration));
    EXPECT_EQ(view->ViewMode(), kCalibration);
    EXPECT_FALSE(fw::FindBar(frame, kBarCalibration)->isHidden());
    EXPECT_TRUE(fw::FindBar(frame, kBarPlayback)->isHidden());
    EXPECT_TRUE(view->CalibrationFit());
    // At 100 % frame pixels and screen pixels agree.
    frame->DisplaySize()->setCurrentIndex(3);
    emit frame->DisplaySize()->activated(3);
    EXPECT_DOUBLE_EQ(view->CalibrationZoom(), 1.0);
    // Lets the view take up the new zoom before its rectangle and scroll position are read; stale
    // values would shift every point below.
    QApplication::processEvents();
    const MovieLayout layout =
        CalibrationLayout(view->PictureRect().size(), QSize(160, 120), 1.0, false);
    // Where frame pixel (0, 0) appears in the view: the layout's offset less the amount scrolled.
    // `at` adds it to a frame position, which is right only at 100 %, where one frame pixel is one
    // view pixel.
    const QPoint origin = layout.offset - view->ScrollPosition();
    auto at = [&](int x, int y) { return QPoint(x, y) + origin; };

    // OK before a line is drawn says that two points are needed, and stays calibrating.
    m_asked.clear();
    ASSERT_TRUE(Commands().Trigger(kCmdCalibOk));
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_TRUE(m_asked[0].contains(QStringLiteral("２点が必要"))) << m_asked[0].toStdString();
    EXPECT_EQ(view->ViewMode(), kCalibration);
    EXPECT_EQ(core.PixelsPerMM(), 0);
    m_asked.clear();

    // Two points 100 pixels apart, picked with the two-point tool.
    EXPECT_TRUE(Commands().State(kCmdTwoPoints).checked.value_or(false));
    QTest::mousePress(view, Qt::LeftButton, {}, at(20, 50));
    // The event is built by hand so that it says the left button is held, and sendEvent delivers
    // it before returning. The cursor can then be checked in mid-drag, before the release.
    QMouseEvent drag(QEvent::MouseMove, at(120, 50), view->mapToGlobal(at(120, 50)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drag);
    EXPECT_EQ(view->CursorId(), -100);
    QTest::mouseRelease(view, Qt::LeftButton, {}, at(120, 50));
    // The press sets point 1 and the release point 2, both stored in frame coordinates and not in
    // view coordinates.
    EXPECT_EQ(view->CalibrationPoint(1), PointI(20, 50));
    EXPECT_EQ(view->CalibrationPoint(2), PointI(120, 50));
    // The measured line is drawn in red between them.
    const QImage shown = view->grab().toImage();
    // (70, 50) is halfway between (20, 50) and (120, 50), clear of both end points.
    EXPECT_EQ(shown.pixelColor(at(70, 50)), QColor(255, 0, 0));

    // A distance giving an implausible scale (1e-99 mm: 1e+101 px/mm) is refused with
    // string 940; the analysis keeps no scale and the window stays in calibration.
    OnModal<CSetCalibDlg>([](CSetCalibDlg* dlg) {
        dlg->DistanceEdit()->setText(QStringLiteral("1e-99"));
        dlg->accept();
    });
    ASSERT_TRUE(Commands().Trigger(kCmdCalibOk));
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_TRUE(m_asked[0].startsWith(QStringLiteral("キャリブレーション値 1e+101 ")))
        << m_asked[0].toStdString();
    EXPECT_EQ(core.PixelsPerMM(), 0.0);
    EXPECT_EQ(view->ViewMode(), kCalibration);
    // A refused distance keeps the drawn line, so the next OK can ask again without new points.
    // The following attempts rely on this.
    EXPECT_EQ(view->CalibrationPoint(2), PointI(120, 50));
    m_asked.clear();

    // 100 px on 10 m is 0.01 px/mm, inside the range, but the tracked markers would then lie
    // metres apart and the analysis could not be read again: refused with string 942.
    OnModal<CSetCalibDlg>([](CSetCalibDlg* dlg) {
        dlg->DistanceEdit()->setText(QStringLiteral("10000"));
        dlg->accept();
    });
    ASSERT_TRUE(Commands().Trigger(kCmdCalibOk));
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_TRUE(m_asked[0].contains(QStringLiteral("1 m 以上"))) << m_asked[0].toStdString();
    EXPECT_EQ(core.PixelsPerMM(), 0.0);
    EXPECT_EQ(view->ViewMode(), kCalibration);
    m_asked.clear();

    // "0" and "-3" are refused with string 241 and the dialog stays; 10 mm is taken.
    doc->SetModifiedFlag(false);
    std::vector<bool> stayed;
    OnModal<CSetCalibDlg>([&stayed](CSetCalibDlg* dlg) {
        for (const char* text : {"0", "-3", "abc"}) {
            dlg->DistanceEdit()->setText(QString::fromLatin1(text));
            dlg->accept();
            // Recorded right after each accept: a refused text must leave the dialog both visible
            // and without an Accepted result. The values are checked once the command has
            // returned.
            stayed.push_back(dlg->isVisible() && dlg->result() != QDialog::Accepted);
        }
        dlg->DistanceEdit()->setText(QStringLiteral("10"));
        dlg->accept();
    });
    ASSERT_TRUE(Commands().Trigger(kCmdCalibOk));
    EXPECT_EQ(stayed, (std::vector<bool>{true, true, true}));
    // One message for each refused text; "abc", which is not a number, gets the same one as zero
    // and the negative value.
    EXPECT_EQ(m_asked, (std::vector<QString>(3, Res(kStrEnterDistance))));
    // 100 pixels over 10 mm give 10 pixels per mm.
    EXPECT_DOUBLE_EQ(core.PixelsPerMM(), 10.0);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_FALSE(core.Results().m_pVelOpen.empty());
    EXPECT_FALSE(core.Results().m_pVelOpen[0].empty());
    // The mean read below sits at index CycleCount, one past the cycles' own indices. With 3
    // cycles that is index 3, so at least 4 entries are needed.
    ASSERT_GT(core.Results().m_pVelOpenMean.size(), static_cast<size_t>(core.CycleCount()));
    EXPECT_FALSE(core.Results().m_pVelOpenMean[static_cast<size_t>(core.CycleCount())].empty());
    // Back to normal mode with both points cleared; the grid may now be shown.
    EXPECT_EQ(view->ViewMode(), kStandBy);
    EXPECT_FALSE(view->CalibrationPoint(1).isSet());
    EXPECT_TRUE(fw::FindBar(frame, kBarCalibration)->isHidden());
    EXPECT_TRUE(Commands().State(kCmdGrid).enabled);
}

TEST_F(MovieView, CalibrationZoomKeepsTheCentreAndTheMoveToolScrolls) {
    AddPatient("19900412");
    DemoMovie demo;
    WriteDemoMovie(RegisterMovie(1), demo.scene, 160, 120);
    CAnalysisDocument* doc = NewAnalysis();
    ASSERT_NE(doc, nullptr);
    CKVTView* view = doc->MovieView();
    CChildFrame* frame = doc->AnalysisFrame();
    frame->SubWindow()->showNormal();
    // Smaller than the 640 × 480 picture at 400 %, so that it overfills the view in both
    // directions and there is something to scroll.
    frame->SubWindow()->resize(450, 400);
    Settle();
    ASSERT_TRUE(Commands().Trigger(kCmdCalibration));
    QComboBox* zoom = frame->DisplaySize();
    EXPECT_EQ(zoom->currentIndex(), 0);

    // 400 %: the frame (640 × 480) overfills; the view centres on the frame's centre.
    zoom->setCurrentIndex(7);
    emit zoom->activated(7);
    EXPECT_DOUBLE_EQ(view->CalibrationZoom(), 4.0);
    EXPECT_FALSE(view->CalibrationFit());
    const QRect client = view->PictureRect();
    const PointI centre = view->CalibrationPointAt(client.center());
    // The middle of the 160 × 120 frame is (80, 60). The tolerance of 4 frame pixels is 16 screen
    // pixels at this zoom.
    EXPECT_NEAR(centre.x, 80, 4);
    EXPECT_NEAR(centre.y, 60, 4);

    // Dragging with the move tool scrolls by the drag distance.
    ASSERT_TRUE(Commands().Trigger(kCmdMoveImage));
    const QPoint before = view->ScrollPosition();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 70));
    QMouseEvent drag(QEvent::MouseMove, QPoint(80, 60), view->mapToGlobal(QPoint(80, 60)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drag);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(80, 60));
    // The pointer goes from (100, 70) to (80, 60), so the picture moves 20 left and 10 up and the
    // scroll position grows by (20, 10). The release at the same place adds nothing.
    EXPECT_EQ(view->ScrollPosition(), before + QPoint(20, 10));
    EXPECT_EQ(view->CursorId(), 167);

    // Cancel leaves calibration without a scale.
    ASSERT_TRUE(Commands().Trigger(kCmdCalibCancel));
    EXPECT_EQ(view->ViewMode(), kStandBy);
    EXPECT_EQ(doc->Doc().PixelsPerMM(), 0.0);
}

TEST_F(MovieView, TrackingScreenOkWithoutCalibrationAsksForIt) {
    AddPatient("19900412");
    AddMovie();
    // Answers OK without setting a scale, which is the case that has to lead into calibration.
    CAnalysisDocument* doc = NewAnalysis([](CKVTView&) { return static_cast<int>(fw::kIdOk); });
    ASSERT_NE(doc, nullptr);
    Settle();
    EXPECT_EQ(m_asked, std::vector<QString>{Res(kStrNeedsCalibration)});
    // OK makes the analysis an ordinary one: the flag drops to 0 and the window title loses its
    // new-analysis text, even though calibration is still to come.
    EXPECT_EQ(doc->Doc().IsNewAnalysis(), 0);
    EXPECT_EQ(doc->MovieView()->ViewMode(), kCalibration);
    EXPECT_EQ(doc->AnalysisFrame()->windowTitle().left(3), QStringLiteral("前頭面"));
    EXPECT_FALSE(doc->AnalysisFrame()->windowTitle().contains(Res(kStrNewAnalysis)));
}

TEST_F(MovieView, CancelledTrackingScreenClosesANewAnalysis) {
    AddPatient("19900412");
    AddMovie();
    // Queued before NewAnalysis, since the question can already appear while that call processes
    // events.
    Answer({fw::kIdNo}); // the save question of the new analysis
    NewAnalysis([](CKVTView&) { return static_cast<int>(fw::kIdCancel); });
    // Closing takes several steps that each wait for the event loop, so one pass may not reach the
    // end.
    for (int i = 0; i < 5; ++i)
        Settle();
    EXPECT_EQ(m_asked, std::vector<QString>{Res(kStrSaveChanges)});
    EXPECT_TRUE(m_app->AnalysisDocuments().empty());
}

TEST_F(MovieView, NewAnalysisOpensTheTrackingScreenWithTheMarkerDialog) {
    AddPatient("19900412");
    AddMovie();
    Answer({fw::kIdNo}); // the save question of the new analysis, once it closes
    int markerMode = -1;
    bool screenShown = false;
    OnModal<CSetMarkerDlg>([&](CSetMarkerDlg* marker) {
        markerMode = marker->Mode();
        // The marker dialog must be a child of the tracking screen. With another parent the cast
        // gives null, screenShown stays false and the test fails.
        auto* screen = qobject_cast<CHisDlg*>(marker->parentWidget());
        screenShown = screen && screen->isVisible();
        marker->OnCancel(); // no changes: closes without a question
        // The screen is rejected from the event loop, after this handler has returned, and not
        // while its child dialog is still closing. Passing `screen` as context drops the call if
        // the screen is destroyed first.
        if (screen)
            QTimer::singleShot(0, screen, [screen] { screen->reject(); });
    });
    // A null function leaves the real tracking screen in place; the default argument would answer
    // it with a stub.
    NewAnalysis(nullptr);
    for (int i = 0; i < 5; ++i)
        Settle();
    EXPECT_EQ(markerMode, setmarkerid::kModeSamples);
    EXPECT_TRUE(screenShown);
    EXPECT_EQ(m_asked, std::vector<QString>{Res(kStrSaveChanges)});
    EXPECT_TRUE(m_app->AnalysisDocuments().empty());
}

TEST_F(MovieView, NewAnalysisOfAMovieThatDoesNotOpenSaysWhy) {
    AddPatient("19900412");
    { std::ofstream(RegisterMovie(1)) << "this is not a movie"; }
    // The stream above was a temporary, closed at the end of its statement, so the text is on disk
    // before the application tries to open it.
    CAnalysisDocument* doc = NewAnalysis();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_TRUE(m_asked[0].startsWith(QStringLiteral("DxMediaFile: "))) << m_asked[0].toStdString();
    // The prefix takes 13 characters, so more than 30 means that at least 18 characters of
    // explanation follow it.
    EXPECT_GT(m_asked[0].size(), 30);
    EXPECT_TRUE(doc->MovieView()->CurrentImage().isNull());
    EXPECT_FALSE(Commands().State(kCmdPlay).enabled);
    EXPECT_FALSE(Commands().State(kCmdCalibration).enabled);
}

TEST_F(MovieView, ALoadedAnalysisWithoutItsMovieIsAnalysedAndSavesItsCycles) {
    AddPatient("19900412");
    DemoMovie demo;
    const std::string moviePath = RegisterMovie(1);
    WriteDemoMovie(moviePath, demo.scene, 160, 120);
    CAnalysisDocument* doc = NewAnalysis();
    ASSERT_NE(doc, nullptr);
    TrackFromTruth(doc->Doc(), demo.scene);
    const int cycles = doc->Doc().CycleCount();
    ASSERT_GT(cycles, 0);
    ASSERT_TRUE(doc->DoFileSave());
    // Taken while the application still exists; the id names the comparison file and later reopens
    // the analysis.
    const std::string id = m_app->State().m_strAnalysisId;
    const std::string kvc = m_dbDir + "Mova/" + kPatient + "/" + id + ".kvc";
    ASSERT_TRUE(std::filesystem::exists(kvc));
    // Removed so that finding it again at the end proves that the second save wrote it.
    std::filesystem::remove(kvc);
    // The application goes first, so that no open document still holds the movie when its file is
    // deleted.
    m_app.reset();
    Settle();
    std::filesystem::remove(moviePath);

    m_asked.clear();
    ASSERT_TRUE(Start(std::string(kPatient) + kPhoto + id));
    std::vector<CAnalysisDocument*> docs = m_app->AnalysisDocuments();
    ASSERT_EQ(docs.size(), 1u);
    CKVTDoc& core = docs[0]->Doc();
    EXPECT_EQ(core.GetMovieState(), MovieState::Missing);
    // The cycles come from the saved analysis and not from the movie, so the count must equal the
    // one before saving.
    EXPECT_EQ(core.CycleCount(), cycles);
    EXPECT_FALSE(core.Results().m_pPathOpen.empty());
    // Both notices share one message: it begins with the reason the movie is absent and ends with
    // the missing velocities, as this analysis was saved without a scale.
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_TRUE(m_asked[0].startsWith(QString::fromStdString(core.MovieMessage())));
    EXPECT_TRUE(m_asked[0].endsWith(Res(kStrNoVelocity)));
    EXPECT_FALSE(Commands().State(kCmdPlay).enabled);

    // An edit and a save keep the cycle count and write the comparison file.
    auto* comment = fw::FindControl<QLineEdit>(docs[0]->AnalysisFrame(), kCtlComment);
    // Typing goes through the control as a user's edit would, so the save that follows has a
    // change to store.
    QTest::keyClicks(comment, "x");
    ASSERT_TRUE(docs[0]->DoFileSave());
    EXPECT_TRUE(std::filesystem::exists(kvc));
    // A table object of its own reads the record back from disk, so the check does not rest on
    // what the application holds in memory.
    CMovaDB table(m_dbDir);
    ASSERT_EQ(table.Open(0), 0);
    ASSERT_EQ(table.GetMovaData(kPatient, id), 0);
    EXPECT_EQ(table.Record().m_strCycleCount, std::to_string(cycles));
    table.Close();
}

} // namespace

namespace {

TEST_F(MovieView, APhoneMovieTurnedAQuarterOpensUprightInANewAnalysis) {
    AddPatient("19900412");
    MovieWriterOptions options;
    options.format = "mp4";
    options.codec = "mpeg4";
    options.width = 64;
    options.height = 48;
    // The frames are stored as 64 × 48, and only the file's display rotation says that they are to
    // be shown turned.
    options.displayRotation = 90;
    CMovieWriter writer;
    ASSERT_TRUE(writer.Open(RegisterMovie(5), options)) << writer.Error();
    // Three bytes a pixel, 64 × 48 × 3 = 9216 in all, with rows of 192 bytes, the stride passed to
    // WriteFrame.
    std::vector<uint8_t> rgb(64 * 48 * 3, 90);
    for (int f = 0; f < 5; ++f)
        ASSERT_TRUE(writer.WriteFrame(rgb.data(), 64 * 3));
    // The movie has to be finished before the application opens it, as an mp4 file is not complete
    // until its closing data is written.
    ASSERT_TRUE(writer.Finish()) << writer.Error();

    CAnalysisDocument* doc = NewAnalysis();
    ASSERT_NE(doc, nullptr);
    // No rotation command was given: the 90 degrees in the file arrive as code 1, the same as one
    // clockwise turn, so the picture is 48 × 64 and that command shows as checked.
    EXPECT_EQ(doc->Doc().Rotation(), 1);
    EXPECT_EQ(doc->MovieView()->CurrentImage().size(), QSize(48, 64));
    EXPECT_TRUE(Commands().State(kCmdRotateCw).checked.value_or(false));
}

} // namespace
