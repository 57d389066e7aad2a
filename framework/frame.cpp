#include "framework/frame.h"

#include "framework/accelerators.h"
#include "framework/bars.h"
#include "framework/document.h"
#include "framework/std_ids.h"
#include "framework/view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QToolBar>

#include <map>
#include <vector>

namespace fw {

ChildFrame::ChildFrame(MainFrame* main, Document* doc) : m_pMain(main), m_pDocument(doc) {
    if (doc) {
        doc->AddFrame(this);
        connect(doc, &Document::titleChanged, this, [this] { UpdateFrameTitle(); });
    }
}

ChildFrame::~ChildFrame() {
    Detach();
}

void ChildFrame::SetView(View* view) {
    m_pView = view;
    setCentralWidget(view);
}

void ChildFrame::ActivateFrame() {
    if (!m_pSubWindow)
        return;
    if (m_pSubWindow->isMinimized())
        m_pSubWindow->showNormal();
    m_pSubWindow->show();
    show();
    if (m_pSubWindow->mdiArea())
        m_pSubWindow->mdiArea()->setActiveSubWindow(m_pSubWindow);
}

void ChildFrame::DestroyFrame() {
    Detach();
    if (m_pSubWindow) {
        m_pSubWindow->hide();
        m_pSubWindow->deleteLater();
    } else {
        deleteLater();
    }
}

void ChildFrame::UpdateFrameTitle(const QString& title) {
    QString text = title.isEmpty() ? m_strFixedTitle : title;
    if (text.isEmpty() && m_pDocument)
        text = m_pDocument->Title();
    setWindowTitle(text);
    if (m_pSubWindow)
        m_pSubWindow->setWindowTitle(text);
}

CommandChain ChildFrame::Chain() {
    return {m_pView, m_pDocument.data(), this};
}

CommandChain ChildFrame::FullChain() {
    CommandChain chain = Chain();
    chain.push_back(m_pMain);
    chain.push_back(m_pMain ? m_pMain->AppTarget() : nullptr);
    return chain;
}

void ChildFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FitToolBars();
}

void ChildFrame::FitToolBars() {
    // The top toolbars by row; the width a captioned bar needs is noted while it shows its
    // captions, since an icon-only bar cannot tell it.
    static const char* const kCaptionWidth = "fwCaptionWidth";
    std::map<int, std::vector<QToolBar*>> rows;
    for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (bar->isHidden() || toolBarArea(bar) != Qt::TopToolBarArea)
            continue;
        if (bar->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
            bar->setProperty(kCaptionWidth, bar->sizeHint().width());
        rows[bar->geometry().top()].push_back(bar);
    }
    for (const auto& [top, bars] : rows) {
        int needed = 0;
        bool captioned = false;
        for (QToolBar* bar : bars) {
            const QVariant width = bar->property(kCaptionWidth);
            captioned = captioned || width.isValid();
            needed += width.isValid() ? width.toInt() : bar->sizeHint().width();
        }
        if (!captioned)
            continue;
        const Qt::ToolButtonStyle style =
            needed <= width() ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
        for (QToolBar* bar : bars)
            if (bar->property(kCaptionWidth).isValid() && bar->toolButtonStyle() != style)
                bar->setToolButtonStyle(style);
    }
}

void ChildFrame::closeEvent(QCloseEvent* event) {
    if (m_bDetached) {
        event->accept();
        return;
    }
    OnClosing();
    Document* doc = m_pDocument.data();
    const bool last = doc && doc->Frames().size() == 1 && doc->Frames().front() == this;
    if (last && !doc->SaveModified()) {
        event->ignore();
        return;
    }
    event->accept();
    Detach();
    // Closing the frame itself takes its sub-window along (a close already under way
    // returns at once).
    if (m_pSubWindow)
        m_pSubWindow->close();
}

void ChildFrame::Detach() {
    if (m_bDetached)
        return;
    m_bDetached = true;
    if (m_pDocument)
        m_pDocument->RemoveFrame(this);
}

