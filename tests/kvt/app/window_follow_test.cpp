// Every window of an analysis follows every change of its document, whoever makes it: the
// movie view with its frame's title and analysis bar, the path list and the velocity window
// with their value lists, and the path graph. Each test opens one window on an analysis that
// is not calibrated yet, then walks through the same changes and checks after each what the
// window shows against what the document now holds.
#include "demo_analysis.h"
#include "suite_fixture.h"

#include "framework/controls.h"
#include "framework/tracked_list.h"
#include "kvt/app/analysis_bar.h"
#include "kvt/app/analysis_document.h"
#include "kvt/app/child_frame.h"
#include "kvt/app/kvt_view.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"
#include "kvt/appcore/strings.h"
#include "kvt/views/cycle_value_dlg.h"
#include "kvt/views/cycle_view.h"
#include "kvt/views/graph_view.h"
#include "kvt/views/velocity_view.h"
#include "outside/tool.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

#include <functional>
#include <set>
#include <utility>

namespace {

using Further = CAnalysisDocument::Further;

// One change of the document, as the user or another part of the program makes it.
struct Step {
    const char* name;
    std::function<void(CAnalysisDocument&)> apply;
};

DemoScene Scene(int cycles, uint32_t seed) {
    return DemoScene(DemoSettings{
        .width = 160, .height = 120, .fps = 30, .cycles = cycles, .seconds = 3.0, .seed = seed});
}

// The changes every test walks through, in this order.
const std::vector<Step>& Steps() {
    static const std::vector<Step> steps = {
        {"calibrated at 2 px/mm", [](CAnalysisDocument& doc) { doc.Doc().SetCalibration(2); }},
        {"tracked again: five cycles of another movement",
         [](CAnalysisDocument& doc) {
             CKVTDoc& core = doc.Doc();
             core.TakeTrackingResult(TruthTracking(core, Scene(5, 11)));
             EXPECT_EQ(core.CycleCount(), 5);
         }},
        {"cycle 2 made invalid", [](CAnalysisDocument& doc) { doc.Doc().SetCycleValid(1, false); }},
        {"calibrated again at 0.5 px/mm",
         [](CAnalysisDocument& doc) { doc.Doc().SetCalibration(0.5); }},
        {"shooting date picked in the analysis bar",
         [](CAnalysisDocument& doc) {
             fw::FindControl<QDateEdit>(doc.AnalysisFrame(), kvtid::kCtlDate)
                 ->setDate(QDate(2020, 4, 12));
             EXPECT_EQ(doc.Doc().Date(), "20200412");
         }},
        {"date, plane and comment set in the document",
         [](CAnalysisDocument& doc) {
             doc.Doc().SetShootingDate("20100101");
             doc.Doc().SetPlane(1);
             doc.Doc().SetComment("after the splint");
         }},
        {"movie turned clockwise", [](CAnalysisDocument& doc) { doc.Doc().SetRotation(1); }},
        {"every cycle made invalid",
         [](CAnalysisDocument& doc) { doc.Doc().SetAllCyclesValid(false); }},
    };
    return steps;
}

QString Number(double v) {
    return QString::asprintf("%0.02f", v);
}

// The texts of list `list` row by row.
std::vector<std::vector<std::string>> Shown(const CTrackedListCtrl* list) {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < list->rowCount(); ++r) {
        std::vector<std::string>& row = rows.emplace_back();
        for (int c = 0; c < list->columnCount(); ++c)
            row.push_back(list->item(r, c) ? list->item(r, c)->text().toStdString() : "");
    }
    return rows;
}

std::vector<std::vector<std::string>> Cells(const std::vector<CycleValueRow>& rows) {
    std::vector<std::vector<std::string>> cells;
    for (const CycleValueRow& row : rows)
        cells.push_back(row.cells);
    return cells;
}

