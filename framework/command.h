#pragma once
// Command ids carried by actions. A command target binds ids to a handler and an optional
// update function (enabled, checked); the registry routes a command along a chain of
// targets (view, document, frame, main frame, application), first handler wins, and
// refreshes every action from the same chain. An id that no target of the chain handles is
// disabled.

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QAction;
class QWidget;

namespace fw {

// State an update function fills in for one command.
struct CommandUi {
    int id = 0;
    bool enabled = true;
    std::optional<bool> checked; // set = the command shows a check state
};

class CommandTarget {
public:
    virtual ~CommandTarget() = default;

    // Runs the handler bound to `id`; false when this target binds none.
    bool RunCommand(int id);
    // Lets the update function bound to `id` fill `ui` (enabled stays true without one);
    // false when this target binds no handler for `id`.
    bool UpdateCommand(CommandUi& ui) const;
    bool HandlesCommand(int id) const { return m_handlers.count(id) != 0; }

protected:
    // Binds `id` to `run`, and to `update` when given; a later binding replaces an earlier.
    void OnCommand(int id, std::function<void()> run, std::function<void(CommandUi&)> update = {});

private:
    struct Binding {
        std::function<void()> run;
        std::function<void(CommandUi&)> update;
    };
    std::map<int, Binding> m_handlers;
};

// The targets a command visits, in order. Null entries are skipped.
using CommandChain = std::vector<CommandTarget*>;
using ChainSource = std::function<CommandChain()>;

class CommandRegistry : public QObject {
    Q_OBJECT
public:
    // `mainChain` gives the chain of the main window (its active child first).
    explicit CommandRegistry(ChainSource mainChain, QObject* parent = nullptr);

    // An action for `id` with `text`, owned by `owner`. Triggering it routes the command
    // along `chain` when given (a child frame's own toolbar), else along the main chain.
    // The command runs from the event loop, and is dropped when `guard` (default: `owner`)
    // is gone by then (a handler closed its window). A menu shown once with exec() passes
    // the widget it belongs to as `guard`: the menu and its actions are destroyed as soon as
    // exec() returns, before the command runs.
    QAction* MakeAction(int id, const QString& text, QObject* owner, ChainSource chain = {},
                        QObject* guard = nullptr);

    // Routes `id` along the main chain; false when no target handles it or it is disabled.
    bool Trigger(int id);
    // The state `id` has along the main chain.
    CommandUi State(int id) const;

    // All live actions carrying `id` (main window and child frames).
    std::vector<QAction*> Actions(int id) const;

public slots:
    // Refreshes enabled and checked state of every action from its chain.
    void UpdateAll();

private:
    struct Entry {
        QPointer<QAction> action;
        ChainSource chain;
    };
    static bool Route(int id, const CommandChain& chain);
    static CommandUi StateAlong(int id, const CommandChain& chain);
    void Prune();

    ChainSource m_mainChain;
    std::vector<Entry> m_actions;
};

// The command id an action carries, 0 when none.
int CommandIdOf(const QAction* action);

} // namespace fw
