#include "save_horizontal.h"

#include "common/identifiers.h"
#include "kvt/appcore/strings.h"
#include "kvt/horizontal/horz_doc.h"
#include "kvt/horizontal/jhd_file.h"
#include "outside/recordlink_ops.h"

#include <filesystem>

SaveAnalysisResult SaveHorizontal(CHorzDoc& doc, const SaveHorizontalInputs& inputs) {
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
    auto giveBackId = [&] {
        if (newId)
            app.m_strAnalysisId.clear();
    };

    result.patientBarMessage = app.ApplyPatientBar(inputs.patientBar);
    const std::string folder = app.PatientDataFolder();
    if (folder.empty()) {
        giveBackId();
        result.status = SaveStatus::NoDataFolder;
        result.message = LoadResourceString(kStrDataFolderFailed);
        return result;
    }
    std::string path = doc.GetPathName();
    if (path.empty())
        path = folder + app.m_strAnalysisId + ".kvt";
    result.path = path;

    doc.PrepareStore();
    std::string error;
    if (!WriteJhdFile(doc.Data(), path, &error)) {
        giveBackId();
        result.status = SaveStatus::FileNotWritten;
        result.message = FormatResourceString(kStrFileNotSaved, {path, error});
        return result;
    }
    std::string comparisonError;
    const std::string title = std::filesystem::path(path).stem().string();
    result.comparisonWritten = doc.ExportMeanCycleFile(title, &comparisonError);
    if (!result.comparisonWritten && !comparisonError.empty())
        result.message = FormatResourceString(kStrFileNotSaved, {title + ".kvc", comparisonError});
    doc.SetPathName(path);
    doc.SetSaved();

    MovaRecord rec;
    rec.m_strPatientKey = app.m_strPatientKey;
    rec.m_strAnalysisId = app.m_strAnalysisId;
    rec.m_strType = "2";
    rec.m_strPhotoId = "0000000000";
    rec.m_strDate = doc.Data().date;
    rec.m_strComment = doc.Data().comment;
    rec.m_strCycleCount = std::to_string(doc.Data().cycleCount);
    if (session.Commit(rec) != kRlOk) {
        result.status = SaveStatus::RecordNotSaved;
        result.message = result.message.empty()
                             ? LoadResourceString(kStrRecordNotSaved)
                             : result.message + "\n\n" + LoadResourceString(kStrRecordNotSaved);
    }
    return result;
}
