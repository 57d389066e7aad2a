// The analysis window of a new analysis: its bars, the movie frame, the analysis bar's
// edits, the save question on closing and the further windows.
#include "demo_analysis.h"
#include "suite_fixture.h"

#include "kvt/views/cycle_view.h"

#include "framework/accelerators.h"
#include "framework/ask.h"
#include "framework/bars.h"
#include "framework/controls.h"
#include "kvt/app/analysis_bar.h"
#include "kvt/app/analysis_document.h"
#include "kvt/app/app_strings.h"
#include "kvt/app/child_frame.h"
#include "kvt/app/kvt_view.h"
#include "kvt/app/main_frame.h"
#include "kvt/app/patient_bar.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"
#include "kvt/document/kvt_doc.h"
#include "outside/recordlink.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QToolBar>

#include <filesystem>

namespace {

using namespace kvtid;

class AnalysisWindow : public SuiteTest {
protected:
    // A new frontal analysis of the demo movie; returns its document.
    CAnalysisDocument* NewAnalysis() {
        AddPatient("19900412");
        m_moviePath = AddMovie(0x1E1EC8);
        OnModal<CNewOperationSelect>([](CNewOperationSelect* dlg) { dlg->accept(); });
        // The tracking screen that a new analysis opens is not what these tests look at.
        MakeApp().SetTrackingScreen([](CKVTView&) { return 0; });
        EXPECT_TRUE(m_app->InitInstance({QString::fromStdString(std::string(kPatient) + kPhoto)}));
        std::vector<CAnalysisDocument*> docs = m_app->AnalysisDocuments();
        return docs.size() == 1 ? docs[0] : nullptr;
    }
    int SubWindows() const {
        return static_cast<int>(m_app->MainFrame()->MdiArea()->subWindowList().size());
    }
    std::string m_moviePath;
};

QStringList Captions(const QToolBar* bar) {
    QStringList captions;
    for (QAction* a : bar->actions()) {
        if (!a->isSeparator())
            captions << a->text();
    }
    return captions;
}

TEST_F(AnalysisWindow, NewAnalysisShowsTheMovieFrameAndItsBars) {
    CAnalysisDocument* doc = NewAnalysis();
    ASSERT_NE(doc, nullptr);
    CChildFrame* frame = doc->AnalysisFrame();
    ASSERT_NE(frame, nullptr);

    // The view holds frame 0 of the movie and paints it over the picture area.
    CKVTView* view = doc->MovieView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->CurrentImage().size(), QSize(64, 48));
    const QColor pixel = view->CurrentImage().pixelColor(32, 24);
    EXPECT_NEAR(pixel.red(), 200, 12);
    EXPECT_NEAR(pixel.blue(), 30, 12);
    view->resize(400, 340);
    const QImage shown = view->grab().toImage();
    const QColor centre = shown.pixelColor(view->PictureRect().center());
    EXPECT_NEAR(centre.red(), 200, 12);
    EXPECT_NEAR(centre.green(), 30, 12);

    // Toolbars in order with their captions; calibration bars hidden in normal mode.
    struct Bar {
        int id;
        int captions;
        bool visible;
    };
    for (const Bar& b :
         {Bar{kBarAnalysis, kStrBarAnalysis, true}, Bar{kBarPlayback, kStrBarPlayback, true},
          Bar{kBarPaths, kStrBarPaths, true}, Bar{kBarCalibration, kStrBarCalibration, false}}) {
        QToolBar* bar = fw::FindBar(frame, b.id);
        ASSERT_NE(bar, nullptr) << b.id;
        EXPECT_EQ(Captions(bar).join(QLatin1Char(',')), Res(b.captions));
        EXPECT_EQ(!bar->isHidden(), b.visible) << b.id;
    }
    EXPECT_EQ(Captions(fw::FindBar(frame, kBarAnalysis)).size(), 7);
    ASSERT_NE(fw::FindDialogBar(frame, kDlgBarAnalysis), nullptr);
    ASSERT_NE(fw::FindDialogBar(frame, kDlgBarDisplaySize), nullptr);
    EXPECT_TRUE(fw::FindDialogBar(frame, kDlgBarDisplaySize)->isHidden());
    EXPECT_EQ(frame->DisplaySize()->currentText(), QStringLiteral("画面合わせ"));
    EXPECT_EQ(frame->DisplaySize()->count(), 10);

    frame->SetCalibrationMode(true);
    EXPECT_TRUE(fw::FindBar(frame, kBarAnalysis)->isHidden());
    EXPECT_TRUE(fw::FindDialogBar(frame, kDlgBarAnalysis)->isHidden());
    EXPECT_FALSE(fw::FindBar(frame, kBarCalibration)->isHidden());
    EXPECT_FALSE(fw::FindDialogBar(frame, kDlgBarDisplaySize)->isHidden());
    frame->SetCalibrationMode(false);
    EXPECT_FALSE(fw::FindBar(frame, kBarPlayback)->isHidden());

