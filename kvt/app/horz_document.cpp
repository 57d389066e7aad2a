/*
 * Joins the core horizontal document to its windows, taking commands through the constructor's
 * handlers and passing core changes on as signals. A new document is synthesised from the analysis
 * paths waiting in the application object, which are used up by it; an existing one is loaded from
 * its file. One velocity window at most is remembered, and the first other frame counts as the
 * path window.
 */
#include "kvt/app/horz_document.h"

#include "framework/ask.h"
#include "framework/doc_template.h"
#include "framework/frame.h"
#include "framework/wait_cursor.h"
#include "kvt/app/app_strings.h"
#include "kvt/app/document_save.h"
#include "kvt/app/kvt_app.h"
#include "kvt/app/resource_ids.h"
#include "kvt/appcore/qt_strings.h"
#include "kvt/document/kvt_readers.h"
#include "kvt/horizontal/jhd_file.h"
#include "kvt/horizontal/save_horizontal.h"
#include "kvt/horizontal/synthesis.h"

#include <QMdiSubWindow>
#include <QTimer>

CHorzDocument::CHorzDocument(CKVTApp& app)
    : m_app(app), m_pDoc(std::make_unique<CHorzDoc>(app.State())) {
    OnCommand(kvtid::kCmdSave, [this] { DoFileSave(); });
    OnCommand(kvtid::kCmdVelocity, [this] { ShowVelocityWindow(); });
    OnCommand(kvtid::kCmdPathList, [this] { ShowPathWindow(); });
    m_nListener = m_pDoc->AddChangeListener([this](unsigned what) {
        // The modified state is announced before the change itself, so receivers of
        // documentChanged find it already told.
        NoteModified();
        emit documentChanged(what);
    });
}

CHorzDocument::~CHorzDocument() {
    m_pDoc->RemoveChangeListener(m_nListener);
}

void CHorzDocument::ListenToChanges(QObject* receiver, std::function<void(unsigned)> changed) {
    connect(this, &CHorzDocument::documentChanged, receiver, std::move(changed));
}

bool CHorzDocument::IsModified() const {
    return m_pDoc->IsModified();
}

void CHorzDocument::SetModifiedFlag(bool modified) {
    m_pDoc->SetModifiedFlag(modified);
    NoteModified();
}

void CHorzDocument::NoteModified() {
    if (m_pDoc->IsModified() == m_bToldModified)
        return;
    m_bToldModified = m_pDoc->IsModified();
    emit modifiedChanged(m_bToldModified);
}

bool CHorzDocument::OnNewDocument() {
    CKvtAppState& state = m_app.State();
    m_pDoc->SetNewUnsaved();
    // One path is enough to start the synthesis; with neither, the document stays new and empty.
    if (!m_app.m_strHorzFrontalPath.empty() || !m_app.m_strHorzSagittalPath.empty()) {
        SynthesisResult result;
        {
            // The inner block ends the wait cursor before a message box can appear.
            fw::WaitCursor wait;
            result = Synthesize(*m_pDoc, m_app.m_strHorzFrontalPath, m_app.m_strHorzSagittalPath,
                                DatabaseMovieMeasure(state, [this] { return m_app.MakeMovie(); }),
                                state.m_settings.m_nCycleType);
        }
        if (!result.ok())
            fw::Ask(Q(result.message), fw::kOk | fw::kIconWarning);
        // The frontal analysis's date; after a failed synthesis that is no edit to save.
        const bool modified = m_pDoc->IsModified();
        m_pDoc->SetShootingDate(m_pDoc->Data().sources[0].analysis.date);
        if (!result.ok())
            m_pDoc->SetModifiedFlag(modified);
    }
    // Cleared after a failure too, so the next new document does not pick up these paths again.
    m_app.m_strHorzFrontalPath.clear();
    m_app.m_strHorzSagittalPath.clear();
    // Sent even when the state equals the one last told, unlike in NoteModified, so a new document
    // always announces its state.
    emit modifiedChanged(IsModified());
    m_bToldModified = IsModified();
    return true;
}

bool CHorzDocument::OnOpenDocument(const QString& path) {
    const JhdLoadResult result = LoadJhdFile(*m_pDoc, path.toStdString());
    if (!result.ok()) {
        fw::Ask(Q(result.message), fw::kOk | fw::kIconWarning);
        return false;
    }
    SetPathName(path);
    if (m_app.State().exportMode) {
        m_pDoc->ExportMeanCycleFile("");
        // The zero timer puts the closing off until control is back in the event loop, after this
        // call has returned. With `this` as context it is dropped if the document goes first.
        QTimer::singleShot(0, this, [this] { CloseAllFrames(); });
    }
    return true;
}

bool CHorzDocument::DoFileSave() {
    return SaveDocumentFile(
        m_app, *this, [this](const PatientFields& bar) { return SaveHorizontal(*m_pDoc, {bar}); },
        [this] {
            NoteModified();
            // The path window's title (from "新規解析" to the age) after the path's file name.
            UpdateAllViews();
        });
}

fw::ChildFrame* CHorzDocument::PathFrame() const {
    for (fw::ChildFrame* frame : Frames())
        if (frame != m_pVelocityFrame)
            return frame;
    return nullptr;
}

fw::ChildFrame* CHorzDocument::ShowVelocityWindow() {
    if (m_pVelocityFrame) {
        // Restored first when minimised, then activated.
        if (QMdiSubWindow* sub = m_pVelocityFrame->SubWindow(); sub && sub->isMinimized())
            sub->showNormal();
        m_pVelocityFrame->ActivateFrame();
        return m_pVelocityFrame;
    }
    fw::DocTemplate* tmpl = m_app.HorizontalVelocityTemplate();
    fw::ChildFrame* frame = tmpl ? tmpl->CreateNewFrame(this) : nullptr;
    // A missing template and a failed creation both end here, with null and no message.
    if (!frame)
        return nullptr;
    tmpl->InitialUpdateFrame(frame, this);
    m_pVelocityFrame = frame;
    return frame;
}

// Only brings an existing window forward; without one the command does nothing.
void CHorzDocument::ShowPathWindow() {
    fw::ChildFrame* frame = PathFrame();
    if (!frame)
        return;
    if (QMdiSubWindow* sub = frame->SubWindow(); sub && sub->isMinimized())
        sub->showNormal();
    frame->ActivateFrame();
}

QString CHorzDocument::SaveQuestion() const {
    return Res(kStrSaveChanges);
}
