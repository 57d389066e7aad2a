/*
 * Routes command ids along a chain of targets and keeps the bound actions' enabled and checked
 * state current. A triggered action queues its command; routing then asks the chain for the state
 * and, if enabled, offers the command to the targets in order until one takes it. Actions are
 * refreshed afterwards. The registry does not own the actions it tracks, so entries whose action
 * has died are pruned.
 */
#include "framework/command.h"

#include <QAction>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace fw {

namespace {
constexpr const char* kIdProperty = "fwCommandId";
} // namespace

bool CommandTarget::RunCommand(int id) {
    auto it = m_handlers.find(id);
    if (it == m_handlers.end())
        return false;
    // Copy: the handler may rebind or destroy this target.
    auto run = it->second.run;
    // An id bound without a function still counts as handled, which stops the search along the
    // chain.
    if (run)
        run();
    return true;
}

bool CommandTarget::UpdateCommand(CommandUi& ui) const {
    auto it = m_handlers.find(ui.id);
    if (it == m_handlers.end())
        return false;
    // Without an update function the state passes through as the caller set it.
    if (it->second.update)
        it->second.update(ui);
    return true;
}

void CommandTarget::OnCommand(int id, std::function<void()> run,
                              std::function<void(CommandUi&)> update) {
    m_handlers[id] = Binding{std::move(run), std::move(update)};
}

CommandRegistry::CommandRegistry(ChainSource mainChain, QObject* parent)
    : QObject(parent), m_mainChain(std::move(mainChain)) {}

QAction* CommandRegistry::MakeAction(int id, const QString& text, QObject* owner, ChainSource chain,
                                     QObject* guard) {
    auto* action = new QAction(text, owner);
    action->setProperty(kIdProperty, id);
    Prune();
    m_actions.push_back(Entry{action, chain});
    // Without an explicit guard the owner's lifetime decides whether a queued command still runs.
    const QPointer<QObject> context(guard ? guard : owner);
    connect(action, &QAction::triggered, this, [this, context, id, chain] {
        // Queued with copies of the id and the chain, never the action (a context menu's
        // actions die with the menu), and dropped when the guard is gone: a handler may
        // close the window the command was meant for.
        if (!context)
            return;
        QTimer::singleShot(0, context.data(), [this, id, chain] {
            if (chain)
                Route(id, chain());
            else
                Trigger(id);
            UpdateAll();
        });
    });
    return action;
}

bool CommandRegistry::Route(int id, const CommandChain& chain) {
    // The state is asked afresh, since an action may still look enabled after conditions have
    // changed.
    if (!StateAlong(id, chain).enabled)
        return false;
    for (CommandTarget* target : chain) {
        if (target && target->RunCommand(id))
            return true;
    }
    return false;
}

CommandUi CommandRegistry::StateAlong(int id, const CommandChain& chain) {
    CommandUi ui;
    ui.id = id;
    for (CommandTarget* target : chain) {
        // The first target that knows the id decides the state, so earlier targets override later
        // ones.
        if (target && target->UpdateCommand(ui))
            return ui;
    }
    // No target knows the command, so its buttons and shortcuts go grey.
    ui.enabled = false;
    return ui;
}

bool CommandRegistry::Trigger(int id) {
    bool done = Route(id, m_mainChain ? m_mainChain() : CommandChain{});
    UpdateAll();
    return done;
}

CommandUi CommandRegistry::State(int id) const {
    return StateAlong(id, m_mainChain ? m_mainChain() : CommandChain{});
}

std::vector<QAction*> CommandRegistry::Actions(int id) const {
    std::vector<QAction*> found;
    for (const Entry& e : m_actions) {
        if (e.action && CommandIdOf(e.action) == id)
            found.push_back(e.action);
    }
    return found;
}

void CommandRegistry::UpdateAll() {
    // Must come before the loop, which dereferences the action pointers without a null check.
    Prune();
    // Fetched once per pass and shared by the entries that have no chain of their own.
    const CommandChain mainChain = m_mainChain ? m_mainChain() : CommandChain{};
    for (const Entry& e : m_actions) {
        const int id = CommandIdOf(e.action);
        CommandUi ui = StateAlong(id, e.chain ? e.chain() : mainChain);
        e.action->setEnabled(ui.enabled);
        if (ui.checked) {
            // Qt ignores setChecked on an action that is not checkable, so this has to come first.
            e.action->setCheckable(true);
            e.action->setChecked(*ui.checked);
        }
    }
}

void CommandRegistry::Prune() {
    std::erase_if(m_actions, [](const Entry& e) { return e.action.isNull(); });
}

int CommandIdOf(const QAction* action) {
    // An action made elsewhere lacks the property and yields 0, as a null action does.
    return action ? action->property(kIdProperty).toInt() : 0;
}

} // namespace fw
