#pragma once
// The analysis document of template 128 in the window layer: it owns the core CKVTDoc,
// handles the document commands of the frames' toolbars (save, path list, velocity, path
// graph), asks message 228 before it closes, and remembers the further windows opened on
// it, activating an open one instead of opening a second. It listens to the core document
// and passes every change on as coreChanged, to which each window of the document
// connects to refresh what depends on it.

#include "framework/document.h"
#include "kvt/document/kvt_doc.h"
#include "kvt/views/analysis_views.h"

#include <QPointer>

#include <memory>

class CChildFrame;
class CKVTApp;
class CKVTView;

class CAnalysisDocument : public fw::Document, public IAnalysisViews {
    Q_OBJECT
public:
    enum class Further { Cycle, Velocity, Graph };

    explicit CAnalysisDocument(CKVTApp& app);
    ~CAnalysisDocument() override;

    CKVTDoc& Doc() { return *m_pDoc; }
    CKVTDoc& Core() override { return *m_pDoc; }
    QMetaObject::Connection ListenToCore(QObject* context,
                                         std::function<void(unsigned what)> listener) override;
    CyclePageHeader PageHeader() const override;
    const CKVTDoc& Doc() const { return *m_pDoc; }
    CKVTApp& App() const { return m_app; }

    bool IsModified() const override;
    void SetModifiedFlag(bool modified = true) override;

    // New analysis of the application's current movie and plane.
    bool OnNewDocument() override;
    // Reads an analysis file; a file that cannot be read is reported and not opened.
    bool OnOpenDocument(const QString& path) override;
    // The save sequence (command 32799): file, comparison file and database record. The
    // question before closing (message 228) keeps the document open when this fails.
    bool DoFileSave() override;

    // The movie view and its child frame, null when the document has none.
    CKVTView* MovieView() const;
    CChildFrame* AnalysisFrame() const;

    // Activates the further window `which` (restoring it when minimised) or opens it on
    // this document, with a wait cursor. Null when it could not be opened (a message says
    // why).
    fw::ChildFrame* ShowFurtherWindow(Further which);
    fw::ChildFrame* FurtherFrame(Further which) const;

    // File menu exports. Each asks for a file name first; failures are reported in a box.
    // The per-frame marker data as CSV (command kCmdExportTrack).
    bool ExportTrackData();
    // The annotated movie (command kCmdExportMovie) with the movie view's path display and
    // grid, under a progress dialog whose Cancel leaves no file.
    bool ExportAnnotatedMovieFile();
    // Destroys the further windows (the graph too when `withGraph`).
    void CloseFurtherFrames(bool withGraph);

signals:
    // An operation on the core document changed what the DocChange bits `what` name.
    void coreChanged(unsigned what);

protected:
    QString SaveQuestion() const override;

private:
    QPointer<fw::ChildFrame>& Slot(Further which);
    void OnCoreChanged(unsigned what);
    // modifiedChanged when the core's flag differs from the one last told.
    void NoteModified();

    CKVTApp& m_app;
    std::unique_ptr<CKVTDoc> m_pDoc;
    int m_nCoreListener = 0;
    bool m_bModifiedTold = false;
    QPointer<fw::ChildFrame> m_pCycleFrame;
    QPointer<fw::ChildFrame> m_pVelocityFrame;
    QPointer<fw::ChildFrame> m_pGraphFrame;
};
