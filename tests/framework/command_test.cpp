// Command routing: first handler along the chain wins, unhandled ids are disabled, update
// functions drive the actions' enabled and check state.
#include "framework/bars.h"
#include "framework/command.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Binds a command to a counter and optional state flags. The handlers keep the pointers, not the
// values, so a test can change a flag later, and the variables must live as long as the target is
// used.
class Target : public fw::CommandTarget {
public:
    void Bind(int id, int* counter, bool* enabled = nullptr, bool* checked = nullptr) {
        OnCommand(
            id, [counter] { ++*counter; },
            [enabled, checked](fw::CommandUi& ui) {
                // Without a flag pointer the field keeps whatever the registry put there before
                // calling the update function.
                if (enabled)
                    ui.enabled = *enabled;
                if (checked)
                    ui.checked = *checked;
            });
    }
};

TEST(CommandRegistry, FirstHandlerOfTheChainRunsAndUnhandledIdsAreDisabled) {
    Target view;
    Target app;
    int viewRuns = 0;
    int appRuns = 0;
    view.Bind(100, &viewRuns);
    app.Bind(100, &appRuns);
    app.Bind(200, &appRuns);
    // The null entry stands for an absent target; routing has to step over it, or id 200 would
    // never reach app.
    fw::CommandRegistry reg([&] { return fw::CommandChain{&view, nullptr, &app}; });

    EXPECT_TRUE(reg.Trigger(100));
    EXPECT_EQ(viewRuns, 1);
    EXPECT_EQ(appRuns, 0);
    EXPECT_TRUE(reg.Trigger(200));
    // Still a single run: id 100 stopped at view, so only id 200 counted here.
    EXPECT_EQ(appRuns, 1);

    EXPECT_FALSE(reg.State(300).enabled);
    EXPECT_FALSE(reg.Trigger(300));
}

TEST(CommandRegistry, DisabledCommandDoesNotRunAndActionsFollowTheUpdate) {
    Target doc;
    int runs = 0;
    bool enabled = false;
    bool checked = true;
    doc.Bind(32787, &runs, &enabled, &checked);
    fw::CommandRegistry reg([&] { return fw::CommandChain{&doc}; });
    QMainWindow window;
    QToolBar* bar = fw::AddToolBar(&window, reg, 130, {{32787, "grid"}, {0, {}}, {9, "none"}});

    // Refused before any UpdateAll, so Trigger has to consult the update function itself and not
    // rely on the actions' state.
    EXPECT_FALSE(reg.Trigger(32787));
    EXPECT_EQ(runs, 0);

    reg.UpdateAll();
    QAction* grid = fw::FindBarAction(bar, 32787);
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(grid->isEnabled());
    EXPECT_TRUE(grid->isChecked());
    EXPECT_FALSE(fw::FindBarAction(bar, 9)->isEnabled());

    // Changing the variables does not touch the action; the next UpdateAll reads them through the
    // bound pointers.
    enabled = true;
    checked = false;
    reg.UpdateAll();
    EXPECT_TRUE(grid->isEnabled());
    EXPECT_FALSE(grid->isChecked());
    EXPECT_TRUE(reg.Trigger(32787));
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(reg.Actions(32787).size(), 1u);
    EXPECT_EQ(fw::FindBar(&window, 130), bar);
    EXPECT_EQ(fw::FindDialogBar(&window, 130), nullptr);
}

TEST(CommandRegistry, ActionOfAFrameRoutesAlongItsOwnChain) {
    Target mainTarget;
    Target frameTarget;
    int mainRuns = 0;
    int frameRuns = 0;
    mainTarget.Bind(5, &mainRuns);
    frameTarget.Bind(5, &frameRuns);
    fw::CommandRegistry reg([&] { return fw::CommandChain{&mainTarget}; });
    QMainWindow window;
    // The chain passed here takes the place of the registry's own. Id 5 is bound in both targets,
    // so a wrong route would show up in mainRuns.
    QAction* own = reg.MakeAction(5, "x", &window, [&] { return fw::CommandChain{&frameTarget}; });

    own->trigger();
    QCoreApplication::processEvents(); // the action routes from the event loop
    EXPECT_EQ(frameRuns, 1);
    EXPECT_EQ(mainRuns, 0);

    // The registry must forget a deleted action, or a later update would reach a dangling pointer.
    delete own;
    EXPECT_TRUE(reg.Actions(5).empty());
}

} // namespace
