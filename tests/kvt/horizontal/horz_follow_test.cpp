// The horizontal windows follow every change of their document, whichever window (or no
// window) made it: validity of one cycle or all, the shooting date, and the whole data
// replaced. Checked is what each window shows: the value lists' rows and numbers (the mean
// over the valid cycles), the velocity axis ranges and the captions.

#include "horz_pair_fixture.h"

#include "horz_fixture.h"

#include "framework/frame.h"
#include "framework/tracked_list.h"
#include "kvt/app/horz_document.h"
#include "kvt/app/main_frame.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"
#include "kvt/horizontal/jhd_file.h"
#include "kvt/horizontal/synthesis.h"
#include "kvt/horizontal/ui/new_horz_dlg.h"
#include "kvt/horizontal/views/horz_view.h"
#include "outside/qn_widgets.h"

#include <QDateEdit>
#include <QMouseEvent>

#include <cmath>
#include <cstdio>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace horzviewid;

// A number as the lists show it (the C library's rounding: 3.625 shows as "3.62").
QString Num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%0.02f", v);
    return QString::fromLatin1(text);
}

// Pointwise mean of the lists of the cycles in `valid` (all of one length here).
std::vector<CPointD> MeanOf(const std::vector<std::vector<CPointD>>& lists,
                            const std::set<int>& valid) {
    std::vector<CPointD> mean;
    if (valid.empty())
        return mean;
    const size_t n = lists[size_t(*valid.begin())].size();
    for (size_t k = 0; k < n; ++k) {
        double x = 0, y = 0;
        for (int c : valid) {
            x += lists[size_t(c)][k].x;
            y += lists[size_t(c)][k].y;
        }
        mean.emplace_back(x / double(valid.size()), y / double(valid.size()));
    }
    return mean;
}

// The first point where the two lists differ by more than `tolerance`.
void ExpectNear(const std::vector<CPointD>& a, const std::vector<CPointD>& b, const char* what,
                double tolerance = 1e-9) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t k = 0; k < a.size(); ++k) {
        if (std::abs(a[k].x - b[k].x) > tolerance || std::abs(a[k].y - b[k].y) > tolerance) {
            ADD_FAILURE() << what << ": point " << k << " is (" << a[k].x << ", " << a[k].y
                          << "), not (" << b[k].x << ", " << b[k].y << ")";
            return;
        }
    }
}

class HorzFollow : public HorzPairTest {
protected:
    void SetUp() override {
        SuiteTest::SetUp();
        // Three cycles, each opening wider than the one before: every choice of valid
        // cycles has a mean of its own.
        JawMotion front;
        front.cycles = 3;
        front.depthStep = 12;
        AddAnalysisPair(front);
        AddMovie(); // the analyses' movie gives the frame rate of the velocity curves
    }

    // The new document with both windows open, the path window active.
    bool Open() {
        doc = StartWithThePair();
        path = doc ? qobject_cast<CHorzFrame*>(doc->PathFrame()) : nullptr;
        if (!path)
            return false;
        ShowFrameAt(path, QSize(1200, 760));
        velocity = qobject_cast<CHorzTimeFrame*>(doc->ShowVelocityWindow());
        if (!velocity)
            return false;
        ShowFrameAt(velocity, QSize(1200, 760));
        path->ActivateFrame();
        Settle();
        const HorzData& h = doc->Doc().Data();
        if (h.cycleCount != 3 || h.validCycleCount != 3)
            return false;
        // Every cycle's duration and mean speed, as the velocity list shows them.
        for (int c = 0; c < 3; ++c) {
            times.push_back(Cell(velocity->ValueList()->CycleList(), c, 1).toDouble());
            speeds.push_back(Cell(velocity->ValueList()->CycleList(), c, 2).toDouble());
        }
        ranges = velocity->VelocityView()->Ranges();
        return speeds[0] != speeds[2];
    }

