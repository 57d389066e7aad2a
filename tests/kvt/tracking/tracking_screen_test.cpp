// The marker setting and tracking screen and the marker setting dialog, driven offscreen
// by their controls and the mouse on a demo scene.
#include "framework/ask.h"
#include "framework/controls.h"
#include "framework/tracked_list.h"
#include "kvt/appcore/settings.h"
#include "kvt/appcore/strings.h"
#include "kvt/document/slots.h"
#include "kvt/tracking/his_dlg.h"
#include "kvt/tracking/screen_ids.h"
#include "kvt/tracking/set_marker_dlg.h"
#include "kvt/video/movie_writer.h"
#include "kvt/video/xmovie.h"
#include "tests/kvt/app/demo_analysis.h"
#include "tests/kvt/document/doc_test_env.h"
#include "tests/support/on_modal.h"
#include "tools/demomovie/demo_scene.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>

namespace {

using namespace hisid;

// Frames of the demo scene rendered on demand. Reads of frame `gate` and later wait until
// the gate is opened (a run can be caught in the middle).
class SceneSource : public IFrameSource {
public:
    // Shared between the test, which closes and opens the gate, and the thread that reads frames.
    // `open` is guarded by `lock`, while `waiting` is atomic so that the test can poll it without
    // taking the mutex. `at` is a plain int and therefore has to be set before a run starts
    // reading.
    struct Gate {
        std::mutex lock;
        std::condition_variable cv;
        int at = -1; // first frame that waits; -1 none
        bool open = false;
        std::atomic<bool> waiting{false};
    };
    // The gate is shared with the fixture, so it lives as long as either side needs it. A null
    // gate is allowed and never holds a frame back.
    SceneSource(const DemoSettings& settings, std::shared_ptr<Gate> gate)
        : m_scene(settings), m_settings(settings), m_gate(std::move(gate)) {}

    int Open(const std::string&, int = 0) override {
        m_open = true;
        return 1;
    }
    void Close() override { m_open = false; }
    int IsOpen() const override { return m_open ? 1 : 0; }
    void SetQuickTimeAvailable(int) override {}
    int GetFrameCount() override { return m_open ? m_scene.FrameCount() : 0; }
    double GetFrameRate() override { return m_open ? m_settings.fps : 0; }
    // Codes 1 and -1 swap the sides, so a 160 x 120 scene reports 120 x 160; other codes keep the
    // scene's own size.
    void GetFrameSize(int32_t& w, int32_t& h) const override {
        const bool turned = m_rotation == 1 || m_rotation == -1;
        w = turned ? m_settings.height : m_settings.width;
        h = turned ? m_settings.width : m_settings.height;
    }
    void SetRotation(int32_t code) override { m_rotation = code; }
    int32_t GetRotation() const override { return m_rotation; }
    std::optional<FrameImage> GetFrameImage(int32_t frame) override {
        // Refused before the gate is looked at, so a closed source or a frame number out of range
        // returns at once instead of waiting.
        if (!m_open || frame < 0 || frame >= m_scene.FrameCount())
            return std::nullopt;
        // With `at` at -1 the mutex is never touched. With `at` = 40, frames 0 to 39 pass freely
        // and frame 40 is the first to block.
        if (m_gate && m_gate->at >= 0 && frame >= m_gate->at) {
            std::unique_lock<std::mutex> guard(m_gate->lock);
            m_gate->waiting = true;
            // The predicate is tested before sleeping, so once the gate is open later frames go
            // straight through, and a wakeup without `open` being set puts the reader back to
            // sleep.
            m_gate->cv.wait(guard, [this] { return m_gate->open; });
        }
        FrameImage img;
        GetFrameSize(img.width, img.height);
        img.stride = FrameImage::strideFor(img.width);
        // The stride can be larger than three bytes per pixel. Filling the whole buffer gives the
        // row padding, and a turned picture as a whole, a defined grey value.
        img.bits.assign(static_cast<size_t>(img.stride) * img.height, 0x80);
        if (m_rotation != 0)
            return img; // the turned picture's content does not matter here
        std::vector<uint8_t> rgb(static_cast<size_t>(img.width) * img.height * 3);
        m_scene.Render(frame, rgb.data(), img.width * 3);
        for (int y = 0; y < img.height; ++y) {
            const uint8_t* src = rgb.data() + static_cast<size_t>(y) * img.width * 3;
            // Rows are stored bottom-up: with a height of 120, the scene's row 0 goes to row 119
            // of the image.
            uint8_t* dst = img.bits.data() + static_cast<size_t>(img.height - 1 - y) * img.stride;
            for (int x = 0; x < img.width; ++x) {
                // The scene renders red, green, blue, while the image holds blue, green, red, so
                // the outer two bytes change places.
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
        return img;
    }
    std::string LastError() const override { return {}; }

private:
    DemoScene m_scene;
    DemoSettings m_settings;
    std::shared_ptr<Gate> m_gate;
    bool m_open = false;
    int32_t m_rotation = 0;
};

// `button` is the one that caused the event and `held` the buttons down after it. sendEvent
// delivers synchronously, so the widget's handler has finished when this returns.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// A left-button drag from `from` to `to` in three moves.
void Drag(QWidget* w, QPoint from, QPoint to) {
    Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The third step is the full distance, so the last move already lands on `to` before the
    // release. A drag from (0, 0) to (30, 60) passes (10, 20), (20, 40) and (30, 60).
    for (int i = 1; i <= 3; ++i)
        Mouse(w, QEvent::MouseMove, from + (to - from) * i / 3, Qt::NoButton, Qt::LeftButton);
    // The released button is named as the cause but is no longer among the held ones.
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Polls `done` while keeping the event loop turning, so queued signals, timers and paints on this
// thread still arrive. The condition is tested before the clock, so one that already holds
// succeeds whatever the limit.
bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Leaves processor time to a worker thread when there are no events to handle.
        QThread::msleep(2);
    }
    return true;
}

// Runs `act` on the marker setting dialog once it is the active modal window.
void OnMarkerDialog(std::function<void(CSetMarkerDlg*)> act) {
    // Has to be called before the code that opens the dialog, because a modal dialog blocks its
    // caller. `act` is also what must close the dialog again.
    OnModal<CSetMarkerDlg>(std::move(act), 1000);
}

// Draws the sample rectangle of every slot around the given centres: 11 x 11 pixels, whose
// circles lie inside the demo's marker discs.
void DrawRects(CSetMarkerDlg* dlg, const std::vector<PointI>& centres) {
    // The corner at +6 is exclusive. A centre of (50, 60) is dragged from (45, 55) to (56, 66),
    // which covers pixels 45 to 55 and 55 to 65. Rectangles fill the slots in the order drawn, so
    // the upper marker's centre comes first.
    CSetMarkerPreviewDlg* preview = dlg->Preview();
    for (const PointI& c : centres)
        Drag(preview->viewport(), preview->ClientPointOf(PointI(c.x - 5, c.y - 5)),
             preview->ClientPointOf(PointI(c.x + 6, c.y + 6)));
}

// What undo must give back exactly: records, list cells, row colours and the result.
struct ScreenState {
    std::vector<CTrackObject> records;
    std::vector<QString> cells;
    std::vector<qlonglong> itemData;
    QString result;
    // Compares member by member, so one differing cell text or row value is enough to fail an undo
    // check.
    bool operator==(const ScreenState&) const = default;
};

ScreenState StateOf(const CHisDlg& screen) {
    ScreenState s;
    s.records = screen.WorkingRecords();
    CTrackedListCtrl* list = screen.List();
    for (int r = 0; r < list->rowCount(); ++r) {
        // The item data carries the row's status: -1 for an error row, 0 for a good one.
        s.itemData.push_back(list->ItemData(r));
        for (int c = 0; c < list->columnCount(); ++c)
            s.cells.push_back(list->item(r, c) ? list->item(r, c)->text() : QString());
    }
    s.result = screen.ResultText();
    return s;
}

class TrackingScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // Stands in for the message boxes, which would otherwise wait for a user. Each question is
        // recorded, and the prepared answers are used up front to back; once they run out the
        // reply is OK.
        fw::SetAnswerer([this](const QString& text, int) {
            m_asked.push_back(text);
            if (m_answers.empty())
                return static_cast<int>(fw::kIdOk);
            const int a = m_answers.front();
            m_answers.pop_front();
            return a;
        });
    }
    void TearDown() override {
        // The screens refer to the document and may ask questions, so they go before the answerer
        // does.
        m_screens.clear();
        // The installed answerer captures this fixture and must not outlive it.
        fw::SetAnswerer({});
    }

