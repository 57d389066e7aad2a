// One analysis of four marker slots drawn by the analysis window's movie view, by
// `kvtbatch snapshot` and into the exported annotated movie: the three pictures agree. The
// document was made with three lower-jaw markers and the settings now say one, so a picture
// that took its marker set from the document instead of the settings would differ.
#include "demo_analysis.h"
#include "suite_fixture.h"

#include "framework/ask.h"
#include "kvt/app/analysis_document.h"
#include "kvt/app/child_frame.h"
#include "kvt/app/kvt_view.h"
#include "kvt/app/main_frame.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"
#include "kvt/document/track_export.h"
#include "kvt/video/movie_draw.h"
#include "kvt/video/xmovie.h"
#include "outside/qntools.h"

#include <QLineF>
#include <QProcess>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace kvtid;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFrame = 7;

class MovieScenePictures : public SuiteTest {
protected:
    // A new analysis made with three lower-jaw markers (four slots), tracked from the demo's
    // true positions with the second and third lower markers beside the first; the settings
    // then go back to one lower-jaw marker (two slots) and the analysis is saved.
    void OpenAnalysis() {
        AddPatient("19900412");
        m_movie = RegisterMovie(1);
        WriteDemoMovie(m_movie, m_demo.scene, kWidth, kHeight);
        OnModal<CNewOperationSelect>([](CNewOperationSelect* dlg) { dlg->accept(); });
        CProfile(CQNTools::GetProfilePath()).WriteProfileInt("GLOBAL", "POINTUSED", 3);
        MakeApp().SetTrackingScreen([](CKVTView&) { return 0; });
        ASSERT_TRUE(m_app->InitInstance({QString::fromStdString(std::string(kPatient) + kPhoto)}));
        Settle();
        ASSERT_EQ(m_app->AnalysisDocuments().size(), 1u);
        m_doc = m_app->AnalysisDocuments()[0];
        CKVTDoc& core = m_doc->Doc();
        ASSERT_EQ(core.SlotCount(), 4);
        TrackingResult result = TruthTracking(core, m_demo.scene);
        for (CTrackObject& rec : result.track) {
            rec.m_ptLower[1] = PointI(rec.m_ptLower[0].x - 25, rec.m_ptLower[0].y);
            rec.m_ptLower[2] = PointI(rec.m_ptLower[0].x + 25, rec.m_ptLower[0].y);
        }
        core.TakeTrackingResult(result);
        core.SetAnalysed();

        CProfile(CQNTools::GetProfilePath()).WriteProfileInt("GLOBAL", "POINTUSED", 1);
        m_app->State().ReadSettings();
        ASSERT_EQ(m_app->State().m_nSlotCount, 2);
        ASSERT_TRUE(m_doc->DoFileSave());
        ASSERT_EQ(core.SlotCount(), 4);

        // The picture area exactly the frame's size: the fitted frame is drawn at 1:1.
        CChildFrame* frame = m_doc->AnalysisFrame();
        ShowFrameAt(frame, QSize(700, 600));
        m_view = m_doc->MovieView();
        m_view->setFixedSize(kWidth, kHeight + 40);
        Settle();
        ASSERT_EQ(m_view->PictureRect(), QRect(0, 0, kWidth, kHeight));
    }

    fw::CommandRegistry& Commands() { return m_app->MainFrame()->Commands(); }

    // `kvtbatch snapshot` of the saved analysis; a null image when it failed.
    QImage Snapshot(const std::string& paths, int frame) {
        const fs::path png = fs::path(m_root) / ("snapshot_" + paths + ".png");
        QProcess batch;
        batch.start(QStringLiteral(KVTBATCH_EXE),
                    {QStringLiteral("snapshot"), QString::fromStdString(m_doc->Doc().GetPathName()),
                     QStringLiteral("--frame"), QString::number(frame), QStringLiteral("--paths"),
                     QString::fromStdString(paths), QStringLiteral("--movie"),
                     QString::fromStdString(m_movie), QStringLiteral("--out"),
                     QString::fromStdString(png.string())});
        EXPECT_TRUE(batch.waitForFinished(120000));
        EXPECT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
        return QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
    }