    // The main toolbar's captions come from string 177.
    EXPECT_EQ(Captions(fw::FindBar(m_app->MainFrame(), kBarApp)).join(QLatin1Char(',')),
              QStringLiteral("環境設定,保存,ｻｲｸﾙ,速度,経路ｸﾞﾗﾌ,追尾設定,ﾊﾞｰｼﾞｮﾝ情報"));
    // A new analysis is titled with its plane and "新規解析".
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("前頭面 : 新規解析 "));
}

TEST_F(AnalysisWindow, AnalysisBarShowsPlaneDateAndCommentAndEditsMarkModified) {
    CAnalysisDocument* doc = NewAnalysis();
    ASSERT_NE(doc, nullptr);
    CChildDlgBar* bar = doc->AnalysisFrame()->AnalysisBar();
    auto* plane = fw::FindControl<QComboBox>(bar, kCtlPlane);
    auto* date = fw::FindControl<QDateEdit>(bar, kCtlDate);
    auto* comment = fw::FindControl<QLineEdit>(bar, kCtlComment);
    ASSERT_TRUE(plane && date && comment);
    EXPECT_EQ(plane->currentIndex(), 0);
    EXPECT_EQ(plane->itemText(1), QStringLiteral("矢状面"));
    EXPECT_EQ(date->displayFormat(), QStringLiteral("yyyy/M/d"));
    EXPECT_EQ(bar->DateText(), MovieFileDate(m_moviePath));
    EXPECT_EQ(comment->maxLength(), 40);

    // Only the user's edits mark the document.
    doc->SetModifiedFlag(false);
    bar->ShowComment("shown");
    bar->ShowPlane(1);
    EXPECT_FALSE(doc->IsModified());
    bar->ShowPlane(0);

    plane->setCurrentIndex(1);
    EXPECT_EQ(doc->Doc().Direction(), 1);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->AnalysisFrame()->windowTitle(), QStringLiteral("矢状面 : 新規解析 "));

    doc->SetModifiedFlag(false);
    comment->setFocus();
    QTest::keyClicks(comment, "abc");
    EXPECT_EQ(doc->Doc().Comment(), "shownabc");
    EXPECT_TRUE(doc->IsModified());

    doc->SetModifiedFlag(false);
    date->setDate(QDate(2023, 4, 5));
    EXPECT_EQ(doc->Doc().Date(), "20230405");
    EXPECT_TRUE(doc->IsModified());

    // Enter and Escape in the comment field close nothing.
    QPointer<CAnalysisDocument> alive(doc);
    QTest::keyClick(comment, Qt::Key_Return);
    QTest::keyClick(comment, Qt::Key_Escape);
    Settle();
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(SubWindows(), 1);
    EXPECT_TRUE(doc->AnalysisFrame()->isVisible());
    EXPECT_TRUE(m_asked.empty());
}

TEST_F(AnalysisWindow, ClosingAModifiedAnalysisAsksMessage228) {
    CAnalysisDocument* doc = NewAnalysis();
    ASSERT_NE(doc, nullptr);
    auto* plane = fw::FindControl<QComboBox>(doc->AnalysisFrame(), kCtlPlane);
    doc->SetModifiedFlag(false);
    plane->setCurrentIndex(1);
    QPointer<CAnalysisDocument> alive(doc);

    // Cancel keeps the window.
    Answer({fw::kIdCancel});
    doc->AnalysisFrame()->SubWindow()->close();
    Settle();
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(m_asked, std::vector<QString>{Res(kStrSaveChanges)});
    EXPECT_EQ(SubWindows(), 1);

    // Yes saves the file and its database record; the window closes.
    m_asked.clear();
    Answer({fw::kIdYes});
    doc->AnalysisFrame()->SubWindow()->close();
    Settle();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(m_asked, std::vector<QString>{Res(kStrSaveChanges)});
    EXPECT_EQ(SubWindows(), 0);
    const std::string id = m_app->State().m_strAnalysisId;
    ASSERT_EQ(id.size(), 10u);
    EXPECT_TRUE(std::filesystem::is_regular_file(m_dbDir + "Mova/" + kPatient + "/" + id + ".kvt"));
    CMovaDB table(m_dbDir);
    ASSERT_EQ(table.Open(0), 0);
    ASSERT_EQ(table.GetMovaData(kPatient, id), 0);
    EXPECT_EQ(table.Record().m_strType, "1");
    EXPECT_EQ(table.Record().m_strPhotoId, kPhoto);
    table.Close();
}

