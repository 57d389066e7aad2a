/*
 * Saves an analysis file together with its database record. SaveDocumentWithRecord hands three
 * callbacks, prepare, write and record, to SaveFileWithRecord and turns the step at which that
 * stopped into a status and a message. SaveAnalysis supplies the parts particular to an analysis
 * document: writing its file and comparison data, and filling in the record. The callbacks share
 * the result, the error text and the new-identifier flag through references to locals, so they
 * must not be kept beyond the call.
 */
#include "save_analysis.h"

#include "common/identifiers.h"
#include "kvt/appcore/strings.h"
#include "kvt/document/kvt_doc.h"
#include "outside/record_save.h"

#include <filesystem>
#include <string>

namespace {

// The record's plane text: "0" frontal, "1" sagittal, "2" for every other plane.
std::string planeText(uint8_t direction) {
    return direction == 0 ? "0" : direction == 1 ? "1" : "2";
}

} // namespace

SaveAnalysisResult SaveDocumentWithRecord(CKvtAppState& app, const PatientFields& patientBar,
                                          const DocumentSaveSteps& steps) {
    SaveAnalysisResult result;
    bool newId = false;
    std::string error;
    RecordSaveSteps save;
    save.prepare = [&](CMovaSaveSession& session) {
        // Must be read before AssignAnalysisId fills the identifier; it decides at the end whether
        // the identifier may be given back.
        newId = app.m_strAnalysisId.empty();
        if (!app.AssignAnalysisId(session) || !IsSafeIdentifier(app.m_strAnalysisId)) {
            result.status = SaveStatus::NoIdentifier;
            result.message = LoadResourceString(kStrNoAnalysisId);
            return false;
        }
        result.patientBarMessage = app.ApplyPatientBar(patientBar);
        std::string folder;
        // A document that already has a path is saved there and needs no patient folder, unless
        // the caller asks for one.
        if (steps.documentPath.empty() || steps.folderWithPath) {
            folder = app.PatientDataFolder();
            if (folder.empty()) {
                result.status = SaveStatus::NoDataFolder;
                result.message = LoadResourceString(kStrDataFolderFailed);
                return false;
            }
        }
        result.path =
            steps.documentPath.empty() ? folder + app.m_strAnalysisId + ".kvt" : steps.documentPath;
        return true;
    };
    save.write = [&] { return steps.write(result.path, &error, result); };
    save.record = [&] {
        MovaRecord rec = steps.record();
        // The patient and identifier are set here for every kind of save, so steps.record() can
        // leave them empty.
        rec.m_strPatientKey = app.m_strPatientKey;
        rec.m_strAnalysisId = app.m_strAnalysisId;
        return rec;
    };
    switch (SaveFileWithRecord(app.m_strDbDir, save)) {
    case RecordSaveStep::Database:
        result.status = SaveStatus::DatabaseUnavailable;
        result.message = LoadResourceString(kStrDatabaseUnavailable);
        break;
    // The prepare callback has already set its own status and message.
    case RecordSaveStep::Prepare:
        break;
    case RecordSaveStep::File:
        result.status = SaveStatus::FileNotWritten;
        result.message = FormatResourceString(kStrFileNotSaved, {result.path, error});
        break;
    case RecordSaveStep::Record:
        result.status = SaveStatus::RecordNotSaved;
        // A comparison file that was not written is still told.
        result.message = result.message.empty()
                             ? LoadResourceString(kStrRecordNotSaved)
                             : result.message + "\n\n" + LoadResourceString(kStrRecordNotSaved);
        break;
    // The status keeps its default, Saved; the message may still tell of a comparison file that
    // was not written.
    case RecordSaveStep::Done:
        break;
    }
    // Until the transaction commits, a newly assigned identifier is not taken: a save that
    // wrote nothing gives it back, so nothing points at a missing file.
    if (newId &&
        (result.status == SaveStatus::NoDataFolder || result.status == SaveStatus::FileNotWritten))
        app.m_strAnalysisId.clear();
    return result;
}

SaveAnalysisResult SaveAnalysis(CKVTDoc& doc, const SaveAnalysisInputs& inputs) {
    CKvtAppState& app = doc.App();
    DocumentSaveSteps steps;
    steps.documentPath = doc.GetPathName();
    steps.write = [&](const std::string& path, std::string* error, SaveAnalysisResult& result) {
        if (doc.MovieName().empty())
            doc.SetMovieName(app.m_strPhotoId + doc.MovieExt());
        doc.PrepareStore();
        // Leaving here keeps the document's path and modified flag as they were, so it still
        // counts as unsaved.
        if (!doc.WriteAnalysisFile(path, error))
            return false;
        doc.SetPathName(path);
        doc.SetModifiedFlag(false);
        std::string comparisonError;
        result.comparisonWritten = doc.ExportComparisonFile({}, &comparisonError);
        // False with an empty error text is no failure, as with a document without cycles; only a
        // reason given in the text is reported.
        if (!result.comparisonWritten && !comparisonError.empty()) {
            std::string kvc = doc.DefaultComparisonPath();
            if (kvc.empty()) // no data folder: name the file that was not written
                kvc = std::filesystem::path(path).stem().string() + ".kvc";
            result.message = FormatResourceString(kStrFileNotSaved, {kvc, comparisonError});
        }
        // True even when the comparison file failed: the analysis file alone decides whether the
        // record is written.
        return true;
    };
    steps.record = [&] {
        // The two empty fields are the patient key and the analysis identifier, which
        // SaveDocumentWithRecord fills in.
        return MovaRecord{{},
                          {},
                          planeText(doc.Direction()),
                          app.m_strPhotoId,
                          doc.Date(),
                          doc.Comment(),
                          std::to_string(doc.CycleCount())};
    };
    return SaveDocumentWithRecord(app, inputs.patientBar, steps);
}
