#pragma once
// Document templates by resource id: how to make the document, the child frame and the
// view of one kind of window, and the documents made through the template. The document
// manager holds the templates registered with the program (opening a file and creating a
// new document go through them).

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace fw {

class ChildFrame;
class Document;
class MainFrame;
class View;

// Why a frame could not be made.
enum class FrameError { None, NoDocument, FrameFailed, NoView, CreateFailed };

class DocTemplate {
public:
    using DocFactory = std::function<Document*()>;
    using FrameFactory = std::function<ChildFrame*(MainFrame*, Document*)>;
    using ViewFactory = std::function<View*(Document*)>;

    DocTemplate(int resourceId, QString title, MainFrame* main, DocFactory makeDoc,
                FrameFactory makeFrame, ViewFactory makeView);
    ~DocTemplate();
    DocTemplate(const DocTemplate&) = delete;
    DocTemplate& operator=(const DocTemplate&) = delete;

    int ResourceId() const { return m_nResourceId; }
    const QString& Title() const { return m_strTitle; }

    // A new document (empty `path`) or the document read from `path`, shown in a new
    // frame and active. Null when the document, its frame or its reading failed; then
    // nothing of it stays open.
    Document* OpenDocumentFile(const QString& path);

    // One more frame with its view on `doc`, placed in the MDI area but not yet shown and
    // not yet initialised. Null on failure, LastError() says why.
    ChildFrame* CreateNewFrame(Document* doc);
    // Runs the view's initial update, then shows and activates the frame.
    void InitialUpdateFrame(ChildFrame* frame, Document* doc);
    FrameError LastError() const { return m_lastError; }

    // Documents made through this template that are still open.
    const std::vector<Document*>& Documents() const { return m_docs; }

private:
    friend class Document;
    void RemoveDocument(Document* doc);

    int m_nResourceId;
    QString m_strTitle;
    MainFrame* m_pMain;
    DocFactory m_makeDoc;
    FrameFactory m_makeFrame;
    ViewFactory m_makeView;
    std::vector<Document*> m_docs;
    FrameError m_lastError = FrameError::None;
};

class DocManager {
public:
    // Registers a template; the manager owns it.
    DocTemplate* AddTemplate(std::unique_ptr<DocTemplate> tmpl);
    const std::vector<std::unique_ptr<DocTemplate>>& Templates() const { return m_templates; }

    // Opens `path` through the first registered template (no template claims a file type).
    Document* OpenDocumentFile(const QString& path);
    // Every open document of every registered template.
    std::vector<Document*> Documents() const;
    // Asks every modified document; false as soon as one answers Cancel.
    bool SaveAllModified();
    // Closes every document's frames without asking.
    void CloseAllDocuments();

private:
    std::vector<std::unique_ptr<DocTemplate>> m_templates;
};

} // namespace fw
