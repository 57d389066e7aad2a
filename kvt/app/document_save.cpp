/*
 * Runs the save shared by both kinds of document, leaving the writing to the `save` callback.
 * Messages do not decide the outcome: they may accompany a written file, and the result rests on
 * fileSaved alone.
 */
#include "kvt/app/document_save.h"

#include "framework/ask.h"
#include "framework/document.h"
#include "framework/wait_cursor.h"
#include "kvt/app/kvt_app.h"
#include "kvt/app/main_frame.h"
#include "kvt/app/patient_bar.h"
#include "kvt/appcore/qt_strings.h"

#include <QFileInfo>
#include <QStatusBar>

bool SaveDocumentFile(CKVTApp& app, fw::Document& doc,
                      const std::function<SaveAnalysisResult(const PatientFields&)>& save,
                      const std::function<void()>& saved) {
    fw::WaitCursor wait;
    CMainFrame* main = app.MainFrame();
    const SaveAnalysisResult result =
        save(main && main->PatientBar() ? main->PatientBar()->Fields() : app.State().m_patient);
    if (!result.patientBarMessage.empty())
        fw::Ask(Q(result.patientBarMessage), fw::kOk | fw::kIconWarning);
    if (!result.message.empty())
        fw::Ask(Q(result.message), fw::kOk | fw::kIconWarning);
    if (result.fileSaved()) {
        // The path comes before `saved`, whose callbacks refresh titles. The identifier below
        // drops only the last extension: "a.b.jhd" gives "a.b".
        doc.SetPathName(Q(result.path));
        saved();
        // The identifier the analysis is opened by again (its file's name).
        if (main)
            main->statusBar()->showMessage(
                QStringLiteral("保存しました（解析ID: %1）")
                    .arg(QFileInfo(Q(result.path)).completeBaseName()));
    }
    return result.fileSaved();
}