    // An analysis of the demo scene (160 x 120, 30 fps), not new.
    CKVTDoc& OpenDoc(DemoSettings settings = {.width = 160, .height = 120, .fps = 30,
                                              .cycles = 3, .seconds = 3.0, .seed = 5}) {
        m_screens.clear(); // they work on the document about to go
        // Built from the same settings as the source below, so the positions Truth() gives belong
        // to the frames the document reads.
        m_scene = std::make_unique<DemoScene>(settings);
        // No movie is written at this path; SceneSource ignores the name it is asked to open.
        env.app.m_strMoviePath = (env.dir.path() / "demo.avi").string();
        // The document owns its frame source. Assigning a new document destroys the previous one,
        // so references from an earlier OpenDoc call are dead after this line.
        m_doc = std::make_unique<CKVTDoc>(env.app, std::make_unique<SceneSource>(settings, m_gate));
        EXPECT_TRUE(m_doc->OpenMovie());
        return *m_doc;
    }

    // The scene's true positions in every frame but those of `unset`.
    std::vector<CTrackObject> TruthRecords(const std::set<int>& unset = {}) const {
        // Frames listed in `unset` keep their default-constructed record, which the reopening test
        // expects to see as an error row.
        std::vector<CTrackObject> records(static_cast<size_t>(m_scene->FrameCount()));
        for (int f = 0; f < m_scene->FrameCount(); ++f) {
            if (unset.count(f) != 0)
                continue;
            records[size_t(f)].m_ptUpper = Truth(f)[0];
            records[size_t(f)].m_ptLower[0] = Truth(f)[1];
        }
        return records;
    }

    // The document as a tracking confirmed earlier left it: `records`, and optionally the
    // detection settings; not modified since.
    static void TakeRecords(CKVTDoc& doc, std::vector<CTrackObject> records,
                            std::optional<DetectionSettings> settings = std::nullopt) {
        TrackingResult r;
        r.track = std::move(records);
        // Without settings the result carries tracked positions only.
        r.settings = std::move(settings);
        doc.TakeTrackingResult(std::move(r));
        doc.SetModifiedFlag(false);
    }

    // Needs a document from OpenDoc or an equivalent setup. The fixture owns the screen, so the
    // reference stays valid after the dialog is closed, and also when more screens are added,
    // until OpenDoc or TearDown clears the list.
    CHisDlg& Screen() {
        m_screens.push_back(std::make_unique<CHisDlg>(*m_doc, true));
        CHisDlg& screen = *m_screens.back();
        screen.show();
        // Lets the show and first paint happen here, including whatever the screen starts on its
        // own at that point.
        QApplication::processEvents();
        return screen;
    }

