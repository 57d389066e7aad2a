#include "framework/frame.h"

#include "framework/document.h"
#include "framework/view.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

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
    QString text = title;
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
    connect(m_pMdi, &QMdiArea::subWindowActivated, m_pCommands, &CommandRegistry::UpdateAll);
    // Refresh enabled and check states the way an idle loop would.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, m_pCommands, &CommandRegistry::UpdateAll);
    idle->start(250);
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

} // namespace fw
