// Closing an analysis window, or the whole program, while its movie plays: the close waits
// only for the frame being decoded, nothing reads a movie afterwards, the reader threads are
// gone, and the document's own movie is never read off the window's thread.
#include "demo_analysis.h"
#include "suite_fixture.h"

#include "kvt/app/analysis_document.h"
#include "kvt/app/child_frame.h"
#include "kvt/app/kvt_view.h"
#include "kvt/app/main_frame.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"
#include "kvt/video/xmovie.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

namespace {

// Reads of every movie the application makes, by movie and by thread.
struct ReadLog {
    std::mutex lock;
    int made = 0;
    int openable = 1 << 30;         // movies made before this serial open, later ones fail
    std::map<int, int> offGuiReads; // movie serial → reads off the window's thread
    std::atomic<int> reads{0};
    std::atomic<int> liveReaders{0};       // threads other than the window's that read a movie
    std::atomic<int64_t> lastReaderEnd{0}; // steady clock, nanoseconds
};

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Counts a reading thread while it lives: its thread_local copy goes when the thread ends.
struct ReaderThreadNote {
    ReadLog* log = nullptr;
    ~ReaderThreadNote() {
        if (log) {
            log->lastReaderEnd = NowNs();
            --log->liveReaders;
        }
    }
};
thread_local ReaderThreadNote t_readerNote;

// The real movie source, with its reads logged.
class LoggingMovie : public IFrameSource {
public:
    LoggingMovie(std::shared_ptr<ReadLog> log, const std::string& dbDir) : m_log(std::move(log)) {
        m_movie.SetDatabaseDir(dbDir);
        std::lock_guard<std::mutex> guard(m_log->lock);
        m_serial = m_log->made++;
    }
    int Serial() const { return m_serial; }

    int Open(const std::string& path, int route = 0) override {
        return m_serial < m_log->openable ? m_movie.Open(path, route) : 0;
    }
    void Close() override { m_movie.Close(); }
    int IsOpen() const override { return m_movie.IsOpen(); }
    void SetQuickTimeAvailable(int available) override { m_movie.SetQuickTimeAvailable(available); }
    int GetFrameCount() override { return m_movie.GetFrameCount(); }
    double GetFrameRate() override { return m_movie.GetFrameRate(); }
    void GetFrameSize(int32_t& w, int32_t& h) const override { m_movie.GetFrameSize(w, h); }
    void SetRotation(int32_t code) override { m_movie.SetRotation(code); }
    int32_t GetRotation() const override { return m_movie.GetRotation(); }
    int GetDisplayRotation() const override { return m_movie.GetDisplayRotation(); }
    std::optional<double> GetFrameTime(int32_t frame) override {
        return m_movie.GetFrameTime(frame);
    }
    std::string LastError() const override { return m_movie.LastError(); }
    std::optional<FrameImage> GetFrameImage(int32_t frame) override {
        ++m_log->reads;
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            if (!t_readerNote.log) {
                t_readerNote.log = m_log.get();
                ++m_log->liveReaders;
            }
            std::lock_guard<std::mutex> guard(m_log->lock);
            ++m_log->offGuiReads[m_serial];
        }
        return m_movie.GetFrameImage(frame);
    }

private:
    std::shared_ptr<ReadLog> m_log;
    CXMovie m_movie;
    int m_serial = 0;
};

constexpr int kRounds = 100;

class PlaybackClose : public SuiteTest {
protected:
    // One frame's decoding of `path`: the mean over its first frames, read in order.
    static double DecodeMs(const std::string& path) {
        CXMovie movie;
        EXPECT_EQ(movie.Open(path), 1);
        constexpr int kRead = 20;
        QElapsedTimer timer;
        timer.start();
        for (int f = 0; f < kRead; ++f)
            EXPECT_TRUE(movie.GetFrameImage(f).has_value());
        return timer.nsecsElapsed() / 1e6 / kRead;
    }
    // Start-up into a new frontal analysis of the registered movie.
    CAnalysisDocument* StartApp() {
        OnModal<CNewOperationSelect>([](CNewOperationSelect* dlg) { dlg->accept(); });
        MakeApp();
        m_app->SetMovieFactory(
            [log = m_log, dir = m_dbDir] { return std::make_unique<LoggingMovie>(log, dir); });
        m_app->SetTrackingScreen([](CKVTView&) { return 0; });
        EXPECT_TRUE(m_app->InitInstance({QString::fromStdString(std::string(kPatient) + kPhoto)}));
        Settle();
        std::vector<CAnalysisDocument*> docs = m_app->AnalysisDocuments();
        return docs.size() == 1 ? docs[0] : nullptr;
    }

    std::shared_ptr<ReadLog> m_log = std::make_shared<ReadLog>();
};