    // The window's picture area as it is painted now.
    QImage WindowPicture() {
        return m_view->grab(m_view->PictureRect()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    DemoMovie m_demo;
    std::string m_movie;
    CAnalysisDocument* m_doc = nullptr;
    CKVTView* m_view = nullptr;
};

// Pixels where two pictures of one size differ, as "(x,y) a b" lines (the first few).
std::string Differences(const QImage& a, const QImage& b) {
    std::string out;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && ++count <= 8)
                out += "(" + std::to_string(x) + "," + std::to_string(y) + ") " +
                       QColor(a.pixel(x, y)).name().toStdString() + " " +
                       QColor(b.pixel(x, y)).name().toStdString() + "\n";
    return std::to_string(count) + " pixels differ\n" + out;
}

TEST_F(MovieScenePictures, WindowAndSnapshotArePixelEqual) {
    ASSERT_NO_FATAL_FAILURE(OpenAnalysis());
    struct Case {
        const char* paths;
        std::vector<int> commands; // after stand-by
    };
    const Case cases[] = {
        {"none", {}},
        {"raw", {kCmdImage}},
        {"corrected", {kCmdCorrectedPath}},
        {"all", {kCmdAllPaths}},
        {"all-raw", {kCmdAllPaths, kCmdCorrection}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths);
        ASSERT_TRUE(Commands().Trigger(kCmdStandBy));
        for (int command : c.commands)
            ASSERT_TRUE(Commands().Trigger(command));
        m_view->LoadFrame(kFrame);
        Settle();
        const QImage window = WindowPicture();
        const QImage batch = Snapshot(c.paths, kFrame);
        ASSERT_EQ(batch.size(), window.size());
        EXPECT_TRUE(batch == window) << Differences(window, batch);
    }
}

// A marker spot found in a picture: the centre of its bright pixels and their mean colour.
struct Spot {
    QPointF centre;
    std::array<double, 3> colour{}; // red, green, blue
};

// The spots of a picture drawn without the frame image: groups (8-connected) of pixels with
// a channel above 200, i.e. the current frame's markers and not the darker paths.
std::vector<Spot> FindSpots(const QImage& image) {
    auto bright = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return std::max({qRed(p), qGreen(p), qBlue(p)}) > 200;
    };
    std::vector<char> seen(static_cast<size_t>(image.width() * image.height()), 0);
    std::vector<Spot> spots;
    for (int y0 = 0; y0 < image.height(); ++y0) {
        for (int x0 = 0; x0 < image.width(); ++x0) {
            if (seen[static_cast<size_t>(y0 * image.width() + x0)] || !bright(x0, y0))
                continue;
            Spot s;
            QPointF sum;
            int n = 0;
            std::vector<QPoint> todo{{x0, y0}};
            seen[static_cast<size_t>(y0 * image.width() + x0)] = 1;
            while (!todo.empty()) {
                const QPoint p = todo.back();
                todo.pop_back();
                const QRgb c = image.pixel(p);
                sum += QPointF(p);
                s.colour[0] += qRed(c);
                s.colour[1] += qGreen(c);
                s.colour[2] += qBlue(c);
                ++n;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QPoint q(p.x() + dx, p.y() + dy);
                        if (!image.rect().contains(q))
                            continue;
                        char& mark = seen[static_cast<size_t>(q.y() * image.width() + q.x())];
                        if (!mark && bright(q.x(), q.y())) {
                            mark = 1;
                            todo.push_back(q);
                        }
                    }
            }
            s.centre = sum / n;
            for (double& channel : s.colour)
                channel /= n;
            spots.push_back(s);
        }
    }
    return spots;
}

TEST_F(MovieScenePictures, ExportedMovieFrameShowsTheSnapshotsMarkers) {
    ASSERT_NO_FATAL_FAILURE(OpenAnalysis());
    // The path up to each frame, without the image: the current markers stand out on black.
    ASSERT_TRUE(Commands().Trigger(kCmdStandBy));
    ASSERT_TRUE(Commands().Trigger(kCmdImage));
    ASSERT_EQ(m_view->PathDisplay(), movieview::kPathRaw);
    const fs::path out = fs::path(m_root) / "annotated.mp4";
    fw::SetSaveFileAsker(
        [&](const QString&, const QString&) { return QString::fromStdString(out.string()); });
    ASSERT_TRUE(Commands().Trigger(kCmdExportMovie));
    fw::SetSaveFileAsker({});
    ASSERT_TRUE(fs::exists(out));

    const FrameRange range = ExportedFrameRange(m_doc->Doc());
    ASSERT_TRUE(range.begin <= kFrame && kFrame < range.end);
    CXMovie exported;
    exported.SetQuickTimeAvailable(1); // MP4 is read by that route
    ASSERT_NE(exported.Open(out.string()), 0) << exported.LastError();
    const std::optional<FrameImage> decoded = exported.GetFrameImage(kFrame - range.begin);
    ASSERT_TRUE(decoded.has_value());
    const QImage movieFrame = ImageFromFrame(*decoded).convertToFormat(QImage::Format_RGB32);
    const QImage batch = Snapshot("raw", kFrame);
    ASSERT_EQ(movieFrame.size(), batch.size());

    const std::vector<Spot> want = FindSpots(batch);
    const std::vector<Spot> got = FindSpots(movieFrame);
    ASSERT_EQ(want.size(), 4u); // upper jaw and three lower-jaw markers
    ASSERT_EQ(got.size(), want.size());
    for (const Spot& w : want) {
        SCOPED_TRACE(std::to_string(w.centre.x()) + "," + std::to_string(w.centre.y()));
        auto distance = [&](const Spot& a) { return QLineF(a.centre, w.centre).length(); };
        const Spot& g =
            *std::min_element(got.begin(), got.end(), [&](const Spot& a, const Spot& b) {
                return distance(a) < distance(b);
            });
        EXPECT_NEAR(g.centre.x(), w.centre.x(), 1.0);
        EXPECT_NEAR(g.centre.y(), w.centre.y(), 1.0);
        // The codec keeps colour at half resolution: a 5-pixel spot on black loses up to
        // about 60 of a channel (seen), far less than red and yellow differ.
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(g.colour[c], w.colour[c], 80) << "channel " << c;
    }
}

} // namespace
