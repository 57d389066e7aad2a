/*
 * Builds toolbars and dialog bars on a main window and finds them again later. The object name
 * given at creation is the link between the two: the lookups rebuild it from the bar id and keep
 * no table of their own. Toolbar buttons become registry actions, which can then be found by
 * command id.
 */
#include "framework/bars.h"

#include <QAction>
#include <QMainWindow>
#include <QToolBar>

namespace fw {
namespace {

// The differing prefixes keep the two number ranges apart: id 162 gives "bar_162" here and
// "dlgbar_162" for a dialog bar.
QString BarName(int barId) {
    return QStringLiteral("bar_%1").arg(barId);
}
QString DialogBarName(int barId) {
    return QStringLiteral("dlgbar_%1").arg(barId);
}

} // namespace

QToolBar* AddToolBar(QMainWindow* window, CommandRegistry& commands, int barId,
                     const std::vector<ToolButton>& buttons, ChainSource chain) {
    auto* bar = new QToolBar(window);
    bar->setObjectName(BarName(barId));
    bar->setProperty("barId", barId);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const ToolButton& b : buttons) {
        if (b.id == 0) {
            bar->addSeparator();
            continue;
        }
        // The bar owns the action, so deleting the bar deletes its actions too.
        QAction* action = commands.MakeAction(b.id, b.text, bar, chain);
        action->setToolTip(b.text);
        action->setStatusTip(b.text);
        bar->addAction(action);
    }
    window->addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

QToolBar* AddDialogBar(QMainWindow* window, int barId, QWidget* content, Qt::ToolBarArea area) {
    auto* bar = new QToolBar(window);
    bar->setObjectName(DialogBarName(barId));
    bar->setProperty("barId", barId);
    if (area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea)
        bar->setOrientation(Qt::Vertical);
    bar->addWidget(content);
    window->addToolBar(area, bar);
    return bar;
}

QToolBar* FindBar(const QMainWindow* window, int barId) {
    // Direct children only, so a bar inside a nested window with the same id is not returned.
    return window ? window->findChild<QToolBar*>(BarName(barId), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

QToolBar* FindDialogBar(const QMainWindow* window, int barId) {
    return window ? window->findChild<QToolBar*>(DialogBarName(barId), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

std::vector<QToolBar*> DialogBars(const QMainWindow* window) {
    std::vector<QToolBar*> bars;
    if (!window)
        return bars;
    for (QToolBar* bar : window->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        if (bar->objectName().startsWith(QStringLiteral("dlgbar_")))
            bars.push_back(bar);
    }
    return bars;
}

QAction* FindBarAction(const QToolBar* bar, int id) {
    if (!bar)
        return nullptr;
    // Separators carry no command id and read as 0, so searching for 0 finds the first separator.
    for (QAction* a : bar->actions()) {
        if (CommandIdOf(a) == id)
            return a;
    }
    return nullptr;
}

} // namespace fw