class WindowFollow : public SuiteTest {
protected:
    // A new frontal analysis of a three-cycle demo movie, tracked from the truth and not
    // calibrated.
    void SetUp() override {
        SuiteTest::SetUp();
        AddPatient("19900412");
        WriteDemoMovie(RegisterMovie(1), Scene(3, 5), 160, 120);
        OnModal<CNewOperationSelect>([](CNewOperationSelect* dlg) { dlg->accept(); });
        MakeApp().SetTrackingScreen([](CKVTView&) { return 0; });
        ASSERT_TRUE(m_app->InitInstance({QString::fromStdString(std::string(kPatient) + kPhoto)}));
        Settle();
        ASSERT_EQ(m_app->AnalysisDocuments().size(), 1u);
        m_doc = m_app->AnalysisDocuments()[0];
        TrackFromTruth(m_doc->Doc(), Scene(3, 5));
        ASSERT_EQ(m_doc->Doc().CycleCount(), 3);
        ASSERT_EQ(m_doc->Doc().PixelsPerMM(), 0);
    }

    fw::ChildFrame* Open(Further which) {
        fw::ChildFrame* frame = m_doc->ShowFurtherWindow(which);
        if (frame)
            ShowFrameAt(frame, QSize(1100, 700));
        return frame;
    }

    // Applies every step and calls `check` after each. Then `frame`, when given, is closed
    // and the document changes again: nothing may reach the closed window.
    void WalkThroughChanges(fw::ChildFrame* frame, const std::function<void()>& check) {
        for (const Step& step : Steps()) {
            SCOPED_TRACE(step.name);
            step.apply(*m_doc);
            check();
        }
        if (!frame)
            return;
        frame->DestroyFrame();
        Settle();
        m_doc->Doc().SetAllCyclesValid(true);
        m_doc->Doc().TakeTrackingResult(TruthTracking(m_doc->Doc(), Scene(3, 5)));
        Settle();
    }

    double FrameRate() const {
        IFrameSource* movie = m_doc->Doc().Movie();
        return movie && movie->IsOpen() ? movie->GetFrameRate() : 0.0;
    }

    CAnalysisDocument* m_doc = nullptr;
};

TEST_F(WindowFollow, MovieViewTitleAndAnalysisBar) {
    CChildFrame* frame = m_doc->AnalysisFrame();
    CKVTView* view = m_doc->MovieView();
    ASSERT_TRUE(frame && view);
    auto* plane = fw::FindControl<QComboBox>(frame, kvtid::kCtlPlane);
    auto* comment = fw::FindControl<QLineEdit>(frame, kvtid::kCtlComment);
    const CKVTDoc& core = m_doc->Doc();
    WalkThroughChanges(nullptr, [&] {
        // The plane and the age at the shooting date.
        int years = 0, months = 0;
        CaclAge("19900412", core.Date(), &years, &months);
        EXPECT_EQ(frame->windowTitle(),
                  QStringLiteral("%1 [%2y%3m]")
                      .arg(QString::fromStdString(PlaneName(core.Direction())))
                      .arg(years)
                      .arg(months));
        EXPECT_EQ(frame->AnalysisBar()->DateText(), core.Date());
        EXPECT_EQ(plane->currentIndex(), core.Direction());
        EXPECT_EQ(comment->text().toStdString(), core.Comment());
        // The current frame as the movie now gives it.
        EXPECT_EQ(view->CurrentImage().size(), QSize(core.FrameWidth(), core.FrameHeight()));
    });
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("矢状面 [19y8m]"));
    EXPECT_EQ(view->CurrentImage().size(), QSize(120, 160));
}

TEST_F(WindowFollow, PathListAndItsValueList) {
    auto* frame = qobject_cast<CCycleFrame*>(Open(Further::Cycle));
    ASSERT_NE(frame, nullptr);
    CCycleView* view = frame->CycleView();
    CCyrcleValueDlg* values = frame->ValueList();
    const CKVTDoc& core = m_doc->Doc();
    WalkThroughChanges(frame, [&] {
        CycleValueTables expected = MakeCycleValueTables(CycleValueMode::Path);
        CycleSdValues sd;
        const bool computed =
            RefreshPathValues({core.Results(), core.PixelsPerMM(), FrameRate()}, expected, sd);
        EXPECT_EQ(Shown(values->LevelList()), Cells(expected.levels));
        // What the SD mode draws comes from the same refresh (and is not drawn without it).
        if (computed) {
            EXPECT_EQ(view->State().sd.m_ptRef, sd.m_ptRef);
            EXPECT_EQ(view->State().sd.m_ptSDOpen, sd.m_ptSDOpen);
        }
    });
}