MainFrame::MainFrame(QWidget* parent)
    : QMainWindow(parent), m_pMdi(new QMdiArea(this)),
      m_pCommands(new CommandRegistry([this] { return Chain(); }, this)) {
    setCentralWidget(m_pMdi);
    // Windows that do not fit (tiled at their least size, or larger than the screen) are
    // scrolled to; they never make the main window grow past the screen.
    m_pMdi->setMinimumSize(200, 150);
    m_pMdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pMdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(m_pMdi, &QMdiArea::subWindowActivated, m_pCommands, &CommandRegistry::UpdateAll);
    // Refresh enabled and check states the way an idle loop would.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, m_pCommands, &CommandRegistry::UpdateAll);
    idle->start(250);

    // Edit keys act on the focused text field, pane keys move between the panes; a view
    // that binds these ids itself comes first in the chain.
    for (int id : {kIdEditCut, kIdEditCopy, kIdEditPaste, kIdEditUndo}) {
        OnCommand(
            id, [id] { EditFocusedText(id); },
            [id](CommandUi& ui) { ui.enabled = CanEditFocusedText(id); });
    }
    auto hasPanes = [this](CommandUi& ui) { ui.enabled = !Panes().empty(); };
    OnCommand(
        kIdNextPane, [this] { MoveToPane(1); }, hasPanes);
    OnCommand(
        kIdPrevPane, [this] { MoveToPane(-1); }, hasPanes);
}

MainFrame::~MainFrame() {
    // Nothing may route or refresh commands while the frame comes apart: the registry goes
    // first, then the child frames with their area, while this is still a MainFrame.
    delete m_pCommands;
    m_pCommands = nullptr;
    delete m_pMdi;
    m_pMdi = nullptr;
}

QMdiSubWindow* MainFrame::AddChildFrame(ChildFrame* frame) {
    auto* sub = new QMdiSubWindow;
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWidget(frame);
    m_pMdi->addSubWindow(sub);
    frame->m_pSubWindow = sub;
    frame->UpdateFrameTitle();
    return sub;
}

ChildFrame* MainFrame::ActiveChild() const {
    QMdiSubWindow* sub = m_pMdi->currentSubWindow();
    if (!sub)
        sub = m_pMdi->activeSubWindow();
    auto* frame = sub ? qobject_cast<ChildFrame*>(sub->widget()) : nullptr;
    return frame && !frame->m_bDetached ? frame : nullptr;
}

std::vector<ChildFrame*> MainFrame::ChildFrames() const {
    std::vector<ChildFrame*> frames;
    for (QMdiSubWindow* sub : m_pMdi->subWindowList()) {
        auto* frame = qobject_cast<ChildFrame*>(sub->widget());
        if (frame && !frame->m_bDetached)
            frames.push_back(frame);
    }
    return frames;
}

CommandChain MainFrame::Chain() {
    CommandChain chain;
    if (ChildFrame* child = ActiveChild())
        chain = child->Chain();
    chain.push_back(this);
    chain.push_back(m_pAppTarget);
    return chain;
}

std::vector<QWidget*> MainFrame::Panes() const {
    std::vector<QWidget*> panes;
    auto addBars = [&panes](const QMainWindow* window) {
        for (QToolBar* bar : DialogBars(window)) {
            if (bar->isVisible())
                panes.push_back(bar);
        }
    };
    if (ChildFrame* child = ActiveChild()) {
        if (child->ActiveView())
            panes.push_back(child->ActiveView());
        addBars(child);
    }
    addBars(this);
    return panes;
}

namespace {

// `pane` itself when it takes the focus, else its first child that does.
QWidget* FocusTarget(QWidget* pane) {
    if (pane->focusPolicy() != Qt::NoFocus && pane->isEnabled())
        return pane;
    for (QWidget* w = pane->nextInFocusChain(); w && w != pane; w = w->nextInFocusChain()) {
        if (!pane->isAncestorOf(w))
            continue;
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            return w;
    }
    return nullptr;
}

} // namespace

void MainFrame::MoveToPane(int step) {
    const std::vector<QWidget*> panes = Panes();
    const int n = static_cast<int>(panes.size());
    if (n == 0)
        return;
    QWidget* focus = QApplication::focusWidget();
    int current = -1;
    for (int i = 0; i < n && focus; ++i) {
        if (panes[i] == focus || panes[i]->isAncestorOf(focus))
            current = i;
    }
    int next = current < 0 ? (step > 0 ? 0 : n - 1) : current;
    // Skip panes with nothing to focus; give up after one round.
    for (int tries = 0; tries < n; ++tries) {
        if (current >= 0 || tries > 0)
            next = ((next + step) % n + n) % n;
        if (QWidget* target = FocusTarget(panes[next])) {
            target->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

} // namespace fw
