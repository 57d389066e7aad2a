/*
 * Joins the core analysis document to the windows around it. Commands arrive through handlers
 * registered in the constructor, and their enabling tests ask the core each time, so no command
 * state is kept here. Changes in the core come back through one listener, which passes them on and
 * then compares the modified flag with the one last announced. Exports, loading and the further
 * windows tell their failures in a message box and return false or null. The further windows are
 * held by guarded pointers, so one that has been destroyed reads as null and is created anew on
 * the next request.
 */
#include "kvt/app/analysis_document.h"

#include "framework/ask.h"
#include "framework/frame.h"
#include "framework/wait_cursor.h"
#include "kvt/app/app_strings.h"
#include "kvt/app/child_frame.h"
#include "kvt/app/document_save.h"
#include "kvt/app/kvt_app.h"
#include "kvt/app/kvt_view.h"
#include "kvt/app/main_frame.h"
#include "kvt/app/patient_bar.h"
#include "kvt/app/resource_ids.h"
#include "kvt/appcore/qt_strings.h"
#include "kvt/document/document_commands.h"
#include "kvt/document/save_analysis.h"
#include "kvt/document/track_export.h"
#include "kvt/video/movie_export.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <filesystem>

CAnalysisDocument::CAnalysisDocument(CKVTApp& app)
    : m_app(app), m_pDoc(std::make_unique<CKVTDoc>(app.State(), app.MakeMovie())) {
    // The number returned is kept because the destructor needs it to take the listener off again.
    m_nCoreListener = m_pDoc->AddChangeListener([this](unsigned what) { OnCoreChanged(what); });
    OnCommand(
        kvtid::kCmdSave, [this] { DoFileSave(); },
        [this](fw::CommandUi& ui) { ui.enabled = CanSaveAnalysis(*m_pDoc); });
    OnCommand(
        kvtid::kCmdPathList, [this] { ShowFurtherWindow(Further::Cycle); },
        [this](fw::CommandUi& ui) { ui.enabled = CanShowCycleList(*m_pDoc); });
    OnCommand(
        kvtid::kCmdVelocity, [this] { ShowFurtherWindow(Further::Velocity); },
        [this](fw::CommandUi& ui) { ui.enabled = CanShowVelocity(*m_pDoc); });
    OnCommand(
        kvtid::kCmdPathGraph, [this] { ShowFurtherWindow(Further::Graph); },
        [this](fw::CommandUi& ui) { ui.enabled = CanShowPathGraph(*m_pDoc); });
    OnCommand(
        kvtid::kCmdExportTrack, [this] { ExportTrackData(); },
        [this](fw::CommandUi& ui) { ui.enabled = TrackDataRowCount(*m_pDoc) > 0; });
    OnCommand(
        kvtid::kCmdExportMovie, [this] { ExportAnnotatedMovieFile(); },
        [this](fw::CommandUi& ui) {
            // Rows alone are not enough: the export reads the movie's pictures, so the movie must
            // be open as well.
            ui.enabled = m_pDoc->IsMovieOpen() && TrackDataRowCount(*m_pDoc) > 0;
        });
}

namespace {

// The default export name: the movie's name with `suffix`.
QString ExportName(const CKVTDoc& doc, const char* suffix) {
    // stem() drops the folder and only the last extension: "data/walk.01.avi" with "_track.csv"
    // becomes "walk.01_track.csv". Without a movie path just the suffix is left.
    return QString::fromStdString(std::filesystem::path(doc.MoviePath()).stem().string()) +
           QString::fromUtf8(suffix);
}

} // namespace