TEST_F(WindowFollow, VelocityWindowAxesAndValueList) {
    auto* frame = qobject_cast<CTimeCycleFrame*>(Open(Further::Velocity));
    ASSERT_NE(frame, nullptr);
    CTimeCycleView* view = frame->VelocityView();
    CCyrcleValueDlg* values = frame->ValueList();
    const CKVTDoc& core = m_doc->Doc();
    std::set<std::pair<int, int>> rangesSeen;
    WalkThroughChanges(frame, [&] {
        const CAnalysisResults& r = core.Results();
        const VelocityRanges ranges = ComputeVelocityRanges(r);
        EXPECT_EQ(view->Ranges().m_nSpeedRange, ranges.m_nSpeedRange);
        EXPECT_EQ(view->Ranges().m_nDistRange, ranges.m_nDistRange);
        rangesSeen.insert({ranges.m_nSpeedRange, ranges.m_nDistRange});

        // One row per cycle and the "平均" row, which holds the means over the valid cycles.
        const CTrackedListCtrl* cycles = values->CycleList();
        const int n = core.CycleCount();
        ASSERT_EQ(cycles->rowCount(), n + 1);
        EXPECT_EQ(cycles->item(n, 0)->text().toStdString(),
                  LoadResourceString(cycle_value_text::kMean));
        double time = 0, speed = 0;
        int valid = 0;
        for (int c = 0; c < n; ++c) {
            EXPECT_EQ(cycles->item(c, 0)->text(), QString::number(c + 1));
            if (core.CycleEnabled()[size_t(c)] != 1)
                continue;
            double sum = 0;
            size_t samples = 0;
            for (const auto* lists : {&r.m_pVelOpen, &r.m_pVelClose}) {
                for (const CPointD& p : (*lists)[size_t(c)])
                    sum += p.x;
                samples += (*lists)[size_t(c)].size();
            }
            ASSERT_GT(samples, 0u);
            time += double(r.m_pCyclePoints[size_t(c)].size()) * (1.0 / FrameRate());
            speed += sum / double(samples);
            ++valid;
        }
        EXPECT_EQ(cycles->item(n, 1)->text(), valid ? Number(time / valid) : QStringLiteral("-"));
        EXPECT_EQ(cycles->item(n, 2)->text(), valid ? Number(speed / valid) : QStringLiteral("-"));

        // Every other cell as the value list computes it from the document now.
        CycleValueTables expected = MakeCycleValueTables(CycleValueMode::Velocity);
        RefreshVelocityValues({r, core.PixelsPerMM(), FrameRate()}, expected);
        EXPECT_EQ(Shown(values->LevelList()), Cells(expected.levels));
        EXPECT_EQ(Shown(cycles), Cells(expected.cycles));
    });
    // The steps gave the axes three different ranges at least.
    EXPECT_GE(rangesSeen.size(), 3u);
}

TEST_F(WindowFollow, PathGraph) {
    fw::ChildFrame* frame = Open(Further::Graph);
    ASSERT_NE(frame, nullptr);
    auto* view = qobject_cast<CMGraphView*>(frame->ActiveView());
    ASSERT_NE(view, nullptr);
    const CKVTDoc& core = m_doc->Doc();
    WalkThroughChanges(frame, [&] {
        const MGraphData expected = ComputeMGraph(core.Track(), core.StartFrame(), core.EndFrame());
        EXPECT_EQ(view->Data().m_rcBounds, expected.m_rcBounds);
        EXPECT_EQ(view->Data().m_ptTop, expected.m_ptTop);
        EXPECT_EQ(view->Data().path, expected.path);
        EXPECT_EQ(view->Style().pixelsPerMM, core.PixelsPerMM());
    });
}

} // namespace