    static QString Cell(CTrackedListCtrl* list, int row, int column) {
        QTableWidgetItem* item = list->item(row, column);
        return item ? item->text() : QString();
    }
    // A press in the label band of cycle i's thumbnail flips its validity.
    static void ClickValidity(CThumbViewBase* view, int i) {
        const RectI cell = view->Layout().thumbs.cells[size_t(i)];
        const QPoint at(cell.left + 30, cell.bottom + 10);
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), QPointF(view->mapToGlobal(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
        Settle();
    }
    void Trigger(fw::ChildFrame* frame, int command) {
        frame->ActivateFrame();
        Settle();
        m_app->MainFrame()->Commands().Trigger(command);
        Settle();
    }

    // What both windows show with the cycles in `valid` valid.
    void ExpectShown(const std::set<int>& valid) {
        const HorzData& h = doc->Doc().Data();
        const size_t n = size_t(h.cycleCount);
        ASSERT_EQ(h.validCycleCount, int(valid.size()));

        // The path list: the 20 levels of the mean path over the valid cycles.
        CTrackedListCtrl* levels = path->ValueList()->LevelList();
        EXPECT_EQ(levels->rowCount(), 20);
        if (valid.empty()) {
            for (int row = 0; row < 20; ++row)
                for (int col = 1; col <= 4; ++col)
                    EXPECT_EQ(Cell(levels, row, col), QStringLiteral("-")) << row << "/" << col;
        } else {
            ExpectNear(h.openingPaths[n], MeanOf(h.openingPaths, valid), "mean opening path");
            ExpectNear(h.closingPaths[n], MeanOf(h.closingPaths, valid), "mean closing path");
            const std::vector<CPointD>& mean = h.pathLevels[n];
            ASSERT_EQ(mean.size(), 20u);
            // One valid cycle: the mean's levels are that cycle's, without deviation.
            if (valid.size() == 1)
                ExpectNear(mean, h.pathLevels[size_t(*valid.begin())], "levels of one cycle", 1e-6);
            for (int row = 0; row < 20; ++row) {
                EXPECT_EQ(Cell(levels, row, 1), Num(mean[size_t(row)].x)) << row;
                EXPECT_EQ(Cell(levels, row, 3), Num(mean[size_t(row)].y)) << row;
                if (valid.size() == 1) {
                    EXPECT_EQ(Cell(levels, row, 2), QStringLiteral("0.00")) << row;
                    EXPECT_EQ(Cell(levels, row, 4), QStringLiteral("0.00")) << row;
                }
            }
        }

        // The velocity lists: a row per cycle and "平均" over the valid ones; the levels of
        // the mean curves over the valid cycles.
        CTrackedListCtrl* cycles = velocity->ValueList()->CycleList();
        ASSERT_EQ(cycles->rowCount(), int(n) + 1);
        EXPECT_EQ(Cell(cycles, int(n), 0), QStringLiteral("平均"));
        double t = 0, v = 0;
        for (int c = 0; c < int(n); ++c) {
            const bool on = valid.count(c) > 0;
            EXPECT_EQ(cycles->ItemData(c), on ? 0 : -1) << c;
            EXPECT_EQ(Cell(cycles, c, 1) == QStringLiteral("-"), !on) << c;
            if (on) {
                t += times[size_t(c)];
                v += speeds[size_t(c)];
            }
        }
        CTrackedListCtrl* speedLevels = velocity->ValueList()->LevelList();
        EXPECT_EQ(speedLevels->rowCount(), 22);
        if (valid.empty()) {
            EXPECT_EQ(Cell(cycles, int(n), 1), QStringLiteral("-"));
            EXPECT_EQ(Cell(cycles, int(n), 2), QStringLiteral("-"));
            for (int row = 0; row < 22; ++row)
                EXPECT_EQ(Cell(speedLevels, row, 1), QStringLiteral("-")) << row;
        } else {
            // The shown figures are rounded to 0.005 each.
            const double m = double(valid.size());
            EXPECT_NEAR(Cell(cycles, int(n), 1).toDouble(), t / m, 0.011);
            EXPECT_NEAR(Cell(cycles, int(n), 2).toDouble(), v / m, 0.011);
            ExpectNear(h.openingVelocity[n], MeanOf(h.openingVelocity, valid),
                       "mean opening speed");
            ExpectNear(h.closingVelocity[n], MeanOf(h.closingVelocity, valid),
                       "mean closing speed");
            const std::vector<CPointD>& open = h.openingVelocityLevels[n];
            ASSERT_EQ(open.size(), 11u);
            for (int row = 0; row < 11; ++row) {
                EXPECT_EQ(Cell(speedLevels, row, 1), Num(open[size_t(row)].x)) << row;
                EXPECT_EQ(Cell(speedLevels, row, 3), Num(open[size_t(row)].y)) << row;
            }
        }
        // Validity leaves the axes as they were.
        const VelocityRanges& r = velocity->VelocityView()->Ranges();
        EXPECT_EQ(r.m_nSpeedRange, ranges.m_nSpeedRange);
        EXPECT_EQ(r.m_nDistRange, ranges.m_nDistRange);
        EXPECT_EQ(velocity->windowTitle(), QStringLiteral("速度ｻｲｸﾙ"));
    }

    CHorzDocument* doc = nullptr;
    CHorzFrame* path = nullptr;
    CHorzTimeFrame* velocity = nullptr;
    std::vector<double> times, speeds;
    VelocityRanges ranges;
};

TEST_F(HorzFollow, ThePathWindowsChangesReachBothWindows) {
    ASSERT_TRUE(Open());
    CHorzView* view = path->PathView();
    ASSERT_NE(view, nullptr);
    ExpectShown({0, 1, 2});

    // A click in cycle 2's box: both means anew, both lists.
    ClickValidity(view, 1);
    ExpectShown({0, 2});
    EXPECT_TRUE(doc->IsModified());

    // 全無効 here too: no mean, every list says so, and the change is kept.
    doc->SetModifiedFlag(false);
    Trigger(path, kCmdAllInvalid);
    ExpectShown({});
    EXPECT_TRUE(doc->IsModified());

    // One cycle made valid again: the mean is that cycle.
    ClickValidity(view, 2);
    ExpectShown({2});

    Trigger(path, kCmdAllValid);
    ExpectShown({0, 1, 2});

    // A saved document's caption tells the age at the shooting date; a new date in the
    // bar changes it at once.
    ASSERT_TRUE(doc->DoFileSave());
    Settle();
    EXPECT_EQ(path->windowTitle(), QStringLiteral("水平面 [33y8m]"));
    path->DateBar()->DatePicker()->setDate(QDate(2025, 6, 20));
    Settle();
    EXPECT_EQ(doc->Doc().Data().date, "20250620");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(path->windowTitle(), QStringLiteral("水平面 [35y2m]"));
    ExpectShown({0, 1, 2});
}

TEST_F(HorzFollow, TheVelocityWindowsChangesAndNewDataReachBothWindows) {
    ASSERT_TRUE(Open());
    CHorzTimeView* view = velocity->VelocityView();
    ASSERT_NE(view, nullptr);
    velocity->ActivateFrame();
    Settle();

    ClickValidity(view, 0);
    ExpectShown({1, 2});
    Trigger(velocity, kCmdAllInvalid);
    ExpectShown({});
    ClickValidity(view, 1);
    ExpectShown({1});
    Trigger(velocity, kCmdAllValid);
    ExpectShown({0, 1, 2});

    // Other data in the document (here two deeper cycles read from a file): rows, axes and
    // caption follow.
    {
        JawMotion front;
        front.cycles = 2;
        front.depth = 100;
        JawMotion side = front;
        side.sagittal = true;
        const std::string f = WriteJawAnalysis(folder + "f2.kvt", front, 4, {}, "20230301");
        const std::string s = WriteJawAnalysis(folder + "s2.kvt", side, 4, {}, "20230301");
        const MovieMeasure at30 = [](const std::string&, double& rate, int32_t& w, int32_t& h) {
            rate = 30;
            w = 200;
            h = 150;
            return true;
        };
        CHorzDoc other(m_app->State());
        ASSERT_TRUE(Synthesize(other, f, s, at30, 0).ok());
        other.SetShootingDate("20230301");
        std::string error;
        ASSERT_TRUE(WriteJhdFile(other.Data(), folder + "h2.kvt", &error)) << error;
    }
    ASSERT_TRUE(LoadJhdFile(doc->Doc(), folder + "h2.kvt").ok());
    Settle();
    const HorzData& h = doc->Doc().Data();
    ASSERT_EQ(h.cycleCount, 2);
    EXPECT_EQ(velocity->ValueList()->CycleList()->rowCount(), 3);
    EXPECT_EQ(Cell(velocity->ValueList()->CycleList(), 2, 0), QStringLiteral("平均"));
    const VelocityRanges now = ComputeHorzVelocityRanges(h);
    EXPECT_NE(now.m_nDistRange, ranges.m_nDistRange) << "the deeper cycles need other axes";
    EXPECT_EQ(view->Ranges().m_nDistRange, now.m_nDistRange);
    EXPECT_EQ(view->Ranges().m_nSpeedRange, now.m_nSpeedRange);
    EXPECT_EQ(path->windowTitle(), QStringLiteral("水平面 [32y10m]"));

    // A closed window hears no more; the other still follows.
    velocity->close();
    Settle();
    ASSERT_EQ(doc->VelocityFrame(), nullptr);
    Trigger(path, kCmdAllInvalid);
    EXPECT_EQ(Cell(path->ValueList()->LevelList(), 0, 1), QStringLiteral("-"));
}

} // namespace
