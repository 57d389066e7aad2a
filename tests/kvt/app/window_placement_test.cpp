// The main window opens where it was closed: its normal rectangle and whether it was
// maximised go through the settings; a first start on a small screen opens maximised. Its
// window menu arranges the open windows and lists them; its status bar confirms a save.
#include "demo_analysis.h"
#include "suite_fixture.h"

#include "framework/command.h"
#include "kvt/app/analysis_document.h"
#include "kvt/app/child_frame.h"
#include "kvt/app/main_frame.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QFileInfo>
#include <QRect>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace {

class MainWindowPlacement : public SuiteTest {
protected:
    // Starts the program on the patient and closes the plane dialog, which ends the start
    // with the main window shown; returns it.
    CMainFrame* StartAndCancel() {
        OnModal<CNewOperationSelect>([](CNewOperationSelect* dlg) { dlg->reject(); });
        EXPECT_FALSE(Start(std::string(kPatient) + kPhoto));
        Settle();
        return m_app->MainFrame();
    }
    // A new frontal analysis of the patient's movie (the tracking screen left out).
    CAnalysisDocument* NewAnalysis() {
        AddPatient("19900412");
        AddMovie();
        OnModal<CNewOperationSelect>([](CNewOperationSelect* dlg) { dlg->accept(); });
        MakeApp().SetTrackingScreen([](CKVTView&) { return 0; });
        if (!m_app->InitInstance({QString::fromStdString(std::string(kPatient) + kPhoto)}))
            return nullptr;
        const std::vector<CAnalysisDocument*> docs = m_app->AnalysisDocuments();
        return docs.size() == 1 ? docs[0] : nullptr;
    }
};

TEST_F(MainWindowPlacement, GeometryRoundTripsThroughTheSettings) {
    AddPatient("19900412");
    AddMovie();

    // The test screen (800 × 800) is small: the first start opens maximised.
    CMainFrame* frame = StartAndCancel();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isMaximized());

    const QSize least = frame->minimumSizeHint();
    const QRect normal(40, 30, std::max(600, least.width()), std::max(500, least.height()));
    frame->showNormal();
    frame->setGeometry(normal);
    Settle();
    ASSERT_EQ(frame->geometry(), normal);
    frame->close();
    Settle();

    frame = StartAndCancel();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->isMaximized());
    EXPECT_EQ(frame->geometry(), normal);

    // Closed maximised: opens maximised, and un-maximising gives the rectangle back.
    frame->showMaximized();
    Settle();
    frame->close();
    Settle();
    frame = StartAndCancel();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isMaximized());
    frame->showNormal();
    Settle();
    EXPECT_EQ(frame->geometry(), normal);
}

TEST_F(MainWindowPlacement, WindowMenuArrangesAndListsTheOpenWindows) {
    CAnalysisDocument* doc = NewAnalysis();
    ASSERT_NE(doc, nullptr);
    const DemoScene scene(DemoSettings{
        .width = 64, .height = 48, .fps = 30, .cycles = 2, .seconds = 2.0, .seed = 5});
    doc->Doc().TakeTrackingResult(TruthTracking(doc->Doc(), scene));
    CMainFrame* main = m_app->MainFrame();
    ASSERT_TRUE(main->Commands().Trigger(kvtid::kCmdPathList));
    Settle();
    QMdiArea* area = main->MdiArea();
    ASSERT_EQ(area->subWindowList().size(), 2);

    QMenu menu;
    main->FillWindowMenu(&menu);
    QStringList texts;
    QList<QAction*> listed;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator())
            continue;
        texts << a->text();
        if (a->isCheckable())
            listed << a;
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("重ねて表示(&C)"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("並べて表示(&T)"))) << texts.join('|').toStdString();
    ASSERT_EQ(listed.size(), 2);
    // The path list was opened last and is active; choosing the first entry activates the
    // analysis window.
    EXPECT_FALSE(listed[0]->isChecked());
    EXPECT_TRUE(listed[1]->isChecked());
    listed[0]->trigger();
    Settle();
    EXPECT_EQ(area->activeSubWindow(), doc->AnalysisFrame()->SubWindow());

    // Tiled, the two windows lie side by side without overlapping, and the main window
    // keeps its size however much room they would like.
    main->showNormal();
    main->setGeometry(20, 20, 700, 500);
    Settle();
    const QSize before = main->size();
    for (QAction* a : menu.actions())
        if (a->text() == QStringLiteral("並べて表示(&T)"))
            a->trigger();
    Settle();
    const QList<QMdiSubWindow*> children = area->subWindowList();
    EXPECT_FALSE(children[0]->geometry().intersects(children[1]->geometry()));
    EXPECT_EQ(main->size(), before);

    // Saving says so in the status bar, with the identifier the analysis reopens by.
    ASSERT_TRUE(doc->DoFileSave());
    const QString id = QFileInfo(doc->PathName()).completeBaseName();
    ASSERT_EQ(id.size(), 10);
    EXPECT_EQ(main->statusBar()->currentMessage(),
              QStringLiteral("保存しました（解析ID: %1）").arg(id));
}

// A narrow analysis window shows its toolbars' icons without captions rather than hiding
// buttons behind the overflow arrow; a wide one shows the captions.
TEST_F(MainWindowPlacement, NarrowAnalysisWindowKeepsEveryToolbarButtonInView) {
    CAnalysisDocument* doc = NewAnalysis();
    ASSERT_NE(doc, nullptr);
    CChildFrame* frame = doc->AnalysisFrame();
    for (const int width : {700, 1500}) {
        SCOPED_TRACE(width);
        m_app->MainFrame()->resize(width + 400, 700);
        ShowFrameAt(frame, QSize(width, 500));
        frame->FitToolBars();
        Settle();
        for (QToolBar* bar : frame->findChildren<QToolBar*>()) {
            if (bar->isHidden() || frame->toolBarArea(bar) != Qt::TopToolBarArea)
                continue;
            for (QAction* a : bar->actions()) {
                if (a->isSeparator() || !a->isVisible())
                    continue;
                QWidget* button = bar->widgetForAction(a);
                ASSERT_NE(button, nullptr);
                EXPECT_TRUE(button->isVisible()) << a->text().toStdString() << " hidden";
            }
            // The bars of buttons with captions (not the bar of date and comment fields).
            const bool buttons = !bar->actions().isEmpty() &&
                                 qobject_cast<QToolButton*>(
                                     bar->widgetForAction(bar->actions().front())) != nullptr;
            if (buttons) {
                EXPECT_EQ(bar->toolButtonStyle(), width < 1000 ? Qt::ToolButtonIconOnly
                                                               : Qt::ToolButtonTextUnderIcon);
            }
        }
    }
    doc->SetModifiedFlag(false);
}

} // namespace