// False stands both for a file dialog that was cancelled and for a failed write; only the second
// shows a message.
bool CAnalysisDocument::ExportTrackData() {
    const QString path =
        fw::AskSaveFileName(nullptr, ExportName(*m_pDoc, "_track.csv"),
                            QStringLiteral("CSVファイル (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty())
        return false;
    std::string error;
    if (!WriteTrackDataCsv(*m_pDoc, path.toStdString(), &error)) {
        fw::Ask(Q(error), fw::kOk | fw::kIconWarning);
        return false;
    }
    return true;
}

bool CAnalysisDocument::ExportAnnotatedMovieFile() {
    const QString path =
        fw::AskSaveFileName(nullptr, ExportName(*m_pDoc, "_annotated.mp4"),
                            QStringLiteral("MP4ファイル (*.mp4)"), QStringLiteral("mp4"));
    if (path.isEmpty())
        return false;
    // A movie of its own, so playback keeps the document's.
    std::unique_ptr<IFrameSource> movie = m_app.MakeMovie();
    if (!movie) {
        fw::Ask(QStringLiteral("cannot open the movie ") + Q(m_pDoc->MoviePath()));
        return false;
    }
    // The new source starts without the application's QuickTime setting and the document's
    // rotation, so both are copied to it, this one before the file is opened.
    movie->SetQuickTimeAvailable(m_app.State().m_bQuickTime);
    // Zero is the failure value of Open, and LastError then supplies the reason.
    if (movie->Open(m_pDoc->MoviePath()) == 0) {
        fw::Ask(QStringLiteral("cannot open the movie ") + Q(m_pDoc->MoviePath()) +
                QStringLiteral(": ") + Q(movie->LastError()));
        return false;
    }
    movie->SetRotation(m_pDoc->Rotation());
    MovieExportOptions options;
    // Without a movie view the options keep their default values.
    if (const CKVTView* view = MovieView()) {
        options.pathDisplay = view->PathDisplay();
        options.grid = view->GridShown();
    }
    // Encoded in steps on this thread; the dialog's events are handled between frames.
    QProgressDialog progress(QStringLiteral("解析動画を出力しています..."),
                             QStringLiteral("キャンセル"), 0, TrackDataRowCount(*m_pDoc),
                             AnalysisFrame());
    progress.setObjectName(QStringLiteral("movieExportProgress"));
    progress.setWindowModality(Qt::WindowModal);
    // Shows the dialog at once; Qt would otherwise wait to see whether the work takes long enough.
    progress.setMinimumDuration(0);
    // With auto close and auto reset on, the dialog would vanish as soon as the value reached the
    // maximum. It has to stay until the exporter has returned, and is then closed explicitly.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    const AnnotatedMovieInput input = AnnotatedMovieInputOf(*m_pDoc);
    const MovieExportResult result = ExportAnnotatedMovie(
        input, *movie, options, path.toStdString(), [&progress](int done, int total) {
            // The exporter's total replaces the row count the dialog began with, and is set first
            // so that the value is measured against it: 150 of 300 shows as 50%. A click on Cancel
            // is delivered only by processEvents, since the encoding occupies this thread;
            // returning false then asks the exporter to stop.
            progress.setMaximum(total);
            progress.setValue(done);
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
    progress.close();
    // A cancelled export is the user's own choice and gets no message.
    if (!result.ok && !result.cancelled)
        fw::Ask(Q(result.error), fw::kOk | fw::kIconWarning);
    return result.ok;
}

// The listener goes first, so that the core cannot call into an object that is being destroyed.
CAnalysisDocument::~CAnalysisDocument() {
    m_pDoc->RemoveChangeListener(m_nCoreListener);
    // The playback worker hands its pictures to the view and must not outlive it.
    if (CKVTView* view = MovieView())
        view->StopAndJoin();
}

// Windows hear what changed before they hear that the modified flag has turned.
void CAnalysisDocument::OnCoreChanged(unsigned what) {
    emit coreChanged(what);
    NoteModified();
}

// The connection ends by itself when `context` is destroyed; the returned handle lets a caller end
// it sooner.
QMetaObject::Connection
CAnalysisDocument::ListenToCore(QObject* context, std::function<void(unsigned what)> listener) {
    return connect(this, &CAnalysisDocument::coreChanged, context, std::move(listener));
}

bool CAnalysisDocument::IsModified() const {
    return m_pDoc->IsModified();
}

// If the core's listener has already announced the new state, the second NoteModified finds no
// difference and stays silent.
void CAnalysisDocument::SetModifiedFlag(bool modified) {
    m_pDoc->SetModifiedFlag(modified);
    NoteModified();
}

void CAnalysisDocument::NoteModified() {
    const bool modified = m_pDoc->IsModified();
    if (modified == m_bModifiedTold)
        return;
    // Stored before the signal, so a slot that leads back here does not announce the same state
    // twice. Three edits in a row thus give one signal with true, and the next save one with
    // false.
    m_bModifiedTold = modified;
    emit modifiedChanged(modified);
}

bool CAnalysisDocument::OnNewDocument() {
    // The frame hears of the new document (the movie file's date goes into its date field).
    m_pDoc->OnNewDocument();
    return true;
}

// The path name is set only after a successful load, so a failed one leaves the document's name as
// it was. A failure without a message is returned silently.
bool CAnalysisDocument::OnOpenDocument(const QString& path) {
    const LoadResult result = m_pDoc->OnOpenDocument(path.toStdString());
    if (!result.ok()) {
        if (!result.message.empty())
            fw::Ask(Q(result.message), fw::kOk | fw::kIconWarning);
        return false;
    }
    SetPathName(path);
    return true;
}

bool CAnalysisDocument::DoFileSave() {
    // The second callback runs only once the file is written and the document has its new path, so
    // the title is updated after both.
    return SaveDocumentFile(
        m_app, *this, [this](const PatientFields& bar) { return SaveAnalysis(*m_pDoc, {bar}); },
        [this] {
            NoteModified();
            if (CKVTView* view = MovieView())
                view->UpdateTitle();
        });
}

QString CAnalysisDocument::SaveQuestion() const {
    return Res(kStrSaveChanges);
}

// The further windows' views belong to the same document, so the list is searched by type and the
// first match taken.
CKVTView* CAnalysisDocument::MovieView() const {
    for (fw::View* view : Views()) {
        if (auto* movie = qobject_cast<CKVTView*>(view))
            return movie;
    }
    return nullptr;
}

CChildFrame* CAnalysisDocument::AnalysisFrame() const {
    for (fw::ChildFrame* frame : Frames()) {
        if (auto* child = qobject_cast<CChildFrame*>(frame))
            return child;
    }
    return nullptr;
}

// Returns a reference so that callers can fill or clear the slot; the default case is the graph.
QPointer<fw::ChildFrame>& CAnalysisDocument::Slot(Further which) {
    switch (which) {
    case Further::Cycle:
        return m_pCycleFrame;
    case Further::Velocity:
        return m_pVelocityFrame;
    default:
        return m_pGraphFrame;
    }
}

fw::ChildFrame* CAnalysisDocument::FurtherFrame(Further which) const {
    // The cast only lets Slot serve a const caller; nothing is altered here.
    return const_cast<CAnalysisDocument*>(this)->Slot(which).data();
}

fw::ChildFrame* CAnalysisDocument::ShowFurtherWindow(Further which) {
    QPointer<fw::ChildFrame>& slot = Slot(which);
    if (slot) {
        slot->ActivateFrame();
        return slot.data();
    }
    const int id = which == Further::Cycle      ? kvtid::kTplCycle
                   : which == Further::Velocity ? kvtid::kTplVelocity
                                                : kvtid::kTplGraph;
    fw::DocTemplate* tmpl = m_app.Template(id);
    if (!tmpl) {
        fw::Ask(Res(kStrTemplateNoFrame), fw::kOk | fw::kIconWarning);
        return nullptr;
    }
    fw::WaitCursor wait;
    fw::ChildFrame* frame = tmpl->CreateNewFrame(this);
    if (!frame) {
        // The general text stands when the template gives no specific reason (FrameError::None).
        int message = kStrNewFrameFailed;
        switch (tmpl->LastError()) {
        case fw::FrameError::NoDocument:
            message = kStrNoActiveDocument;
            break;
        case fw::FrameError::FrameFailed:
            message = kStrFrameCreateFailed;
            break;
        case fw::FrameError::NoView:
            message = kStrFrameNoView;
            break;
        case fw::FrameError::CreateFailed:
            message = kStrTemplateNoFrame;
            break;
        case fw::FrameError::None:
            break;
        }
        fw::Ask(Res(message), fw::kOk | fw::kIconWarning);
        return nullptr;
    }
    tmpl->InitialUpdateFrame(frame, this);
    // `slot` refers to the member itself, so this is what makes the next call activate the window
    // instead of creating another.
    slot = frame;
    return frame;
}

// Built afresh on each call, with the patient taken from the application and the rest from the
// document, so later edits show in the next header.
CyclePageHeader CAnalysisDocument::PageHeader() const {
    return CyclePageHeader::Of(m_app.State().m_patient, m_pDoc->Date(), m_pDoc->Comment(),
                               m_pDoc->Direction());
}

void CAnalysisDocument::CloseFurtherFrames(bool withGraph) {
    for (Further which : {Further::Cycle, Further::Velocity, Further::Graph}) {
        if (which == Further::Graph && !withGraph)
            continue;
        if (QPointer<fw::ChildFrame>& slot = Slot(which)) {
            slot->DestroyFrame();
            // Cleared at once, because the guarded pointer turns null only when the frame object
            // is really deleted. Until then ShowFurtherWindow would activate a window on its way
            // out.
            slot = nullptr;
        }
    }
}