    // A control that is missing or of another type fails the test with its id in the message.
    template <class W> W* Control(QWidget* dlg, int id) {
        W* w = fw::FindControl<W>(dlg, id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }

    // Index 0 is the upper marker and index 1 the lower, matching the slot order. The coordinates
    // are those of the unrotated scene.
    std::vector<PointI> Truth(int frame) const {
        return {PointI(m_scene->Upper(frame).x, m_scene->Upper(frame).y),
                PointI(m_scene->Lower(frame).x, m_scene->Lower(frame).y)};
    }

    // Marker samples of every slot taken from frame 0 through the marker dialog.
    void SetSamples(CHisDlg& screen) {
        // Prepared first, because OnMarkerSetting() does not return until the dialog is closed,
        // which the OK command does here.
        OnMarkerDialog([this](CSetMarkerDlg* dlg) {
            DrawRects(dlg, Truth(dlg->CurrentFrame()));
            dlg->Command(setmarkerid::kCmdOk)->trigger();
        });
        screen.OnMarkerSetting();
    }

    // Declaration order matters: members are destroyed in reverse, so screens go before the
    // document they work on, and the document before the environment whose app it refers to.
    DocTestEnv env;
    // One gate serves each source this fixture creates. It starts disabled, so only a test that
    // sets `at` is held up.
    std::shared_ptr<SceneSource::Gate> m_gate = std::make_shared<SceneSource::Gate>();
    std::unique_ptr<DemoScene> m_scene;
    std::unique_ptr<CKVTDoc> m_doc;
    std::vector<std::unique_ptr<CHisDlg>> m_screens;
    // Question texts in the order asked. Tests clear it just before the step they examine, so that
    // earlier messages do not count.
    std::vector<QString> m_asked;
    std::deque<int> m_answers;
};

TEST_F(TrackingScreen, OpensWithTheSettingsDefaultsAndOneRowPerFrame) {
    struct Case {
        int docTolerance;
        double docRate;
        const char* cav; // nullptr: not set
        const char* av;
        QString tolerance, rate;
    } cases[] = {
        {0, 0, nullptr, nullptr, "60", "80"},
        {0, 0, "0", "0", "60", "80"},
        {0, 0, "45", "72.5", "45", "72.5"},
        {33, 91, "45", "72.5", "33", "91"},
    };
    // The profile belongs to `env` and keeps its values from one case to the next, so the case
    // without stored values has to run first. A value in the document wins over the profile, which
    // wins over 60 and 80, and zero counts as not set in both: 33 and 91 beat the stored 45 and
    // 72.5.
    for (const Case& c : cases) {
        CKVTDoc& doc = OpenDoc();
        if (c.cav)
            env.app.m_profile.WriteProfileString(kvtkey::kSearch, kvtkey::kCAV, c.cav);
        if (c.av)
            env.app.m_profile.WriteProfileString(kvtkey::kSearch, kvtkey::kAV, c.av);
        // The track is handed back unchanged, so only the detection settings differ between the
        // cases.
        TakeRecords(doc, doc.Track(), DetectionSettings{doc.SearchRects(), 0, c.docTolerance, c.docRate});
        CHisDlg& screen = Screen();
        EXPECT_EQ(Control<QLineEdit>(&screen, kTolerance)->text(), c.tolerance);
        EXPECT_EQ(Control<QLineEdit>(&screen, kRate)->text(), c.rate);
        screen.reject();
    }
    // The last case's screen has been rejected but is still owned by the fixture, so its controls
    // can be read.
    CHisDlg& screen = *m_screens.back();
    const int frames = m_scene->FrameCount();
    EXPECT_EQ(screen.List()->rowCount(), frames);
    EXPECT_EQ(screen.List()->horizontalHeaderItem(0)->text(), QStringLiteral("ｺﾏ"));
    EXPECT_EQ(screen.List()->horizontalHeaderItem(1)->text(), QStringLiteral("上顎"));
    EXPECT_EQ(screen.List()->horizontalHeaderItem(2)->text(), QStringLiteral("下顎"));
    // Rows count from 0 and the frame numbers shown from 1.
    EXPECT_EQ(screen.List()->item(4, 0)->text(), QStringLiteral("5"));
    // Unset markers read as -1, with each coordinate padded to three characters.
    EXPECT_EQ(screen.List()->item(4, 1)->text(), QStringLiteral(" -1, -1"));
    EXPECT_EQ(Control<QLineEdit>(&screen, kStart)->text(), QStringLiteral("1"));
    EXPECT_EQ(Control<QLineEdit>(&screen, kEnd)->text(), QString::number(frames));
    EXPECT_EQ(screen.CounterText(), QStringLiteral("1/%1").arg(frames));
    EXPECT_EQ(screen.ResultText(), QStringLiteral("追尾結果  --%"));
}

TEST_F(TrackingScreen, ResultTextCutsTheRateAfterItsFirstDecimal) {
    // Rounding would give 97.6 here and 66.7 below. The error count is appended only when it is
    // not zero.
    EXPECT_EQ(CHisDlg::ResultTextFor(97.56, 0, false), QStringLiteral("追尾結果 97.5%"));
    EXPECT_EQ(CHisDlg::ResultTextFor(100, 0, false), QStringLiteral("追尾結果 100.0%"));
    EXPECT_EQ(CHisDlg::ResultTextFor(66.666, 3, false), QStringLiteral("追尾結果 66.6% (エラー数：3)"));
}

TEST_F(TrackingScreen, ModeCControlsFollowTheModeAndTheCheckBox) {
    OpenDoc();
    CHisDlg& screen = Screen();
    auto* mode = Control<QComboBox>(&screen, kMode);
    auto* check = Control<QCheckBox>(&screen, kModeC);
    auto* hue = Control<QLineEdit>(&screen, kHue);
    EXPECT_EQ(hue->text(), QStringLiteral("50"));
    mode->setCurrentIndex(1);
    EXPECT_FALSE(check->isEnabled());
    // Index 2 frees the check box, but the hue field stays locked until the box is ticked as well.
    mode->setCurrentIndex(2);
    EXPECT_TRUE(check->isEnabled());
    EXPECT_FALSE(hue->isEnabled());
    check->setChecked(true);
    EXPECT_TRUE(hue->isEnabled());
    hue->setText("70");
    Control<QPushButton>(&screen, kResetPercent)->click();
    EXPECT_EQ(hue->text(), QStringLiteral("50"));
    EXPECT_EQ(Control<QLineEdit>(&screen, kSaturation)->text(), QStringLiteral("150"));
    // The spin buttons step by one within 0 … 100.
    auto* tolerance = Control<QLineEdit>(&screen, kTolerance);
    tolerance->setText("100");
    Control<QWidget>(&screen, kToleranceSpin)->findChild<QAbstractButton*>("up")->click();
    EXPECT_EQ(tolerance->text(), QStringLiteral("100"));
    // Getting 99 rather than 100 shows that the refused step up did not leave a hidden 101 behind.
    Control<QWidget>(&screen, kToleranceSpin)->findChild<QAbstractButton*>("down")->click();
    EXPECT_EQ(tolerance->text(), QStringLiteral("99"));
    // An empty tolerance refuses the test with string 271; mode B without ranges with 261.
    tolerance->clear();
    screen.OnTest();
    mode->setCurrentIndex(1);
    tolerance->setText("60");
    screen.OnRun();
    EXPECT_FALSE(screen.IsRunning());
    // The whole list is compared, so this also proves that nothing earlier in the test raised a
    // message.
    EXPECT_EQ(m_asked, (std::vector<QString>{QString::fromStdString(LoadResourceString(271)),
                                             QString::fromStdString(LoadResourceString(261))}));
}

// A sample rectangle drawn with a wide margin around the lower marker is not found by the
// test; the screen names the marker and says how to draw the rectangle.
TEST_F(TrackingScreen, TheTestNamesAMarkerItDidNotFind) {
    struct Case {
        int lowerMargin; // pixels around the lower marker's 15-pixel disc
        bool said;
    };
    // The first case is the control: with both rectangles tight the test passes without a word, so
    // the message in the second comes from the margin alone.
    for (const Case c : {Case{0, false}, Case{8, true}}) {
        SCOPED_TRACE(c.lowerMargin);
        OpenDoc();
        CHisDlg& screen = Screen();
        OnMarkerDialog([this, c](CSetMarkerDlg* dlg) {
            const std::vector<PointI> t = Truth(dlg->CurrentFrame());
            CSetMarkerPreviewDlg* preview = dlg->Preview();
            // The disc's radius is 7, so a margin of 8 gives m = 15 and a rectangle of 2 * 15 + 1
            // = 31 pixels a side; m = 5 gives the usual 11.
            const int m = c.lowerMargin == 0 ? 5 : 7 + c.lowerMargin; // 31 × 31 with 8
            Drag(preview->viewport(), preview->ClientPointOf(PointI(t[0].x - 5, t[0].y - 5)),
                 preview->ClientPointOf(PointI(t[0].x + 6, t[0].y + 6)));
            Drag(preview->viewport(), preview->ClientPointOf(PointI(t[1].x - m, t[1].y - m)),
                 preview->ClientPointOf(PointI(t[1].x + m + 1, t[1].y + m + 1)));
            dlg->Command(setmarkerid::kCmdOk)->trigger();
        });
        screen.OnMarkerSetting();
        // Drops anything asked while the markers were being set, leaving only what the test itself
        // reports.
        m_asked.clear();
        screen.OnTest();
        if (!c.said) {
            EXPECT_TRUE(m_asked.empty()) << m_asked.front().toStdString();
            continue;
        }
        ASSERT_FALSE(m_asked.empty());
        const QString said = m_asked.back();
        EXPECT_TRUE(said.contains(QStringLiteral("下顎"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("上顎"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("ぴったり"))) << said.toStdString();
    }
}

TEST_F(TrackingScreen, NextErrorWalksTheErrorRowsAndWrapsToTheRangeStart) {
    CKVTDoc& doc = OpenDoc();
    TakeRecords(doc, TruthRecords());
    CHisDlg& screen = Screen();
    // The fields hold frame numbers counted from 1, hence the difference of one from the rows.
    Control<QLineEdit>(&screen, kStart)->setText("3"); // row 2
    Control<QLineEdit>(&screen, kEnd)->setText("10");  // row 9
    screen.OnNextError();
    EXPECT_EQ(screen.CurrentFrame(), 0); // no error row: nothing changes
    // One error row before the range, two inside it and one past its end. OnClearCurrent() works
    // on the shown frame, so each row is shown first.
    for (int row : {1, 4, 8, 40}) {
        screen.ShowFrame(row);
        screen.OnClearCurrent();
    }
    struct Step {
        int from; // selected row before
        int to;
    } steps[] = {
        {0, 4},   // before the range: the search begins at its start
        {4, 8},   // forward
        {8, 40},  // error rows past the range end are visited
        {40, 4},  // at or past the range end: wraps to the start
        {-1, 4},  // nothing selected
    };
    // Row 1 is never a target, since a restart begins at row 2. From row 8 the search runs on
    // beyond the range end at row 9 and reaches 40; from 40 it restarts and finds 4.
    for (const Step& s : steps) {
        if (s.from >= 0)
            screen.ShowFrame(s.from);
        else
            screen.List()->clearSelection();
        screen.OnNextError();
        EXPECT_EQ(screen.CurrentFrame(), s.to) << s.from;
        EXPECT_EQ(screen.CounterText(), QStringLiteral("%1/%2").arg(s.to + 1).arg(m_scene->FrameCount()));
    }
    // The last error row of the list, inside the range: the second search from the start.
    Control<QLineEdit>(&screen, kEnd)->setText("90");
    // With the end moved to 90, row 40 lies inside the range but has no error row after it, so the
    // forward search comes back empty before the one from the start finds row 4.
    screen.ShowFrame(40);
    screen.OnNextError();
    EXPECT_EQ(screen.CurrentFrame(), 4);
}

TEST_F(TrackingScreen, AReopenedAnalysisShowsItsUnsetFramesAsErrorRows) {
    const std::set<int> unset = {3, 7, 20};
    // The lambda runs at once and only its bytes are kept. Its document is replaced by the next
    // OpenDoc(), so the rows checked below can come only from the saved file.
    const std::string path = env.Write("saved.kvt", [&] {
        CKVTDoc& doc = OpenDoc();
        // Tracked over every frame, as the screen's OK stores it.
        TrackingResult r;
        r.track = TruthRecords(unset);
        r.startFrame = 1;
        // Start and end count from 1 and include both ends, so the last frame's number equals the
        // record count.
        r.endFrame = static_cast<int32_t>(r.track.size());
        doc.TakeTrackingResult(std::move(r));
        return doc.StoreBytes();
    }());
    CKVTDoc& doc = OpenDoc();
    ASSERT_TRUE(doc.OnOpenDocument(path).ok());
    ASSERT_TRUE(doc.OpenMovie());
    CHisDlg& screen = Screen();
    const QColor red(255, 150, 150);
    for (int r = 0; r < screen.List()->rowCount(); ++r) {
        EXPECT_EQ(screen.List()->ItemData(r), unset.count(r) ? -1 : 0) << r;
        EXPECT_EQ(screen.List()->RowBackground(r) == red, unset.count(r) != 0) << r;
    }
    auto* nextError = Control<QPushButton>(&screen, kNextError);
    // The fourth click finds nothing after row 20 and wraps round to row 3.
    for (int expected : {3, 7, 20, 3}) {
        nextError->click();
        EXPECT_EQ(screen.CurrentFrame(), expected);
        ASSERT_FALSE(screen.List()->selectedItems().isEmpty());
        // The selected row has to follow the shown frame, because the next search starts from the
        // selection.
        EXPECT_EQ(screen.List()->selectedItems().front()->row(), expected);
    }
}

TEST_F(TrackingScreen, DragsAndClearsAreUndoneAndRedoneExactly) {
    CKVTDoc& doc = OpenDoc();
    TakeRecords(doc, TruthRecords());
    CHisDlg& screen = Screen();
    QWidget* picture = screen.Picture();
    // states[i] is the screen after i edits, with states[0] the untouched one; the undo and redo
    // loops below index it that way.
    std::vector<ScreenState> states{StateOf(screen)};

    // Clear the markers of frame 5: the row is an error row.
    screen.ShowFrame(5);
    screen.OnClearCurrent();
    EXPECT_EQ(screen.List()->ItemData(5), -1);
    EXPECT_EQ(screen.List()->item(5, 1)->text(), QStringLiteral(" -1, -1"));
    states.push_back(StateOf(screen));

    // Unset markers wait at the frame's bottom left; drag the upper one onto the frame.
    screen.ShowFrame(5);
    const PointI upperAt = screen.SlotPosition(0);
    // Eight pixels in from the left edge and eight up from the bottom of the 120-pixel frame,
    // which is (8, 112).
    EXPECT_EQ(upperAt, PointI(8, 120 - 8));
    Drag(picture, screen.PicturePointOf(upperAt), screen.PicturePointOf(PointI(50, 60)));
    EXPECT_EQ(screen.WorkingRecords()[5].m_ptUpper, PointI(50, 60));
    EXPECT_EQ(screen.List()->item(5, 1)->text(), QStringLiteral(" 50, 60"));
    EXPECT_EQ(screen.List()->ItemData(5), -1); // the lower marker is still unset
    EXPECT_TRUE(screen.IsChanged());
    states.push_back(StateOf(screen));

    // With the lower one placed too the row is good again.
    Drag(picture, screen.PicturePointOf(screen.SlotPosition(1)), screen.PicturePointOf(PointI(70, 90)));
    EXPECT_EQ(screen.WorkingRecords()[5].m_ptLower[0], PointI(70, 90));
    EXPECT_EQ(screen.List()->ItemData(5), 0);
    states.push_back(StateOf(screen));

    // Clear all: every row an error row, the result reads as none.
    screen.OnClearAll();
    EXPECT_EQ(screen.ResultText(), QStringLiteral("追尾結果  --%"));
    for (int r = 0; r < screen.List()->rowCount(); ++r)
        ASSERT_EQ(screen.List()->ItemData(r), -1) << r;
    EXPECT_EQ(screen.WorkingRecords()[7].m_ptUpper, PointI(-1, -1));
    states.push_back(StateOf(screen));

    // One step per edit, however many moves a drag took.
    const CTrackingSession& session = screen.Session();
    // Four edits: one clear, two drags and the clear-all. A step for each mouse move would have
    // given more, since every drag sends three.
    ASSERT_EQ(session.UndoCount(), 4);
    // The screen stands at states[4], so the first undo must give states[3] and the last
    // states[0].
    for (int i = 3; i >= 0; --i) {
        Control<QPushButton>(&screen, kUndo)->click();
        EXPECT_EQ(StateOf(screen), states[size_t(i)]) << "undo to " << i;
    }
    EXPECT_FALSE(Control<QPushButton>(&screen, kUndo)->isEnabled());
    for (int i = 1; i <= 4; ++i) {
        Control<QPushButton>(&screen, kRedo)->click();
        EXPECT_EQ(StateOf(screen), states[size_t(i)]) << "redo to " << i;
    }
    // Closing ends the history.
    m_answers = {fw::kIdNo};
    screen.reject();
    // `session` lives in the screen, which the fixture still owns after it has closed.
    EXPECT_EQ(session.UndoCount(), 0);
}

TEST_F(TrackingScreen, CancelAsksOnlyAfterChangesAndKeepsTheScreenOnCancel) {
    // Each answer gets a fresh document and screen, so an edit from one round cannot leak into the
    // next.
    for (int answer : {fw::kIdCancel, fw::kIdNo, fw::kIdYes}) {
        CKVTDoc& doc = OpenDoc();
        const std::vector<CTrackObject> before = doc.Track();
        CHisDlg& screen = Screen();
        // The new document has no tracked markers, so the upper one is picked up from its waiting
        // place.
        Drag(screen.Picture(), screen.PicturePointOf(screen.SlotPosition(0)),
             screen.PicturePointOf(PointI(30, 40)));
        m_asked.clear();
        m_answers = {answer};
        screen.reject();
        EXPECT_EQ(m_asked, std::vector<QString>{QString::fromStdString(LoadResourceString(244))});
        // Only Cancel keeps the screen open; No and Yes both close it.
        EXPECT_EQ(screen.isVisible(), answer == fw::kIdCancel) << answer;
        if (answer == fw::kIdYes) {
            EXPECT_EQ(screen.result(), QDialog::Accepted);
            // Yes has the effect of OK: the edit reaches the document.
            EXPECT_EQ(doc.Track()[0].m_ptUpper, PointI(30, 40));
            EXPECT_TRUE(doc.IsModified());
        } else {
            EXPECT_EQ(doc.Track(), before) << answer;
            // The edit lives on in the screen's own records while the document is untouched, which
            // shows that the screen works on a copy.
            EXPECT_EQ(screen.WorkingRecords()[0].m_ptUpper, PointI(30, 40));
        }
    }
    // Without changes Cancel closes at once.
    OpenDoc();
    CHisDlg& screen = Screen();
    m_asked.clear();
    screen.reject();
    EXPECT_FALSE(screen.isVisible());
    EXPECT_TRUE(m_asked.empty());
}

TEST_F(TrackingScreen, DisplayModeSurvivesReopening) {
    OpenDoc();
    CHisDlg& first = Screen();
    EXPECT_EQ(first.DisplayMode(), 0);
    EXPECT_DOUBLE_EQ(first.Zoom(), 1.0);
    Control<QPushButton>(&first, kFitSize)->click();
    const QSize area = first.Picture()->size();
    // The smaller ratio wins so that the whole frame fits. A picture area of 640 x 360 would give
    // min(360 / 120, 640 / 160) = 3.
    EXPECT_DOUBLE_EQ(first.Zoom(), std::min(area.height() / 120.0, area.width() / 160.0));
    // Closed by cancelling on purpose: the display mode is kept even when the edits are not.
    first.reject();
    CHisDlg& second = Screen();
    EXPECT_EQ(second.DisplayMode(), 1);
    EXPECT_TRUE(Control<QPushButton>(&second, kFitSize)->isChecked());
}

TEST_F(TrackingScreen, StopEndsTheRunWithinAFrameAndKeepsWhatWasTracked) {
    // Ten seconds of scene put the gate at frame 40 far from the end, so the run cannot finish by
    // itself before it is stopped.
    CKVTDoc& doc = OpenDoc({.width = 160, .height = 120, .fps = 30, .cycles = 3, .seconds = 10.0, .seed = 5});
    CHisDlg& screen = Screen();
    SetSamples(screen);
    // A positive limit on the lower slot shows that the samples arrived; without them the run
    // below would have nothing to track with.
    ASSERT_GT(doc.Samples()[1].nLimit, 0);
    constexpr int kGate = 40;
    // Set after the samples are taken and before the run starts, so only the run's own reads can
    // be held.
    m_gate->at = kGate;
    Control<QPushButton>(&screen, kRun)->click();
    ASSERT_TRUE(screen.IsRunning());
    // Everything but the stop button is disabled; the screen does not close.
    EXPECT_TRUE(Control<QPushButton>(&screen, kStop)->isEnabled());
    for (int id : {kRun, kTest, kOk, kCancel, kClearAll, kNextError, kMarkerSetting})
        EXPECT_FALSE(Control<QPushButton>(&screen, id)->isEnabled()) << id;
    EXPECT_FALSE(screen.List()->isEnabled());
    // Once the reader has reported in, the run is held in the middle, and the checks that follow
    // do not race with its end.
    ASSERT_TRUE(WaitFor([&] { return m_gate->waiting.load(); }, 60000));
    // The results of the frames before the gate arrive through the event loop, which WaitFor()
    // keeps running.
    ASSERT_TRUE(WaitFor([&] { return screen.ResultText() != QStringLiteral("追尾結果  --%"); }, 60000));
    // Cancel, OK and the window's close request are each ignored while the run is active.
    screen.reject();
    screen.accept();
    EXPECT_TRUE(screen.isVisible());
    screen.close();
    EXPECT_TRUE(screen.isVisible());

    // Stop is requested while the reader is still held. Opening the gate first would let the run
    // go on for an unknown number of frames.
    Control<QPushButton>(&screen, kStop)->click();
    {
        // `open` changes under the mutex, so the reader cannot test it, miss the change and then
        // sleep through the notification.
        std::lock_guard<std::mutex> guard(m_gate->lock);
        m_gate->open = true;
    }
    m_gate->cv.notify_all();
    ASSERT_TRUE(WaitFor([&] { return !screen.IsRunning(); }, 60000));
    int tracked = 0;
    for (const CTrackObject& r : screen.WorkingRecords())
        tracked += r.m_ptUpper.isSet() ? 1 : 0;
    // Frames 0 to 39 pass the gate, which makes 40. The bounds of 37 and 41 leave room for frames
    // still in progress when the stop takes effect.
    EXPECT_GE(tracked, kGate - 3);
    EXPECT_LE(tracked, kGate + 1);
    // Takes the tracked frames to be an unbroken run from frame 0, so their count is also the
    // index where they end.
    for (int f = 0; f < tracked; ++f) {
        EXPECT_LE(std::abs(screen.WorkingRecords()[size_t(f)].m_ptUpper.x - Truth(f)[0].x), 2) << f;
        EXPECT_EQ(screen.List()->item(f, 1)->text().trimmed().isEmpty(), false);
    }
    EXPECT_TRUE(Control<QPushButton>(&screen, kRun)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(&screen, kStop)->isEnabled());
    // A run is not an undo step, unlike the drags and clears.
    EXPECT_EQ(screen.Session().UndoCount(), 0);
}

// ---- the marker setting dialog ----

class MarkerDialog : public TrackingScreen {
protected:
    // Shown without being modal, so a test can call the dialog directly instead of going through
    // OnMarkerDialog(). `ranges` gives starting rectangles for the range mode and may be null.
    CSetMarkerDlg& Dialog(int mode, const std::vector<RectI>* ranges = nullptr) {
        m_dialogs.push_back(std::make_unique<CSetMarkerDlg>(*m_doc, mode, 0, nullptr, ranges));
        CSetMarkerDlg& dlg = *m_dialogs.back();
        dlg.show();
        QApplication::processEvents();
        return dlg;
    }
    void TearDown() override {
        // The dialogs refer to the document and can ask questions, so they go before the base
        // class removes the answerer.
        m_dialogs.clear();
        TrackingScreen::TearDown();
    }
    std::vector<std::unique_ptr<CSetMarkerDlg>> m_dialogs;
};

TEST_F(MarkerDialog, SamplesAreTakenAtOnceAndReachTheDocumentOnOk) {
    CKVTDoc& doc = OpenDoc();
    CSetMarkerDlg& dlg = Dialog(setmarkerid::kModeSamples);
    dlg.Preview()->SetZoomValue(0);
    EXPECT_EQ(dlg.Preview()->Label(0), QStringLiteral("上顎"));
    DrawRects(&dlg, Truth(0));
    // A reference into the dialog. It is still usable after OK because the fixture keeps the
    // closed dialog alive.
    const auto& local = dlg.Preview()->LocalSamples();
    EXPECT_EQ(local[0].rcSample, RectI(Truth(0)[0].x - 5, Truth(0)[0].y - 5, Truth(0)[0].x + 6, Truth(0)[0].y + 6));
    EXPECT_GT(local[0].nLimit, 0);
    EXPECT_TRUE(doc.Samples()[0].hImage.empty()); // nothing reaches the document before OK
    // A third rectangle cannot be drawn: a click beside them selects nothing.
    Mouse(dlg.Preview()->viewport(), QEvent::MouseButtonPress,
          dlg.Preview()->ClientPointOf(PointI(150, 10)), Qt::LeftButton, Qt::LeftButton);
    // -1 means that no rectangle is selected. With both slots taken, the press neither picks one
    // nor starts a new one.
    EXPECT_EQ(dlg.Preview()->Editor().Selected(), -1);
    EXPECT_EQ(dlg.Preview()->Editor().Drawn(), 2);
    dlg.Command(setmarkerid::kCmdOk)->trigger();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(doc.Samples()[1], local[1]);
    EXPECT_EQ(doc.SampleFrame(), 0);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(MarkerDialog, RangeModeLeavesTheSamplesAndLabelsTheRanges) {
    CKVTDoc& doc = OpenDoc();
    const std::vector<tagTrackPoint> samples = doc.Samples();
    // The empty second rectangle counts as not drawn, so the next drag in free space creates it.
    const std::vector<RectI> working = {RectI(5, 5, 40, 40), RectI()};
    CSetMarkerDlg& dlg = Dialog(setmarkerid::kModeRanges, &working);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("検出範囲の設定"));
    EXPECT_EQ(dlg.Preview()->Label(0), QStringLiteral("上顎の検出範囲"));
    EXPECT_EQ(dlg.Preview()->Editor().Drawn(), 1);
    // The second range, dragged past the frame's bottom-right corner: clipped to the frame.
    QWidget* vp = dlg.Preview()->viewport();
    Drag(vp, dlg.Preview()->ClientPointOf(PointI(100, 70)), dlg.Preview()->ClientPointOf(PointI(150, 110)));
    EXPECT_EQ(dlg.Preview()->LocalRanges()[1], RectI(100, 70, 150, 110));
    // This drag starts inside the new range and so moves it, by (30, 25). The result, (130, 95) to
    // (180, 135), is cut at the 160 x 120 frame and becomes (130, 95) to (160, 120); it is
    // clipped, not pushed back to its full size.
    Drag(vp, dlg.Preview()->ClientPointOf(PointI(120, 90)), dlg.Preview()->ClientPointOf(PointI(150, 115)));
    EXPECT_EQ(dlg.Preview()->LocalRanges()[1], RectI(130, 95, 160, 120));
    dlg.OnOk();
    EXPECT_EQ(doc.SearchRects()[0], working[0]);
    EXPECT_EQ(doc.SearchRects()[1], RectI(130, 95, 160, 120));
    EXPECT_EQ(doc.Samples(), samples);
}

TEST_F(MarkerDialog, CancelAsksAfterChangesAndRotationStaysEvenWhenCancelled) {
    CKVTDoc& doc = OpenDoc();
    {
        CSetMarkerDlg& dlg = Dialog(setmarkerid::kModeSamples);
        dlg.Command(setmarkerid::kCmdRotateRight)->trigger();
        EXPECT_TRUE(dlg.Command(setmarkerid::kCmdRotateRight)->isChecked());
        // The rotation reaches the document at once, not on OK, which is why it outlasts the
        // cancel below.
        EXPECT_EQ(doc.Rotation(), 1);
        EXPECT_EQ(doc.FrameWidth(), 120);
        EXPECT_EQ(dlg.Preview()->FrameQImage().size(), QSize(120, 160));
        m_asked.clear();
        dlg.OnCancel(); // no rectangle drawn: closes without a question
        EXPECT_TRUE(m_asked.empty());
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(doc.Rotation(), 1);
    }
    // The document and the movie each keep a rotation code, so both are turned back. The centres
    // from Truth() used next are valid only for the unrotated frame.
    doc.SetRotation(0);
    doc.Movie()->SetRotation(0);
    // All rounds share one document, so Yes comes last: it stores the samples that the earlier
    // rounds expect to find empty.
    for (int answer : {fw::kIdCancel, fw::kIdNo, fw::kIdYes}) {
        CSetMarkerDlg& dlg = Dialog(setmarkerid::kModeSamples);
        DrawRects(&dlg, {Truth(0)[0]});
        m_asked.clear();
        m_answers = {answer};
        dlg.OnCancel();
        EXPECT_EQ(m_asked, std::vector<QString>{QString::fromStdString(LoadResourceString(243))});
        EXPECT_EQ(dlg.isVisible(), answer == fw::kIdCancel);
        EXPECT_EQ(!doc.Samples()[0].hImage.empty(), answer == fw::kIdYes) << answer;
        // Answering Cancel leaves this dialog open, so it is closed here before the next one is
        // created.
        if (answer == fw::kIdCancel)
            dlg.done(QDialog::Rejected);
    }
}

TEST_F(MarkerDialog, ClosedThenOpenMouthSamplesBeforeOk) {
    CKVTDoc& doc = OpenDoc();
    CSetMarkerDlg& dlg = Dialog(setmarkerid::kModeClosedOpen);
    auto* closedOk = Control<QPushButton>(&dlg, setmarkerid::kClosedOk);
    auto* openOk = Control<QPushButton>(&dlg, setmarkerid::kOpenOk);
    auto* instruction = Control<QLabel>(&dlg, setmarkerid::kInstruction);
    EXPECT_EQ(instruction->text(), QString::fromStdString(LoadResourceString(268)));
    EXPECT_FALSE(openOk->isEnabled());
    EXPECT_FALSE(dlg.Command(setmarkerid::kCmdOk)->isEnabled());
    // Called directly, past the disabled command, to show that the dialog itself refuses to finish
    // at this stage.
    dlg.OnOk(); // impossible yet
    EXPECT_TRUE(dlg.isVisible());

    DrawRects(&dlg, Truth(0));
    closedOk->click();
    // Unlike the plain sample mode, the closed-mouth step writes to the document straight away,
    // before the final OK.
    EXPECT_EQ(doc.Samples()[0].rcSample.left, Truth(0)[0].x - 5);
    EXPECT_EQ(instruction->text(), QString::fromStdString(LoadResourceString(269)));
    EXPECT_FALSE(closedOk->isEnabled());
    EXPECT_TRUE(openOk->isEnabled());
    // The drawn rectangles are cleared for the second step, so drawing starts again at slot 0.
    EXPECT_EQ(dlg.Preview()->Editor().Drawn(), 0);
    dlg.OnOk();
    EXPECT_TRUE(dlg.isVisible());

    // The open mouth on a later frame: only the lower marker drawn anew.
    const int peak = m_scene->Cycles()[0].peak;
    // The slider holds a frame index counted from 0, while the counter shows it plus one.
    Control<QScrollBar>(&dlg, setmarkerid::kSlider)->setValue(peak);
    EXPECT_EQ(dlg.CounterText(), QStringLiteral("%1/%2").arg(peak + 1).arg(m_scene->FrameCount()));
    // A copy, because the open-mouth step replaces the sample it is compared with.
    const RectI closedUpper = doc.Samples()[0].rcSample;
    DrawRects(&dlg, {Truth(peak)[1]}); // drawn as slot 0's rectangle
    openOk->click();
    EXPECT_EQ(instruction->text(), QString::fromStdString(LoadResourceString(270)));
    EXPECT_FALSE(openOk->isEnabled());
    EXPECT_TRUE(dlg.Command(setmarkerid::kCmdOk)->isEnabled());
    // The sample frame moves on to the one used for the open mouth.
    EXPECT_EQ(doc.SampleFrame(), peak);
    EXPECT_NE(doc.Samples()[0].rcSample, closedUpper);
    dlg.OnOk();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// ---- a whole run on an encoded demo movie ----


TEST_F(TrackingScreen, ANewAnalysisTrackedFromTheScreenFindsTheDemoMarkersAndCycles) {
    const DemoSettings settings{.width = 320, .height = 240, .fps = 30, .cycles = 4, .seconds = 8.0, .seed = 1};
    // OpenDoc() is bypassed, so the scene is set up here by hand; Truth() reads from it.
    m_scene = std::make_unique<DemoScene>(settings);
    const std::string path = (env.dir.path() / "demo.avi").string();
    WriteDemoMovie(path, *m_scene, settings.width, settings.height);
    env.app.m_strMoviePath = path;
    // Reads the encoded file through the real movie class instead of SceneSource, so encoding and
    // decoding are part of what this test covers.
    m_doc = std::make_unique<CKVTDoc>(env.app, std::make_unique<CXMovie>());
    m_doc->OnNewDocument();
    ASSERT_TRUE(m_doc->IsMovieOpen());
    CKVTDoc& doc = *m_doc;
    doc.SetCalibration(10);
    // Setting up the document must not count as a change, so that the modified flag checked at the
    // end comes from the screen's OK.
    doc.SetModifiedFlag(false);

    // A new analysis opens the marker dialog by itself on the screen's first paint.
    bool markerDialogShown = false;
    // Has to be in place before Screen(), whose event processing can already open the dialog.
    OnMarkerDialog([&](CSetMarkerDlg* dlg) {
        markerDialogShown = true;
        DrawRects(dlg, Truth(dlg->CurrentFrame()));
        dlg->Command(setmarkerid::kCmdOk)->trigger();
    });
    CHisDlg& screen = Screen();
    // The lower slot's limit turns positive once the dialog's OK has stored the samples.
    ASSERT_TRUE(WaitFor([&] { return doc.Samples()[1].nLimit > 0; }, 30000));
    EXPECT_TRUE(markerDialogShown);
    // The test that follows the dialog found both markers on the shown frame.
    EXPECT_LE(std::abs(screen.SlotPosition(1).y - Truth(0)[1].y), 2);

    Control<QPushButton>(&screen, kRun)->click();
    ASSERT_TRUE(screen.IsRunning());
    ASSERT_TRUE(WaitFor([&] { return !screen.IsRunning(); }, 300000));
    const int frames = m_scene->FrameCount();
    // The run leaves the last frame on display.
    EXPECT_EQ(screen.CounterText(), QStringLiteral("%1/%2").arg(frames).arg(frames));
    int good = 0;
    for (int f = 0; f < frames; ++f)
        good += screen.List()->ItemData(f) == 0 ? 1 : 0;
    // At least 98 percent, in whole numbers: of 240 frames, 236 good ones pass (23600 >= 23520)
    // and 235 do not.
    EXPECT_GE(good * 100, frames * 98);

    // Until this point the tracked positions are only in the screen's working records; accepting
    // it hands them to the document.
    screen.accept();
    EXPECT_EQ(screen.result(), QDialog::Accepted);
    int close = 0;
    for (int f = 0; f < frames; ++f) {
        const CTrackObject& r = doc.Track()[size_t(f)];
        const std::vector<PointI> t = Truth(f);
        // A frame counts only if both coordinates of both markers are within two pixels of the
        // scene's true position.
        close += std::abs(r.m_ptUpper.x - t[0].x) <= 2 && std::abs(r.m_ptUpper.y - t[0].y) <= 2 &&
                         std::abs(r.m_ptLower[0].x - t[1].x) <= 2 && std::abs(r.m_ptLower[0].y - t[1].y) <= 2
                     ? 1
                     : 0;
    }
    EXPECT_GE(close * 100, frames * 98) << close << " of " << frames;
    EXPECT_EQ(doc.CycleMethod(), 1);
    // The cycles found from the tracked positions must match in number those the scene was built
    // with.
    EXPECT_EQ(doc.CycleCount(), static_cast<int>(m_scene->Cycles().size()));
    EXPECT_EQ(doc.StartFrame(), 1);
    EXPECT_EQ(doc.EndFrame(), frames);
    // The fallback of -1 tells a stored 0 from a missing entry, so this proves that the mode was
    // written to the profile.
    EXPECT_EQ(env.app.m_profile.GetProfileInt(kvtkey::kSearch, kvtkey::kDetectingMode, -1), 0);
    EXPECT_TRUE(doc.IsModified());
}

} // namespace
