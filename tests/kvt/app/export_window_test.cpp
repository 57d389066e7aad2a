// The analysis window's file menu exports on a demo analysis tracked from the truth: the
// per-frame CSV against the document's records and cycles, and the annotated movie with its
// progress dialog, Cancel and an unwritable target.
#include "demo_analysis.h"
#include "suite_fixture.h"

#include "common/cycle_split.h"
#include "framework/ask.h"
#include "kvt/app/analysis_document.h"
#include "kvt/app/main_frame.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"
#include "kvt/video/xmovie.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the CR LF line ends, which the CSV test searches for. A file that cannot be
// opened gives an empty string, so a failed export shows up as a wrong row count.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Cuts at each comma with no regard for quotes and keeps empty cells: "1,,3" gives three cells,
// "1," gives two. The CSV test needs this, since the last cell is empty for a frame outside the
// cycles.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> cells;
    size_t from = 0;
    for (;;) {
        const size_t comma = line.find(',', from);
        // After the last comma the count is npos minus from, still larger than what is left, and
        // substr cuts it at the line's end, so the last cell needs no case of its own.
        cells.push_back(line.substr(from, comma - from));
        if (comma == std::string::npos)
            return cells;
        from = comma + 1;
    }
}

class ExportWindow : public SuiteTest {
protected:
    // A frontal analysis of a 3-cycle demo movie tracked from the truth, calibrated at 10
    // pixels per millimetre, its window active.
    bool OpenAnalysis() {
        AddPatient("19900412");
        m_scene = std::make_unique<DemoScene>(DemoSettings{
            .width = 160, .height = 120, .fps = 30, .cycles = 3, .seconds = 3.0, .seed = 5});
        WriteDemoMovie(RegisterMovie(1), *m_scene, 160, 120);
        OnModal<CNewOperationSelect>([](CNewOperationSelect* dlg) { dlg->accept(); });
        // The replaced tracking screen returns at once without tracking; the records are filled by
        // TrackFromTruth below.
        MakeApp().SetTrackingScreen([](CKVTView&) { return 0; });
        EXPECT_TRUE(m_app->InitInstance({QString::fromStdString(std::string(kPatient) + kPhoto)}));
        Settle();
        std::vector<CAnalysisDocument*> docs = m_app->AnalysisDocuments();
        // gtest's ASSERT macros need a void function, so this failure goes back as false for the
        // caller's ASSERT_TRUE to stop on.
        if (docs.size() != 1)
            return false;
        m_doc = docs[0];
        TrackFromTruth(m_doc->Doc(), *m_scene);
        m_doc->Doc().SetCalibration(10);
        m_doc->SetModifiedFlag(false);
        Settle();
        return true;
    }
    fw::CommandRegistry& Commands() { return m_app->MainFrame()->Commands(); }
    void TearDown() override {
        // The askers set by the tests capture locals of the test body by reference. Those are gone
        // by now, so the asker is cleared before the base class takes down the rest.
        fw::SetSaveFileAsker({});
        SuiteTest::TearDown();
    }

    std::unique_ptr<DemoScene> m_scene;
    // Not owned; null until OpenAnalysis has found exactly one document.
    CAnalysisDocument* m_doc = nullptr;
};

