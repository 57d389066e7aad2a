// The horizontal windows in the analysis program: captions of a new and a saved document,
// the date bar, 全無効 in each window, validity clicks, measuring in both modes, the value
// lists and the velocity window.

#include "horz_pair_fixture.h"

#include "horz_fixture.h"

#include "framework/frame.h"
#include "framework/tracked_list.h"
#include "kvt/app/horz_document.h"
#include "kvt/app/main_frame.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"
#include "common/qn3d_file.h"
#include "kvt/horizontal/jhd_file.h"
#include "kvt/horizontal/synthesis.h"
#include "kvt/horizontal/ui/new_horz_dlg.h"
#include "kvt/horizontal/views/horz_view.h"
#include "outside/qn_widgets.h"

#include <QDateEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>

namespace {

namespace fs = std::filesystem;
using namespace horzviewid;

// Sends the event synchronously, so the widget has handled it when this returns and the caller can
// check results at once. `at` is in widget coordinates, and the global position is derived from
// it. `buttons` is the held state: the left button for a press or a drag move, none for a release.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class HorzWindow : public HorzPairTest {
protected:
    // Calls SuiteTest::SetUp directly and then adds its own pair made from a three-cycle motion.
    // The tests rely on that count when they use thumbnail index 1, entry 3 for the mean and a
    // valid count of 3.
    void SetUp() override {
        SuiteTest::SetUp();
        JawMotion front;
        front.cycles = 3;
        AddAnalysisPair(front);
    }
    // The patient-only start's horizontal choice with the only frontal and sagittal analysis.
    CHorzDocument* NewDocument() {
        // The expectation does not stop the helper, so null can be returned; callers assert on the
        // result before using it.
        CHorzDocument* doc = StartWithThePair();
        EXPECT_NE(doc, nullptr);
        if (doc && doc->PathFrame()) {
            // A fixed frame size gives the layout rectangles, from which the tests take their
            // click positions, the same space in every test.
            ShowFrameAt(doc->PathFrame(), QSize(1200, 760));
        }
        return doc;
    }
    // Null when there is no path frame or it is of another class, hence the assertions in the
    // callers.
    CHorzFrame* PathFrame(CHorzDocument* doc) {
        return qobject_cast<CHorzFrame*>(doc->PathFrame());
    }
    // Opens the velocity window through the document, as a second frame on the same data. Null if
    // the frame is missing or of another class.
    CHorzTimeFrame* VelocityFrame(CHorzDocument* doc) {
        auto* frame = qobject_cast<CHorzTimeFrame*>(doc->ShowVelocityWindow());
        if (frame) {
            ShowFrameAt(frame, QSize(1200, 760));
        }
        return frame;
    }
    fw::CommandRegistry& Commands() { return m_app->MainFrame()->Commands(); }
    static QString Cell(CCyrcleValueDlg* values, int row, int column) {
        // A cell without an item gives an empty string, which differs from "-", so a check for "-"
        // cannot be met by a cell that was not filled.
        QTableWidgetItem* item = values->LevelList()->item(row, column);
        return item ? item->text() : QString();
    }
};

TEST_F(HorzWindow, CaptionsOfANewAndASavedDocumentAndTheDateBar) {
    CHorzDocument* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    CHorzFrame* frame = PathFrame(doc);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("水平面 : 新規解析 ")))
        << frame->windowTitle().toStdString();
    ASSERT_NE(frame->DateBar(), nullptr);
    EXPECT_EQ(frame->DateBar()->DatePicker()->date(), QDate(2024, 1, 5));
    EXPECT_EQ(frame->DateBar()->DatePicker()->displayFormat(), QStringLiteral("yyyy/M/d"));
    // The value list holds the mean's 20 level points.
    ASSERT_NE(frame->ValueList(), nullptr);
    EXPECT_EQ(frame->ValueList()->LevelList()->rowCount(), 20);
    EXPECT_NE(Cell(frame->ValueList(), 5, 1), QStringLiteral("-"));

    // The date bar stores the date at once; the caption stays.
    doc->SetModifiedFlag(false);
    const QString before = frame->windowTitle();
    // No Settle() follows before the checks, so the date has to reach the document while setDate()
    // is still running.
    frame->DateBar()->DatePicker()->setDate(QDate(2024, 3, 7));
    EXPECT_EQ(doc->Doc().Data().date, "20240307");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(frame->windowTitle(), before);

    // Saving is what turns the caption from the new-analysis form into the one with the age in
    // brackets.
    ASSERT_TRUE(doc->DoFileSave());
    Settle();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("水平面 [33y10m]"));
}