TEST_F(PlaybackClose, ClosingWaitsOnlyForTheFrameInHandAndLeavesNothingReading) {
    AddPatient("19900412");
    // Ten seconds at 30 frames per second: playing on long after each close.
    const DemoScene scene{DemoSettings{
        .width = 160, .height = 120, .fps = 30, .cycles = 3, .seconds = 10.0, .seed = 5}};
    const std::string path = RegisterMovie(1);
    WriteDemoMovie(path, scene, 160, 120);
    const double decodeMs = DecodeMs(path);
    // Twenty frames' decoding, but never below what a busy machine may need to close a window;
    // far below a one-second give-up.
    const double boundMs = std::max(20 * decodeMs, 600.0);

    struct Case {
        const char* name;
        bool wholeProgram;
    };
    for (const Case& c : {Case{"window", false}, Case{"program", true}}) {
        SCOPED_TRACE(c.name);
        double longestMs = 0; // from the close request until the reader thread was gone
        double totalMs = 0;
        double longestCloseMs = 0; // the whole close
        bool needApp = true;
        for (int round = 0; round < kRounds; ++round) {
            CAnalysisDocument* doc = needApp ? StartApp() : m_app->NewAnalysis();
            needApp = false;
            ASSERT_NE(doc, nullptr) << round;
            Settle();
            QPointer<CKVTView> view(doc->MovieView());
            ASSERT_FALSE(view.isNull()) << round;
            int docMovie = -1;
            if (auto* movie = dynamic_cast<LoggingMovie*>(doc->Doc().Movie()))
                docMovie = movie->Serial();
            ASSERT_GE(docMovie, 0) << round;
            ASSERT_TRUE(m_app->MainFrame()->Commands().Trigger(kvtid::kCmdPlay)) << round;
            ASSERT_TRUE(view->IsPlaying()) << round;
            // Frame 0 and frame 1 delivered.
            ASSERT_TRUE(
                QTest::qWaitFor([&view] { return view && view->CurrentFrame() >= 1; }, 20000))
                << round;
            doc->SetModifiedFlag(false);
            QPointer<CAnalysisDocument> alive(doc);

            const int64_t closeStart = NowNs();
            if (c.wholeProgram) {
                ASSERT_TRUE(m_app->MainFrame()->close()) << round;
                needApp = true;
            } else {
                ASSERT_TRUE(doc->AnalysisFrame()->SubWindow()->close()) << round;
            }
            longestCloseMs = std::max(longestCloseMs, (NowNs() - closeStart) / 1e6);
            const int readsAtClose = m_log->reads.load();
            EXPECT_EQ(m_log->liveReaders.load(), 0) << round;
            const double waitMs = std::max<int64_t>(0, m_log->lastReaderEnd - closeStart) / 1e6;
            longestMs = std::max(longestMs, waitMs);
            totalMs += waitMs;
            if (view) {
                EXPECT_FALSE(view->IsPlaying()) << round;
            }
            {
                std::lock_guard<std::mutex> guard(m_log->lock);
                EXPECT_EQ(m_log->offGuiReads[docMovie], 0) << round;
            }
            Settle();
            QTest::qWait(20);
            Settle();
            EXPECT_TRUE(alive.isNull()) << round;
            EXPECT_TRUE(view.isNull()) << round;
            EXPECT_EQ(m_log->reads.load(), readsAtClose) << round;
        }
        std::printf("[ figures  ] %s: one decode %.2f ms, bound %.0f ms; wait for the reader: "
                    "mean %.2f ms, longest %.2f ms; whole close longest %.2f ms\n",
                    c.name, decodeMs, boundMs, totalMs / kRounds, longestMs, longestCloseMs);
        EXPECT_LT(longestMs, boundMs);
    }
}

TEST_F(PlaybackClose, AMovieThatOpensOnlyOnceLeavesTheViewStillWithoutPlayback) {
    AddPatient("19900412");
    AddMovie();
    m_log->openable = 1; // the document's movie only
    CAnalysisDocument* doc = StartApp();
    ASSERT_NE(doc, nullptr);
    CKVTView* view = doc->MovieView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(doc->Doc().IsMovieOpen());
    ASSERT_TRUE(m_app->MainFrame()->Commands().Trigger(kvtid::kCmdPlay));
    EXPECT_FALSE(view->IsPlaying());
    EXPECT_NE(view->ViewMode(), movieview::kPlaying);
    // Stepping still reads the document's movie.
    view->LoadFrame(3);
    EXPECT_EQ(view->CurrentFrame(), 3);
    EXPECT_FALSE(view->CurrentImage().isNull());
    EXPECT_EQ(view->CounterText(), QStringLiteral("4/10"));
}

} // namespace