TEST_F(AnalysisWindow, NoDiscardsAndTheMainFrameAsksBeforeItCloses) {
    CAnalysisDocument* doc = NewAnalysis();
    ASSERT_NE(doc, nullptr);
    auto* comment = fw::FindControl<QLineEdit>(doc->AnalysisFrame(), kCtlComment);
    QTest::keyClicks(comment, "x");
    QPointer<CAnalysisDocument> alive(doc);

    // Closing the program: Cancel keeps everything open.
    Answer({fw::kIdCancel});
    EXPECT_FALSE(m_app->MainFrame()->close());
    EXPECT_TRUE(m_app->MainFrame()->isVisible());
    ASSERT_FALSE(alive.isNull());

    // No closes the window without writing anything.
    m_asked.clear();
    Answer({fw::kIdNo});
    EXPECT_TRUE(m_app->MainFrame()->close());
    Settle();
    EXPECT_EQ(m_asked, std::vector<QString>{Res(kStrSaveChanges)});
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(m_app->State().m_strAnalysisId.empty());
    EXPECT_FALSE(std::filesystem::exists(m_dbDir + "Mova/" + kPatient));
}

TEST_F(AnalysisWindow, FurtherWindowsOpenOnceAndCloseWithTheAnalysis) {
    CAnalysisDocument* doc = NewAnalysis();
    ASSERT_NE(doc, nullptr);
    fw::CommandRegistry& commands = m_app->MainFrame()->Commands();

    // Without cycles the path list is disabled.
    EXPECT_FALSE(commands.State(kCmdPathList).enabled);
    EXPECT_FALSE(commands.Trigger(kCmdPathList));

    // A few cycles of the demo scene's movement.
    const DemoScene scene(DemoSettings{
        .width = 64, .height = 48, .fps = 30, .cycles = 2, .seconds = 2.0, .seed = 5});
    doc->Doc().TakeTrackingResult(TruthTracking(doc->Doc(), scene));
    ASSERT_GT(doc->Doc().CycleCount(), 0);
    ASSERT_TRUE(commands.Trigger(kCmdPathList));
    fw::ChildFrame* cycle = doc->FurtherFrame(CAnalysisDocument::Further::Cycle);
    ASSERT_NE(cycle, nullptr);
    EXPECT_EQ(SubWindows(), 2);
    EXPECT_NE(qobject_cast<CCycleFrame*>(cycle), nullptr);

    // A second request activates the first window, also when it is minimised.
    doc->AnalysisFrame()->ActivateFrame();
    cycle->SubWindow()->showMinimized();
    ASSERT_TRUE(commands.Trigger(kCmdPathList));
    EXPECT_EQ(SubWindows(), 2);
    EXPECT_EQ(doc->FurtherFrame(CAnalysisDocument::Further::Cycle), cycle);
    EXPECT_FALSE(cycle->SubWindow()->isMinimized());
    EXPECT_EQ(m_app->MainFrame()->ActiveChild(), cycle);

    // The graph is a window of its own; closing the analysis takes both along.
    doc->AnalysisFrame()->ActivateFrame();
    ASSERT_TRUE(commands.Trigger(kCmdPathGraph));
    EXPECT_EQ(SubWindows(), 3);
    doc->SetModifiedFlag(false);
    QPointer<CAnalysisDocument> alive(doc);
    doc->AnalysisFrame()->SubWindow()->close();
    Settle();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(SubWindows(), 0);
}

TEST_F(AnalysisWindow, AcceleratorTable128ServesTheAnalysisWindow) {
    CAnalysisDocument* doc = NewAnalysis();
    ASSERT_NE(doc, nullptr);
    CMainFrame* main = m_app->MainFrame();
    for (const fw::Accelerator& entry : fw::StandardAccelerators()) {
        bool found = false;
        for (QAction* a : main->actions())
            found |= fw::CommandIdOf(a) == entry.id && a->shortcut() == entry.keys;
        EXPECT_TRUE(found) << entry.keys.toString().toStdString();
    }
    // The movie view does not print, so Ctrl+P has nothing to do here.
    EXPECT_FALSE(main->Commands().State(kCmdPrint).enabled);

    // F6 from the comment field goes past the hidden display-size bar to the patient bar,
    // Shift+F6 comes back to the analysis bar.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    auto* comment = fw::FindControl<QLineEdit>(doc->AnalysisFrame(), kCtlComment);
    comment->setFocus();
    QTest::keyClick(comment, Qt::Key_F6);
    QApplication::processEvents();
    EXPECT_TRUE(main->PatientBar()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_TRUE(doc->AnalysisFrame()->AnalysisBar()->isAncestorOf(QApplication::focusWidget()));
}

} // namespace
