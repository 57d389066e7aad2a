// The settings window (command 32798) writes the profile and the application reads it
// back; the about box opens from its command.
#include "suite_fixture.h"

#include "kvt/app/about_dlg.h"
#include "kvt/app/main_frame.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"
#include "outside/qn_setting_wnd.h"
#include "outside/qntools.h"

#include <QCheckBox>
#include <QSpinBox>

namespace {

using Settings = SuiteTest;

TEST_F(Settings, ChangedColourAndMarkerCountAreReadBack) {
    AddPatient("19900412");
    // The answer is registered before Start, because the dialog comes up inside it; choice 3 lets
    // the start succeed without a movie.
    OnModal<CNewCombinationSelectDlg>([](CNewCombinationSelectDlg* dlg) {
        dlg->Choose(3);
        dlg->accept();
    });
    ASSERT_TRUE(Start(kPatient));
    // These starting values, colour 0 and two slots, are what the later checks are measured
    // against.
    EXPECT_EQ(m_app->State().m_settings.m_clrOfCycleBk, 0u);
    EXPECT_EQ(m_app->State().m_nSlotCount, 2);

    // Cancel changes nothing.
    OnModal<CQNSettingWnd>([](CQNSettingWnd* wnd) {
        // The new colour is set before the window is rejected, so a window that stored edits at
        // once would fail the check below.
        wnd->SetColor("ClrOfCycleBk", 0x00FF00);
        wnd->reject();
    });
    ASSERT_TRUE(m_app->MainFrame()->Commands().Trigger(kvtid::kCmdSettings));
    EXPECT_EQ(m_app->State().m_settings.m_clrOfCycleBk, 0u);

    // Detection mode C (2) survives the window unchanged.
    CProfile(CQNTools::GetProfilePath()).WriteProfileInt("SearchSettings", "DetectingMode", 2);
    // It starts at 1 so that the later comparison with 0 also proves that the handler ran and read
    // the colour.
    uint32_t shownBefore = 1;
    OnModal<CQNSettingWnd>([&](CQNSettingWnd* wnd) {
        shownBefore = wnd->Color("ClrOfCycleBk");
        wnd->SetColor("ClrOfCycleBk", 0x123456);
        wnd->findChild<QCheckBox*>(QStringLiteral("ChaseHorz"))->setChecked(true);
        // The box's value is not the slot count itself: 2 here gives five slots once the
        // application has read the profile back.
        wnd->findChild<QSpinBox*>(QStringLiteral("POINTUSED"))->setValue(2);
        wnd->accept();
    });
    ASSERT_TRUE(m_app->MainFrame()->Commands().Trigger(kvtid::kCmdSettings));
    EXPECT_EQ(shownBefore, 0u);
    EXPECT_EQ(m_app->State().m_settings.m_clrOfCycleBk, 0x123456u);
    EXPECT_EQ(m_app->State().m_settings.m_nChaseHorz, 1);
    EXPECT_EQ(m_app->State().m_nSlotCount, 5);
    // A new profile object on the same path looks at what was stored, apart from the application's
    // own state.
    CProfile profile(CQNTools::GetProfilePath());
    EXPECT_EQ(profile.GetProfileInt("GLOBAL", "ClrOfCycleBk", -1), 0x123456);
    // Unchanged values are written as they were read.
    EXPECT_EQ(profile.GetProfileInt("GLOBAL", "ClrOfText", -1), 65280);
    EXPECT_EQ(profile.GetProfileString("SearchSettings", "AV", ""), "80");
    EXPECT_EQ(profile.GetProfileInt("SearchSettings", "DetectingMode", -1), 2);

    // The command's result alone would not show that the box opened, so the handler records it.
    bool aboutShown = false;
    OnModal<CAboutDlg>([&](CAboutDlg* dlg) {
        aboutShown = true;
        dlg->accept();
    });
    ASSERT_TRUE(m_app->MainFrame()->Commands().Trigger(kvtid::kCmdAbout));
    EXPECT_TRUE(aboutShown);
}

} // namespace
