/*
 * Holds a document's name, modified flag and lists of views and frames, and decides when it goes
 * away. Frames register themselves and leave through RemoveFrame; losing the last one takes the
 * document out of its template and queues its deletion. The title and flag setters emit their
 * signals only on a real change.
 */
#include "framework/document.h"

#include "framework/ask.h"
#include "framework/doc_template.h"
#include "framework/frame.h"
#include "framework/view.h"

#include <QFileInfo>

#include <algorithm>

namespace fw {

Document::Document() = default;

Document::~Document() {
    if (m_pTemplate)
        m_pTemplate->RemoveDocument(this);
}

void Document::SetPathName(const QString& path) {
    m_strPathName = path;
    SetTitle(QFileInfo(path).fileName());
}

void Document::SetTitle(const QString& title) {
    if (m_strTitle == title)
        return;
    m_strTitle = title;
    emit titleChanged(title);
}

void Document::SetModifiedFlag(bool modified) {
    if (m_bModified == modified)
        return;
    m_bModified = modified;
    emit modifiedChanged(modified);
}

void Document::UpdateAllViews(View* sender) {
    for (View* view : m_views) {
        if (view != sender)
            view->OnUpdate(sender);
    }
}

bool Document::OnOpenDocument(const QString& /*path*/) {
    return false;
}

bool Document::SaveModified() {
    if (!IsModified())
        return true;
    switch (Ask(SaveQuestion(), kYesNoCancel | kIconQuestion)) {
    case kIdYes:
        return DoFileSave();
    case kIdNo:
        return true;
    default:
        return false;
    }
}

void Document::CloseAllFrames() {
    // Iterates over a copy, because DestroyFrame leads back to RemoveFrame, which erases from
    // m_frames.
    const std::vector<ChildFrame*> frames = m_frames;
    for (ChildFrame* frame : frames)
        frame->DestroyFrame();
}

void Document::AddView(View* view) {
    m_views.push_back(view);
}

void Document::RemoveView(View* view) {
    std::erase(m_views, view);
}

void Document::AddFrame(ChildFrame* frame) {
    if (std::find(m_frames.begin(), m_frames.end(), frame) == m_frames.end())
        m_frames.push_back(frame);
}

void Document::RemoveFrame(ChildFrame* frame) {
    std::erase(m_frames, frame);
    if (m_frames.empty() && !m_bClosing) {
        m_bClosing = true;
        // Deletion waits for the event loop, so the document leaves the template's list now and no
        // longer counts as open. Clearing the pointer spares the destructor a second removal.
        if (m_pTemplate) {
            m_pTemplate->RemoveDocument(this);
            m_pTemplate = nullptr;
        }
        deleteLater();
    }
}

} // namespace fw