// A click on a thumbnail takes the keyboard focus from the date bar: an arrow key pressed
// afterwards never changes the shooting date.
TEST_F(HorzWindow, AClickOnAThumbnailLeavesNoFocusInTheDateBar) {
    CHorzDocument* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    CHorzFrame* frame = PathFrame(doc);
    ASSERT_NE(frame, nullptr);
    CHorzView* view = frame->PathView();
    ASSERT_NE(view, nullptr);
    m_app->MainFrame()->activateWindow();
    // A widget reports hasFocus() only while its window is active, so activation has to be
    // complete before the focus checks mean anything.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_app->MainFrame()));
    QDateEdit* date = frame->DateBar()->DatePicker();
    date->setFocus(Qt::MouseFocusReason);
    Settle();
    ASSERT_TRUE(date->hasFocus());
    const QDate before = date->date();

    const RectI cell = view->Layout().thumbs.cells[0];
    QTest::mouseClick(view, Qt::LeftButton, {},
                      QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
    Settle();
    EXPECT_FALSE(date->hasFocus());
    // The key goes to whichever widget holds the focus, so there must be one; keyClick cannot be
    // given null.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // In a focused date editor the Up key steps a section of the date. It would show here as a
    // changed date if the click had left the focus there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(date->date(), before);
    EXPECT_EQ(doc->Doc().Data().date, "20240105");
}

TEST_F(HorzWindow, AllInvalidInEachWindowAndAClickRecomputeBothMeans) {
    CHorzDocument* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    CHorzFrame* frame = PathFrame(doc);
    ASSERT_NE(frame, nullptr);
    CHorzView* view = frame->PathView();
    ASSERT_NE(view, nullptr);
    CHorzDoc& h = doc->Doc();
    ASSERT_EQ(h.Data().cycleCount, 3);
    CHorzTimeFrame* velocity = VelocityFrame(doc);
    ASSERT_NE(velocity, nullptr);
    // Opening the velocity window came last, so the path window is made active again before the
    // first 全無効 command below.
    frame->ActivateFrame();
    Settle();

    // A click in cycle 2's label band invalidates it: both means and both lists follow.
    doc->SetModifiedFlag(false);
    // The layout is kept in a named copy because `cell` is a reference into it and must stay valid
    // for the click.
    const CycleScreenLayout layout = view->Layout();
    const RectI& cell = layout.thumbs.cells[1];
    // The label band lies below the thumbnail's rectangle, which is why the click is 10 pixels
    // under cell.bottom. Index 1 is cycle 2.
    Mouse(view, QEvent::MouseButtonPress, QPoint(cell.left + 30, cell.bottom + 10), Qt::LeftButton);
    EXPECT_EQ(h.Data().cycleValid[1], 0);
    EXPECT_EQ(h.Data().validCycleCount, 2);
    EXPECT_TRUE(doc->IsModified());
    // With three cycles the mean is entry 3, after entries 0 to 2. It must equal a mean computed
    // afresh from the same lists with the new flags, which shows that the stored one was not left
    // stale.
    EXPECT_EQ(h.Data().openingVelocity[3],
              MeanOfCycles(h.Data().openingVelocity, h.Data().cycleValid, 3));
    EXPECT_EQ(velocity->ValueList()->CycleList()->item(1, 1)->text(), QStringLiteral("-"));

    // 全無効 in the path window: no mean, the lists say so, the change is kept.
    doc->SetModifiedFlag(false);
    Commands().Trigger(kCmdAllInvalid);
    EXPECT_EQ(h.Data().validCycleCount, 0);
    EXPECT_EQ(h.Data().cycleValid, (std::vector<uint16_t>{0, 0, 0}));
    // The flag was cleared just before the command, so it can only have been set again by the
    // command itself.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Cell(frame->ValueList(), 5, 1), QStringLiteral("-"));
    // Every cell grey.
    const QImage grey = view->Render();
    const RectI first = view->Layout().thumbs.cells[0];
    // Samples the first cell's label band, 15 pixels below the rectangle and 5 in from its right
    // edge.
    EXPECT_EQ(grey.pixel(first.right - 5, first.bottom + 15), qRgb(125, 125, 125));

    // 全無効 in the velocity window recomputes, refreshes and marks the document.
    velocity->ActivateFrame();
    Settle();
    // Makes the cycles valid again directly in the data, so that the command has something to
    // change. The modified flag is cleared after this call, not before, so that the call cannot
    // account for the mark checked below.
    h.SetAllCyclesValid(true);
    doc->SetModifiedFlag(false);
    Commands().Trigger(kCmdAllInvalid);
    EXPECT_EQ(h.Data().validCycleCount, 0);
    EXPECT_TRUE(doc->IsModified());
    // The path window's list must follow although the command was given in the velocity window,
    // since both show one document.
    EXPECT_EQ(Cell(frame->ValueList(), 5, 1), QStringLiteral("-"));
    EXPECT_EQ(Cell(velocity->ValueList(), 3, 1), QStringLiteral("-"));

    // The velocity view's right-button menu on its path side does the same.
    CHorzTimeView* time = velocity->VelocityView();
    ASSERT_NE(time, nullptr);
    // A quarter of the width falls in the path half of the view; the menu entries chosen below
    // belong to that side.
    const QPoint pathSide(time->width() / 4, time->height() / 2);
    // Starts from no valid cycle, so selecting gives 3 and deselecting returns to 0; both
    // directions are seen to act.
    ASSERT_TRUE(ChooseFromContextMenu(time, pathSide, QStringLiteral("全経路の選択")));
    EXPECT_EQ(h.Data().validCycleCount, 3);
    ASSERT_TRUE(ChooseFromContextMenu(time, pathSide, QStringLiteral("全経路の選択解除")));
    EXPECT_EQ(h.Data().validCycleCount, 0);
}

TEST_F(HorzWindow, MeasuringGivesTheSameMillimetresInBothModes) {
    CHorzDocument* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    CHorzView* view = PathFrame(doc)->PathView();
    ASSERT_NE(view, nullptr);
    // The two points lie inside the path panel, 100 pixels apart across and 120 down; the expected
    // length below uses these differences.
    const RectI panel = view->Layout().pathPanel;
    const QPoint a(panel.left + 60, panel.top + 80);
    const QPoint b(panel.left + 160, panel.top + 200);
    auto measure = [&] {
        Mouse(view, QEvent::MouseButtonPress, a, Qt::LeftButton);
        Mouse(view, QEvent::MouseMove, b, Qt::LeftButton);
        // The tip is read between the move and the release, while the drag is still in progress.
        const QString tip = view->TipText();
        Mouse(view, QEvent::MouseButtonRelease, b, Qt::NoButton);
        return tip;
    };
    const QString normal = measure();
    Commands().Trigger(kCmdSdMode);
    ASSERT_EQ(view->State().m_bSDMode, 1);
    const QString sd = measure();
    EXPECT_FALSE(normal.isEmpty());
    EXPECT_EQ(sd, normal);
    // The pixel distance is about 156.2, so a scale of 10 pixels per millimetre would give
    // "15.62mm". The view's own scale is used, which keeps the check independent of the window
    // size.
    const double mm = std::hypot(100.0, 120.0) / view->DrawScale();
    EXPECT_EQ(normal, QString::asprintf("%0.2fmm", mm));
    // Closing the path window closes the velocity window first.
    ASSERT_NE(VelocityFrame(doc), nullptr);
    // Leaves close() with no unsaved change to deal with; the document was not saved in this test.
    doc->SetModifiedFlag(false);
    doc->PathFrame()->close();
    Settle();
    EXPECT_TRUE(m_app->Template(kvtid::kTplHorizontal)->Documents().empty());
}

TEST_F(HorzWindow, ThreeDDataIsWrittenAndHandedToTheViewer) {
    // Both handlers are registered before Start(), because the dialogs open while Start() is
    // running and have to be answered from there.
    OnModal<CNewCombinationSelectDlg>([](CNewCombinationSelectDlg* dlg) { dlg->accept(); });
    OnModal<CNewHorzDlg>([](CNewHorzDlg* dlg) {
        dlg->FrontalList()->item(0, 0)->setCheckState(Qt::Checked);
        dlg->SagittalList()->item(0, 0)->setCheckState(Qt::Checked);
        dlg->accept();
    });
    EXPECT_FALSE(Start(kPatient)) << "the program ends after handing the data over";
    // Fatal, because the entry is indexed on the next lines.
    ASSERT_EQ(m_launched.size(), 1u);
    EXPECT_TRUE(m_launched[0].first.endsWith(QStringLiteral("QN3DViewer")));
    ASSERT_EQ(m_launched[0].second.size(), 1);
    const QString arg = m_launched[0].second[0];
    ASSERT_TRUE(arg.startsWith(QLatin1Char('?')));
    // The viewer's single argument is "?" followed by the path, so the first character is dropped
    // to get the file name.
    const std::string path = arg.mid(1).toStdString();
    EXPECT_EQ(fs::path(path).extension(), ".qnd");
    EXPECT_EQ(fs::path(path).stem().string().size(), 14u); // %Y%m%d%H%M%S
    const Qn3dFile q = ReadQn3dFile(path);
    EXPECT_EQ(q.patientName, m_app->State().m_patient.m_strName);
    // The comparison file carries the number of its analysis, with the extension .kvc.
    EXPECT_EQ(q.frontalComparisonPath, folder + "0000000001.kvc");
    EXPECT_EQ(q.blocks[1].planeType, 1);
    EXPECT_TRUE(fs::exists(folder + "0000000002.kvc"));
}

} // namespace
