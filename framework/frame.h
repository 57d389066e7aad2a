#pragma once
// MDI frames. The main frame holds an MDI area and the command registry; a child frame is
// a QMainWindow placed in a QMdiSubWindow, so it can carry toolbars and dialog bars.

#include "framework/command.h"
#include "framework/document.h"

#include <QMainWindow>
#include <QPointer>

#include <vector>

class QMdiArea;
class QMdiSubWindow;

namespace fw {

class Document;
class DocTemplate;
class MainFrame;
class View;

class ChildFrame : public QMainWindow, public CommandTarget {
    Q_OBJECT
public:
    // Registers the frame with `doc` (may be null).
    ChildFrame(MainFrame* main, Document* doc);
    ~ChildFrame() override;

    MainFrame* Main() const { return m_pMain; }
    Document* GetDocument() const { return m_pDocument.data(); }
    View* ActiveView() const { return m_pView; }
    // Makes `view` the frame's central widget and its active view.
    void SetView(View* view);
    QMdiSubWindow* SubWindow() const { return m_pSubWindow; }
    DocTemplate* Template() const { return m_pTemplate; }
    void SetTemplate(DocTemplate* tmpl) { m_pTemplate = tmpl; }

    // Builds bars and toolbars after the view is set; false fails the frame's creation.
    virtual bool OnCreate() { return true; }

    // Shows and activates the frame in its MDI area, restoring it when minimised.
    void ActivateFrame();
    // Removes the frame at once, without asking anything.
    void DestroyFrame();
    // Sets the frame caption (the fixed title, else the document title, when `title` is
    // empty).
    void UpdateFrameTitle(const QString& title = {});
    // A caption of the frame's own that the document's title does not replace.
    void SetFixedTitle(const QString& title) {
        m_strFixedTitle = title;
        UpdateFrameTitle();
    }

    // Chain of this frame: view, document, frame.
    CommandChain Chain();
    // Chain of this frame followed by the main frame and the application.
    CommandChain FullChain();

    // Toolbars with captions under their icons keep them while a row of toolbars fits the
    // frame's width; a row that does not fit shows icons only (the captions stay as tips),
    // instead of hiding buttons behind an overflow arrow.
    void FitToolBars();

protected:
    // Before the frame closes by the user or the program's close: release what belongs to
    // the frame (further windows, playback). Runs before the save question.
    virtual void OnClosing() {}
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class MainFrame;
    friend class DocTemplate;
    void Detach();

    MainFrame* m_pMain;
    QPointer<Document> m_pDocument;
    View* m_pView = nullptr;
    QMdiSubWindow* m_pSubWindow = nullptr;
    DocTemplate* m_pTemplate = nullptr;
    bool m_bDetached = false;
    QString m_strFixedTitle;
};

class MainFrame : public QMainWindow, public CommandTarget {
    Q_OBJECT
public:
    explicit MainFrame(QWidget* parent = nullptr);
    ~MainFrame() override;

    QMdiArea* MdiArea() const { return m_pMdi; }
    CommandRegistry& Commands() { return *m_pCommands; }
    // The application object's handlers, last in every chain.
    void SetAppTarget(CommandTarget* target) { m_pAppTarget = target; }
    CommandTarget* AppTarget() const { return m_pAppTarget; }

    // Places `frame` in a new sub-window of the MDI area (not yet shown).
    QMdiSubWindow* AddChildFrame(ChildFrame* frame);
    // The active child frame (the current one when the program is not active), or null.
    ChildFrame* ActiveChild() const;
    std::vector<ChildFrame*> ChildFrames() const;

    // Active view, its document, the active child, this frame, the application.
    CommandChain Chain();

    // The panes F6 and Shift+F6 move between: the active child's view and its visible
    // dialog bars, then this frame's visible dialog bars.
    std::vector<QWidget*> Panes() const;
    // Gives the focus to the pane `step` places after (before, when negative) the one
    // holding it; from outside every pane, to the first (last).
    void MoveToPane(int step);

private:
    QMdiArea* m_pMdi;
    CommandRegistry* m_pCommands;
    CommandTarget* m_pAppTarget = nullptr;
};

} // namespace fw
