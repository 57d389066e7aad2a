/*
 * Builds a document, its frame and its view from three factories and lists the documents still
 * open. Opening runs in a fixed order: make and list the document, make the frame with its view,
 * load the data, then run the view's first update and show the window. A failure up to loading
 * undoes the earlier steps. The manager opens through its first template but saves and closes
 * across all of them.
 */
#include "framework/doc_template.h"

#include "framework/document.h"
#include "framework/frame.h"
#include "framework/view.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

namespace fw {

DocTemplate::DocTemplate(int resourceId, QString title, MainFrame* main, DocFactory makeDoc,
                         FrameFactory makeFrame, ViewFactory makeView)
    : m_nResourceId(resourceId), m_strTitle(std::move(title)), m_pMain(main),
      m_makeDoc(std::move(makeDoc)), m_makeFrame(std::move(makeFrame)),
      m_makeView(std::move(makeView)) {}

DocTemplate::~DocTemplate() {
    // Documents are not deleted here; clearing the back pointer keeps a later ~Document from
    // calling into a destroyed template.
    for (Document* doc : m_docs)
        doc->m_pTemplate = nullptr;
}

Document* DocTemplate::OpenDocumentFile(const QString& path) {
    Document* doc = m_makeDoc ? m_makeDoc() : nullptr;
    if (!doc) {
        m_lastError = FrameError::NoDocument;
        return nullptr;
    }
    doc->m_pTemplate = this;
    m_docs.push_back(doc);
    ChildFrame* frame = CreateNewFrame(doc);
    if (!frame) {
        RemoveDocument(doc);
        // Discarding a registered frame has already scheduled the document's deletion through
        // Detach, so it is deleted here only when that did not happen.
        if (!doc->IsClosing())
            delete doc;
        return nullptr;
    }
    const bool ok = path.isEmpty() ? doc->OnNewDocument() : doc->OnOpenDocument(path);
    if (!ok) {
        // The frame takes the document with it.
        frame->DestroyFrame();
        return nullptr;
    }
    if (!path.isEmpty()) {
        if (doc->PathName().isEmpty())
            doc->SetPathName(path);
        // Cleared after loading, so changes made while reading do not count as unsaved work.
        doc->SetModifiedFlag(false);
    }
    InitialUpdateFrame(frame, doc);
    return doc;
}

ChildFrame* DocTemplate::CreateNewFrame(Document* doc) {
    m_lastError = FrameError::None;
    if (!doc) {
        m_lastError = FrameError::NoDocument;
        return nullptr;
    }
    ChildFrame* frame = m_makeFrame ? m_makeFrame(m_pMain, doc) : nullptr;
    if (!frame) {
        m_lastError = FrameError::FrameFailed;
        return nullptr;
    }
    frame->SetTemplate(this);
    View* view = m_makeView ? m_makeView(doc) : nullptr;
    if (!view) {
        m_lastError = FrameError::NoView;
        // A document with no other frame schedules its own deletion here, while one with further
        // frames stays open.
        frame->Detach();
        delete frame;
        return nullptr;
    }
    frame->SetView(view);
    if (!frame->OnCreate()) {
        m_lastError = FrameError::CreateFailed;
        frame->Detach();
        delete frame;
        return nullptr;
    }
    m_pMain->AddChildFrame(frame);
    return frame;
}

void DocTemplate::InitialUpdateFrame(ChildFrame* frame, Document* /*doc*/) {
    if (View* view = frame->ActiveView())
        view->OnInitialUpdate();
    frame->UpdateFrameTitle();
    if (QMdiSubWindow* sub = frame->SubWindow()) {
        // Maximised like the window it joins, or when it is the only one.
        QMdiArea* area = sub->mdiArea();
        QMdiSubWindow* current = area ? area->currentSubWindow() : nullptr;
        // The new sub-window is already in the list, so a size of 1 means it is alone.
        const bool alone = !area || area->subWindowList().size() == 1;
        if (alone || (current && current != sub && current->isMaximized()))
            sub->showMaximized();
        else
            sub->show();
    }
    frame->ActivateFrame();
}

void DocTemplate::RemoveDocument(Document* doc) {
    std::erase(m_docs, doc);
}

DocTemplate* DocManager::AddTemplate(std::unique_ptr<DocTemplate> tmpl) {
    m_templates.push_back(std::move(tmpl));
    return m_templates.back().get();
}

Document* DocManager::OpenDocumentFile(const QString& path) {
    if (m_templates.empty())
        return nullptr;
    return m_templates.front()->OpenDocumentFile(path);
}

std::vector<Document*> DocManager::Documents() const {
    std::vector<Document*> docs;
    for (const auto& tmpl : m_templates)
        docs.insert(docs.end(), tmpl->Documents().begin(), tmpl->Documents().end());
    return docs;
}

bool DocManager::SaveAllModified() {
    for (Document* doc : Documents()) {
        if (!doc->SaveModified())
            return false;
    }
    return true;
}

void DocManager::CloseAllDocuments() {
    // Documents() returns a copy, so documents leaving their template during the loop do not
    // disturb it.
    for (Document* doc : Documents())
        doc->CloseAllFrames();
}

} // namespace fw
