#pragma once
// The horizontal document of template 176 in the window layer: it owns the core CHorzDoc,
// synthesises it when it is created new (from the two analyses the selection dialog left in
// the application) or reads its JHD file, saves it (command 32799) and asks message 228
// before it closes. It opens its velocity window (command 32828) once and activates it
// afterwards; command 32786 brings its path window to the front. Every change the core
// document announces is passed on as documentChanged, which the windows follow.

#include "framework/document.h"
#include "kvt/horizontal/horz_doc.h"
#include "kvt/horizontal/views/horz_view.h"

#include <QPointer>

#include <functional>
#include <memory>

class CKVTApp;

namespace fw {
class ChildFrame;
}

class CHorzDocument : public fw::Document, public IHorizontalViews {
    Q_OBJECT
public:
    explicit CHorzDocument(CKVTApp& app);
    ~CHorzDocument() override;

    CHorzDoc& Doc() { return *m_pDoc; }
    CHorzDoc& Horz() override { return *m_pDoc; }
    const CHorzDoc& Doc() const { return *m_pDoc; }
    void ListenToChanges(QObject* receiver, std::function<void(unsigned)> changed) override;

    bool IsModified() const override;
    void SetModifiedFlag(bool modified = true) override;

    // Synthesises from the application's chosen analyses (a failure is told and leaves the
    // document empty); the date becomes the frontal analysis's. The chosen paths are emptied.
    bool OnNewDocument() override;
    // Reads a JHD file; a file that cannot be read is reported and not opened. In export
    // mode the comparison file is written and the document closes again.
    bool OnOpenDocument(const QString& path) override;
    // The save sequence: JHD file, comparison file and database record.
    bool DoFileSave() override;

    // The path window (the first frame), null when none.
    fw::ChildFrame* PathFrame() const;
    fw::ChildFrame* VelocityFrame() const { return m_pVelocityFrame; }
    fw::ChildFrame* ShowVelocityWindow();
    void ShowPathWindow();

signals:
    // The core document changed (DocChange bits of one operation).
    void documentChanged(unsigned what);

protected:
    QString SaveQuestion() const override;

private:
    // Tells modifiedChanged when the core document's flag differs from the one last told.
    void NoteModified();

    CKVTApp& m_app;
    std::unique_ptr<CHorzDoc> m_pDoc;
    int m_nListener = 0;
    bool m_bToldModified = false;
    QPointer<fw::ChildFrame> m_pVelocityFrame;
};