TEST_F(ExportWindow, MenuEntriesAndTrackCsv) {
    ASSERT_TRUE(OpenAnalysis());
    QStringList captions;
    for (QAction* a : m_app->MainFrame()->menuBar()->actions().first()->menu()->actions())
        captions << a->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("追尾データ出力(CSV)...")));
    EXPECT_TRUE(captions.contains(QStringLiteral("解析動画出力...")));
    EXPECT_TRUE(Commands().State(kvtid::kCmdExportTrack).enabled);
    EXPECT_TRUE(Commands().State(kvtid::kCmdExportMovie).enabled);

    const fs::path out = fs::path(m_root) / "track.csv";
    QString offered;
    // Answers in place of the file dialog and keeps the name the export suggested for the check
    // below.
    fw::SetSaveFileAsker([&](const QString& name, const QString&) {
        offered = name;
        return QString::fromStdString(out.string());
    });
    Commands().Trigger(kvtid::kCmdExportTrack);
    CKVTDoc& core = m_doc->Doc();
    EXPECT_EQ(offered.toStdString(), fs::path(core.MoviePath()).stem().string() + "_track.csv");

    std::vector<CycleSpan> cycles;
    core.Analyse(&cycles);
    ASSERT_EQ(cycles.size(), 3u);
    const std::string text = ReadText(out);
    std::vector<std::vector<std::string>> rows;
    // Only lines ended by CR LF become rows; a last line without it would be dropped and fail the
    // count, which is one heading plus one row per frame.
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        rows.push_back(Split(text.substr(at, end - at)));
    ASSERT_EQ(rows.size(), static_cast<size_t>(m_scene->FrameCount() + 1));
    for (int f = 0; f < m_scene->FrameCount(); ++f) {
        const auto& row = rows[static_cast<size_t>(f + 1)];
        const CTrackObject& rec = core.Track()[static_cast<size_t>(f)];
        ASSERT_EQ(row.size(), 9u);
        // Frame numbers are written from 1 but times from 0: index 15 stands as frame 16 at 0.5 s.
        EXPECT_EQ(row[0], std::to_string(f + 1));
        EXPECT_NEAR(std::stod(row[1]), f / 30.0, 1e-6);
        EXPECT_EQ(row[2], std::to_string(rec.m_ptUpper.x));
        EXPECT_EQ(row[5], std::to_string(rec.m_ptLower[0].y));
        // Column 7 is the lower point's height with head movement removed, measured from the
        // origin and divided by the 10 pixels per millimetre set in OpenAnalysis: 25 pixels below
        // the origin reads 2.5.
        const PointI c = CorrectedLowerPoint(rec, core.Results().m_ptUpperRef);
        EXPECT_NEAR(std::stod(row[7]), (c.y - core.Results().m_ptOrigin.y) / 10.0, 1e-3);
        std::string cycle;
        // Both ends of a span belong to it, and the first match wins, so a frame shared by two
        // cycles counts to the earlier one. A frame in none expects an empty cell.
        for (size_t i = 0; i < cycles.size() && cycle.empty(); ++i)
            if (f >= cycles[i].first && f <= cycles[i].last)
                cycle = std::to_string(i + 1);
        EXPECT_EQ(row[8], cycle) << "frame " << f;
    }
}

TEST_F(ExportWindow, MovieExportCancelAndUnwritableTarget) {
    ASSERT_TRUE(OpenAnalysis());
    const fs::path folder = fs::path(m_root) / "movies";
    fs::create_directories(folder);
    const fs::path out = folder / "annotated.mp4";
    QString answer = QString::fromStdString(out.string());
    // Captures answer by reference, so assigning a new path later redirects the next export.
    fw::SetSaveFileAsker([&](const QString&, const QString&) { return answer; });

    // Cancel pressed while frames are written: no file, no temporary left behind.
    int seenAt = -1;
    // Trigger returns only when the export is over, so Cancel has to be pressed from a timer that
    // fires while the export handles events.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QProgressDialog* dlg = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == QStringLiteral("movieExportProgress"))
                dlg = qobject_cast<QProgressDialog*>(w);
        // A value of 3 or more shows that writing is under way; seenAt makes the press happen once
        // and stays -1 if the dialog was never caught.
        if (dlg && dlg->value() >= 3 && seenAt < 0) {
            seenAt = dlg->value();
            dlg->cancel();
        }
    });
    poll.start(1);
    Commands().Trigger(kvtid::kCmdExportMovie);
    poll.stop();
    EXPECT_GE(seenAt, 3);
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(m_asked.empty());

    // Not cancelled: every frame of the range at the movie's rate.
    Commands().Trigger(kvtid::kCmdExportMovie);
    ASSERT_TRUE(fs::exists(out));
    CXMovie check;
    check.SetQuickTimeAvailable(1);
    ASSERT_EQ(check.Open(out.string()), 1);
    EXPECT_EQ(check.GetFrameCount(), m_scene->FrameCount());
    EXPECT_NEAR(check.GetFrameRate(), 30.0, 1e-6);

    // An unwritable target: the reason is shown and nothing is written.
    answer = QString::fromStdString((folder / "missing" / "a.mp4").string());
    Commands().Trigger(kvtid::kCmdExportMovie);
    // The count covers the whole test, so it also shows that the completed export raised no
    // message.
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_TRUE(m_asked[0].contains(QStringLiteral("cannot write the movie")))
        << m_asked[0].toStdString();
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

} // namespace
