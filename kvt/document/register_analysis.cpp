/*
 * Registers a document as a new analysis of a patient, and removes a registered one. Registration
 * first checks the request against the database, then puts the patient, photo and an empty
 * analysis identifier into the application state, because SaveAnalysis takes them from there, and
 * finally runs that save. Removal renames the files aside within an open transaction, deletes the
 * record, and erases the renamed files only once the transaction has ended well; until then a
 * failure renames them back.
 */
#include "register_analysis.h"

#include "common/identifiers.h"
#include "common/text_checks.h"
#include "kvt/appcore/app_state.h"
#include "kvt/document/kvt_doc.h"
#include "kvt/document/save_analysis.h"
#include "outside/recordlink.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// The photo identifier of an analysis without a registered movie.
constexpr const char* kNoPhoto = "0000000000";

std::string quoted(const std::string& text) {
    return "\"" + EscapedForMessage(text) + "\"";
}

} // namespace

// The form of the request is checked before any table is opened, and the first failure found is
// the one returned.
std::string CheckRegistration(const CKvtAppState& app, const RegisterRequest& request,
                              PhotoRecord* photo) {
    if (!IsSafeIdentifier(request.patientKey) || request.patientKey.size() != 10)
        return "patient key " + quoted(request.patientKey) + " is not 10 letters, digits, - or _";
    // The ten zeros pass the same form check as a real identifier, but the lookup further down
    // tests request.photoId, so the placeholder is not searched for in the photo table.
    const std::string photoId = request.photoId.empty() ? kNoPhoto : request.photoId;
    if (!IsSafeIdentifier(photoId) || photoId.size() != 10)
        return "photo identifier " + quoted(photoId) + " is not 10 letters, digits, - or _";
    if (!request.date.empty() && !IsCalendarDate(request.date))
        return "date " + quoted(request.date) +
               " is not a date: use YYYYMMDD (for example 20240131)";
    if (request.comment && !IsValidUtf8(*request.comment))
        return "the comment is not valid UTF-8 text";
    if (app.m_strDbDir.empty() || app.m_strMovaDir.empty())
        return "no suite root is set up (velvix-admin init ROOT)";
    {
        CPatientDB patients(app.m_strDbDir);
        if (patients.Open(0) != kRlOk || patients.GetPatientData(request.patientKey) != kRlOk)
            return "patient " + request.patientKey + " is not registered";
    }
    if (!request.photoId.empty()) {
        CPhotoDB photos(app.m_strDbDir);
        if (photos.Open(0) != kRlOk || photos.GetPhotoData(request.patientKey, photoId) != kRlOk)
            return "photo " + photoId + " of patient " + request.patientKey + " is not registered";
        if (photo)
            *photo = photos.Record();
    }
    return {};
}

RegisterResult RegisterAnalysis(CKVTDoc& doc, const RegisterRequest& request) {
    RegisterResult result;
    CKvtAppState& app = doc.App();
    PhotoRecord photo;
    result.error = CheckRegistration(app, request, &photo);
    if (!result.error.empty())
        return result;

    app.m_strPatientKey = request.patientKey;
    app.m_strPhotoId = request.photoId.empty() ? kNoPhoto : request.photoId;
    // An empty identifier is what makes the save assign a new one; a leftover value would make it
    // save under an existing analysis.
    app.m_strAnalysisId.clear();
    {
        // The record's patient fields are saved with the analysis, as the patient bar's are.
        CPatientDB patients(app.m_strDbDir);
        if (patients.Open(0) == kRlOk && patients.GetPatientData(request.patientKey) == kRlOk)
            app.TakePatient(patients.Record());
    }
    // The shooting date is the movie's record's, not the time of some copy of its file.
    const std::string date = !request.date.empty() ? request.date : photo.m_strDate;
    if (!date.empty())
        doc.SetShootingDate(date);
    // An absent comment keeps the document's, while a present but empty one replaces it.
    if (request.comment)
        doc.SetComment(*request.comment);
    // A new analysis of the patient: written into the patient's folder, never over the
    // file it was read from.
    doc.SetPathName("");
    const SaveAnalysisResult saved = SaveAnalysis(doc, {app.m_patient});
    // fileSaved() is also true for RecordNotSaved, so that status needs its own test. A comparison
    // file that could not be written does not fail the registration: its message becomes the
    // warning.
    if (!saved.fileSaved() || saved.status == SaveStatus::RecordNotSaved) {
        result.error = saved.message.empty() ? "the analysis could not be saved" : saved.message;
        if (saved.status == SaveStatus::RecordNotSaved) {
            // The file without its record would be an analysis no list shows.
            std::error_code ec;
            std::filesystem::remove(saved.path, ec);
            std::filesystem::remove(std::filesystem::path(saved.path).replace_extension(".kvc"), ec);
        }
        return result;
    }
    result.analysisId = app.m_strAnalysisId;
    result.path = saved.path;
    result.warning = saved.message;
    return result;
}

std::string RemoveAnalysis(CKvtAppState& app, const std::string& patientKey,
                           const std::string& analysisId) {
    // Both values become parts of file paths below, so they are checked before anything else uses
    // them.
    if (!IsSafeIdentifier(patientKey) || !IsSafeIdentifier(analysisId))
        return "the patient key and the analysis identifier may hold only letters, digits, - "
               "and _";
    if (app.m_strDbDir.empty() || app.m_strMovaDir.empty())
        return "no suite root is set up (velvix-admin init ROOT)";
    CMovaDB table(app.m_strDbDir);
    if (table.Open(0) != kRlOk || table.BeginTran() != kRlOk)
        return "the analysis table cannot be opened in " + app.m_strDbDir;
    if (table.GetMovaData(patientKey, analysisId) != kRlOk)
        return "analysis " + analysisId + " of patient " + patientKey + " is not registered";

    // The files step aside first, so that a failure puts everything back as it was.
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(app.m_strMovaDir) / patientKey;
    std::vector<std::pair<fs::path, fs::path>> moved;
    // Captures the list by reference, so it undoes just the renames made up to the moment it is
    // called. Its own errors are ignored.
    auto restore = [&moved] {
        for (const auto& [from, to] : moved) {
            std::error_code ec;
            fs::rename(to, from, ec);
        }
    };
    for (const char* ext : {".kvt", ".jhd", ".qnd", ".kvc"}) {
        const fs::path file = folder / (analysisId + ext);
        std::error_code ec;
        // symlink_status looks at the name itself, so a link whose target is gone still counts as
        // present and is moved too. Missing files are normal, since an analysis does not have all
        // four kinds.
        if (!fs::exists(fs::symlink_status(file, ec)))
            continue;
        // Staying in the same folder keeps this a plain rename within one file system. For
        // "0000000012.kvt" the name is ".0000000012.kvt.removing", which CheckPatientAnalyses does
        // not take for an analysis file.
        const fs::path aside = folder / ("." + analysisId + ext + ".removing");
        fs::rename(file, aside, ec);
        if (ec) {
            restore();
            return "cannot remove " + file.string() + ": " + ec.message();
        }
        moved.emplace_back(file, aside);
    }
    // Last point at which the files can still come back; both the deletion and the end of the
    // transaction must succeed before they are given up.
    if (table.Delete() != kRlOk || table.EndTran() != kRlOk) {
        restore();
        return "the record of analysis " + analysisId + " cannot be removed";
    }
    table.Close();
    // The record is gone by now, so a file that cannot be erased is left under its aside name and
    // the removal still counts as done.
    for (const auto& [from, aside] : moved) {
        std::error_code ec;
        fs::remove(aside, ec);
    }
    return {};
}
