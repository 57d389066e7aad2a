#pragma once
// Document base: path, title, modified flag, the views and frames that show it, and the
// save question asked before it closes. A document is deleted (later, from the event
// loop) when its last frame goes.

#include "framework/command.h"

#include <QObject>
#include <QString>

#include <vector>

namespace fw {

class ChildFrame;
class DocTemplate;
class View;

class Document : public QObject, public CommandTarget {
    Q_OBJECT
public:
    Document();
    ~Document() override;

    const QString& PathName() const { return m_strPathName; }
    // Sets the path and, from its file name, the title.
    void SetPathName(const QString& path);
    const QString& Title() const { return m_strTitle; }
    void SetTitle(const QString& title);

    // A document that keeps its flag elsewhere overrides both and emits modifiedChanged.
    virtual bool IsModified() const { return m_bModified; }
    virtual void SetModifiedFlag(bool modified = true);

    DocTemplate* Template() const { return m_pTemplate; }
    const std::vector<View*>& Views() const { return m_views; }
    const std::vector<ChildFrame*>& Frames() const { return m_frames; }
    // True once the last frame went; the document is about to be deleted.
    bool IsClosing() const { return m_bClosing; }

    // Repaints (OnUpdate) every view but `sender`.
    void UpdateAllViews(View* sender = nullptr);

    // Prepares an empty document; false fails the creation. The frame and view exist.
    virtual bool OnNewDocument() { return true; }
    // Reads `path`; false fails the opening (the default reads nothing). The frame and
    // view exist; the template sets the path when the document has none.
    virtual bool OnOpenDocument(const QString& path);
    // Saves the document; the default writes nothing and fails.
    virtual bool DoFileSave() { return false; }
    // Before closing: nothing to do when unmodified (true). Otherwise asks SaveQuestion()
    // with Yes/No/Cancel: Yes → DoFileSave()'s result, No → true, Cancel → false.
    virtual bool SaveModified();

    // Destroys every frame showing the document without asking; the document goes too.
    void CloseAllFrames();

signals:
    void titleChanged(const QString& title);
    void modifiedChanged(bool modified);

protected:
    // Text of the save question (from the program's string table).
    virtual QString SaveQuestion() const = 0;

private:
    friend class ChildFrame;
    friend class DocTemplate;
    friend class View;
    void AddView(View* view);
    void RemoveView(View* view);
    void AddFrame(ChildFrame* frame);
    void RemoveFrame(ChildFrame* frame);

    QString m_strPathName;
    QString m_strTitle;
    bool m_bModified = false;
    bool m_bClosing = false;
    DocTemplate* m_pTemplate = nullptr;
    std::vector<View*> m_views;
    std::vector<ChildFrame*> m_frames;
};

} // namespace fw
