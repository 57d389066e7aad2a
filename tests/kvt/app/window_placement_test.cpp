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
    AddPatient("19900412");
    AddMovie();
    OnModal<CNewOperationSelect>([](CNewOperationSelect* dlg) { dlg->accept(); });
    MakeApp().SetTrackingScreen([](CKVTView&) { return 0; });
    ASSERT_TRUE(m_app->InitInstance({QString::fromStdString(std::string(kPatient) + kPhoto)}));
    CAnalysisDocument* doc = m_app->AnalysisDocuments().at(0);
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

    // Tiled, the two windows lie side by side without overlapping.
    for (QAction* a : menu.actions())
        if (a->text() == QStringLiteral("並べて表示(&T)"))
            a->trigger();
    Settle();
    const QList<QMdiSubWindow*> children = area->subWindowList();
    EXPECT_FALSE(children[0]->geometry().intersects(children[1]->geometry()));

    // Saving says so in the status bar, with the identifier the analysis reopens by.
    ASSERT_TRUE(doc->DoFileSave());
    const QString id = QFileInfo(doc->PathName()).completeBaseName();
    ASSERT_EQ(id.size(), 10);
    EXPECT_EQ(main->statusBar()->currentMessage(),
              QStringLiteral("保存しました（解析ID: %1）").arg(id));
}

} // namespace
