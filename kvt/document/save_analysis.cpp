#include "save_analysis.h"

#include "common/identifiers.h"
#include "kvt/appcore/strings.h"
#include "kvt/document/kvt_doc.h"
#include "outside/recordlink_ops.h"

#include <filesystem>
#include <string>

namespace {

// The record's plane text: "0" frontal, "1" sagittal, "2" for every other plane.
std::string planeText(uint8_t direction) {
    return direction == 0 ? "0" : direction == 1 ? "1" : "2";
}

} // namespace

SaveAnalysisResult SaveAnalysis(CKVTDoc& doc, const SaveAnalysisInputs& inputs) {
    SaveAnalysisResult result;
    CKvtAppState& app = doc.App();

    CMovaSaveSession session(app.m_strDbDir);
    if (session.Status() != kRlOk) {
        result.status = SaveStatus::DatabaseUnavailable;
        result.message = LoadResourceString(kStrDatabaseUnavailable);
        return result;
    }
    const bool newId = app.m_strAnalysisId.empty();
    if (!app.AssignAnalysisId(session) || !IsSafeIdentifier(app.m_strAnalysisId)) {
        result.status = SaveStatus::NoIdentifier;
        result.message = LoadResourceString(kStrNoAnalysisId);
        return result;
    }
    // Until the transaction commits, a newly assigned identifier is not taken.
    auto giveBackId = [&] {
        if (newId)
            app.m_strAnalysisId.clear();
    };

    result.patientBarMessage = app.ApplyPatientBar(inputs.patientBar);

    std::string path = doc.GetPathName();
    if (path.empty()) {
        const std::string folder = app.PatientDataFolder();
        if (folder.empty()) {
            giveBackId();
            result.status = SaveStatus::NoDataFolder;
            result.message = LoadResourceString(kStrDataFolderFailed);
            return result;
        }
        path = folder + app.m_strAnalysisId + ".kvt";
    }
    result.path = path;

    if (doc.MovieName().empty())
        doc.SetMovieName(app.m_strPhotoId + doc.MovieExt());

    doc.PrepareStore();
    std::string error;
    if (!doc.WriteAnalysisFile(path, &error)) {
        giveBackId();
        result.status = SaveStatus::FileNotWritten;
        result.message = FormatResourceString(kStrFileNotSaved, {path, error});
        return result; // the session aborts the transaction
    }
    doc.SetPathName(path);
    doc.SetModifiedFlag(false);
    std::string comparisonError;
    result.comparisonWritten = doc.ExportComparisonFile({}, &comparisonError);
    if (!result.comparisonWritten && !comparisonError.empty()) {
        std::string kvc = doc.DefaultComparisonPath();
        if (kvc.empty()) // no data folder: name the file that was not written
            kvc = std::filesystem::path(path).stem().string() + ".kvc";
        result.message = FormatResourceString(kStrFileNotSaved, {kvc, comparisonError});
    }

    MovaRecord rec;
    rec.m_strPatientKey = app.m_strPatientKey;
    rec.m_strAnalysisId = app.m_strAnalysisId;
    rec.m_strType = planeText(doc.Direction());
    rec.m_strPhotoId = app.m_strPhotoId;
    rec.m_strDate = doc.Date();
    rec.m_strComment = doc.Comment();
    rec.m_strCycleCount = std::to_string(doc.CycleCount());
    if (session.Commit(rec) != kRlOk) {
        result.status = SaveStatus::RecordNotSaved;
        // A comparison file that was not written is still told.
        result.message = result.message.empty()
                             ? LoadResourceString(kStrRecordNotSaved)
                             : result.message + "\n\n" + LoadResourceString(kStrRecordNotSaved);
    }
    return result;
}
