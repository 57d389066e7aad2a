/*
 * Holds the state behind an analysis session and derives folders and file paths from identifiers
 * and settings. The order of calls matters: ReadSettings fills the copies that DeriveDataFolders
 * turns into folders, and LookUpPatientAndPhoto needs those folders as well as the identifiers
 * from ApplyCommandLine. When saving, ApplyPatientBar prepares the folders and AssignAnalysisId
 * supplies a missing identifier. Derived strings are not refreshed by themselves, so a change of
 * settings or identifiers calls for deriving them again.
 */
#include "app_state.h"

#include "common/identifiers.h"
#include "kvt/appcore/command_line.h"
#include "kvt/appcore/movie_types.h"
#include "kvt/appcore/strings.h"
#include "outside/tool.h"

#include <cstdlib>
#include <system_error>

#include <unistd.h>

std::string MoviePathFor(const std::string& photoRoot, const std::string& patientKey,
                         const std::string& photoId, int movieType) {
    // Both identifiers become path components, so they are checked before anything is joined;
    // callers must expect an empty path.
    if (!IsSafeIdentifier(patientKey) || !IsSafeIdentifier(photoId))
        return {};
    return LastDelimAdd(photoRoot) + patientKey + "/" + photoId + MovieExtensionForType(movieType);
}

CKvtAppState::CKvtAppState(CProfile profile) : m_profile(std::move(profile)) {}

bool CKvtAppState::ApplyCommandLine(std::string_view argument) {
    auto ids = ParseCommandLine(argument);
    if (!ids)
        return false;
    m_strPatientKey = ids->m_strPatientKey;
    m_strPhotoId = ids->m_strPhotoId;
    m_strAnalysisId = ids->m_strAnalysisId;
    return true;
}

void CKvtAppState::ReadSettings() {
    m_settings = ReadKvtSettings(m_profile);
    m_nSlotCount = static_cast<int16_t>(m_settings.SlotCount());
}

void CKvtAppState::SetProgramDir(const std::filesystem::path& programDir) {
    m_strProgramDir = LastDelimAdd(programDir.string());
    m_strTmpDir = m_strProgramDir + "tmp/";
    // An installed program's folder belongs to the system: each user's temporary data sets
    // go to that user's own cache folder, never to a folder other users can write.
    std::error_code ec;
    // A program folder that does not exist yet keeps "tmp/" inside it; only an existing one
    // without write permission moves the data to the cache.
    if (std::filesystem::is_directory(m_strProgramDir, ec) &&
        ::access(m_strProgramDir.c_str(), W_OK) != 0) {
        std::string cache;
        // Relative or empty values are passed over. With XDG_CACHE_HOME unset and HOME=/home/a the
        // result is /home/a/.cache/velvix/tmp/; if neither variable is usable, the path inside the
        // program folder stays.
        if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
            cache = xdg;
        else if (const char* home = std::getenv("HOME"); home && *home == '/')
            cache = std::string(home) + "/.cache";
        if (!cache.empty())
            m_strTmpDir = LastDelimAdd(cache) + "velvix/tmp/";
    }
    m_profile.WriteProfileString(kvtkey::kGlobal, kvtkey::kProgram, m_strProgramDir);
}

bool CKvtAppState::CreateTmpDir() const {
    std::error_code ec;
    std::filesystem::create_directories(m_strTmpDir, ec);
    return !ec && std::filesystem::is_directory(m_strTmpDir, ec);
}

void CKvtAppState::DeriveDataFolders() {
    m_strDbDir = LastDelimAdd(m_settings.m_strDatabase);
    // Without this test an empty database setting would give the relative path "Mova/", which
    // depends on the working directory.
    m_strMovaDir = m_strDbDir.empty() ? std::string() : m_strDbDir + "Mova/";
    m_strPhotoDir = LastDelimAdd(m_settings.m_strPhoto);
}

void CKvtAppState::TakePatient(const PatientRecord& rec) {
    m_patient.m_strRegNo = rec.m_strRegNo;
    m_patient.m_strPatientId = rec.m_strPatientId;
    m_patient.m_strName = rec.m_strName;
    m_patient.m_strKana = rec.m_strKana;
    m_patient.m_strBirthDate = rec.m_strBirthDate;
    m_patient.m_strComment = rec.m_strComment;
    // The record codes sex differently from PatientFields: "1" becomes 0, and any other text, an
    // empty one included, becomes 1.
    m_patient.m_nSex = rec.m_strSex == "1" ? 0 : 1;
}

// Uses m_strPhotoDir, m_strPatientKey and m_strPhotoId as they are now, so these must be set
// first; the record contributes just the movie type.
void CKvtAppState::TakePhoto(const PhotoRecord& rec) {
    m_strMovieExt = MovieExtensionForType(rec.m_nMovieType);
    m_strMoviePath = MoviePathFor(m_strPhotoDir, m_strPatientKey, m_strPhotoId, rec.m_nMovieType);
}

CKvtAppState::LookUpResult CKvtAppState::LookUpPatientAndPhoto() {
    LookUpResult result;
    CPatientDB patients(m_strDbDir);
    if (patients.Open(0) == kRlOk) {
        if (patients.GetPatientData(m_strPatientKey) == kRlOk) {
            TakePatient(patients.Record());
            result.patientFound = true;
        }
        patients.Close();
    }
    // Without a photo identifier the patient result stands alone and photoFound stays false.
    if (m_strPhotoId.empty())
        return result;
    CPhotoDB photos(m_strDbDir);
    if (photos.Open(0) == kRlOk) {
        if (photos.GetPhotoData(m_strPatientKey, m_strPhotoId) == kRlOk) {
            TakePhoto(photos.Record());
            result.photoFound = true;
        }
        photos.Close();
    }
    return result;
}

std::string CKvtAppState::PatientDataFolder() const {
    if (m_strMovaDir.empty() || !IsSafeIdentifier(m_strPatientKey))
        return {};
    return LastDelimAdd(m_strMovaDir) + m_strPatientKey + "/";
}

std::string CKvtAppState::ApplyPatientBar(const PatientFields& fields) {
    std::error_code ec;
    if (!m_strMovaDir.empty())
        std::filesystem::create_directories(m_strMovaDir, ec);
    // Tests for the directory itself, so a root that already existed counts as success just like a
    // new one.
    if (m_strMovaDir.empty() || !std::filesystem::is_directory(m_strMovaDir, ec))
        return LoadResourceString(kStrDataFolderFailed);
    m_patient = fields;
    if (const std::string folder = PatientDataFolder(); !folder.empty())
        std::filesystem::create_directories(folder, ec);
    return {};
}

// An identifier already present is kept and the session is not asked, so saving again stays with
// the same analysis. On failure the member remains empty and a later save can try again.
bool CKvtAppState::AssignAnalysisId(CMovaSaveSession& session) {
    if (!m_strAnalysisId.empty())
        return true;
    std::string id = session.NextId(m_strPatientKey);
    if (id.empty())
        return false;
    m_strAnalysisId = std::move(id);
    return true;
}
