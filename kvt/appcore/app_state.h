#pragma once
// The analysis program's application state without windows: identifiers from the command
// line, the patient fields, the data folders, the chosen plane, the settings copies and
// the export flag. The application object of the GUI owns one; documents read it.

#include "kvt/appcore/settings.h"
#include "outside/profile.h"
#include "outside/recordlink_ops.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The patient fields shown by the patient bar.
struct PatientFields {
    std::string m_strRegNo;     // 登録No
    std::string m_strPatientId; // 患者ＩＤ
    std::string m_strName;
    std::string m_strKana;      // フリガナ
    std::string m_strBirthDate; // "%Y%m%d"
    std::string m_strComment;
    int m_nSex = 0; // 0 male, 1 female
    bool operator==(const PatientFields&) const = default;
};

// Path of a photo's movie: `photoRoot` (a "/" added when missing), the patient key, "/",
// the photo identifier and the extension of `movieType`. "" when an identifier is not
// valid (IsSafeIdentifier).
std::string MoviePathFor(const std::string& photoRoot, const std::string& patientKey,
                         const std::string& photoId, int movieType);

class CKvtAppState {
public:
    // `profile` is the settings file; the settings are read with ReadSettings().
    explicit CKvtAppState(CProfile profile);

    // Takes the identifiers of the one command-line argument; false (nothing changed) when
    // it does not parse.
    bool ApplyCommandLine(std::string_view argument);
    // Reads the whole settings table into m_settings and derives m_nSlotCount; used at
    // start-up and again after the settings window reports a change.
    void ReadSettings();
    // m_strProgramDir and m_strTmpDir ("tmp/" inside it, or, when the program folder is
    // not writable (an installed program), $XDG_CACHE_HOME/velvix/tmp/ or
    // ~/.cache/velvix/tmp/); writes setting Program.
    void SetProgramDir(const std::filesystem::path& programDir);
    // Creates m_strTmpDir with its missing parents; false when it cannot.
    bool CreateTmpDir() const;
    // m_strDbDir, m_strMovaDir and m_strPhotoDir from the DB_DIR settings. Without a
    // database folder m_strMovaDir stays empty (nothing is written beside the program).
    void DeriveDataFolders();

    // Copies a patient record into the patient fields.
    void TakePatient(const PatientRecord& rec);
    // Derives m_strMovieExt and m_strMoviePath from a photo record.
    void TakePhoto(const PhotoRecord& rec);
    struct LookUpResult {
        bool patientFound = false;
        bool photoFound = false;
    };
    // Looks the patient (m_strPatientKey) and the photo (m_strPhotoId) up in the database
    // of m_strDbDir and takes what is found; what is not found stays as it was.
    LookUpResult LookUpPatientAndPhoto();

    // The current patient's data folder: m_strMovaDir + m_strPatientKey + "/"; "" when there
    // is no analysis root or the patient key is not a valid identifier.
    std::string PatientDataFolder() const;
    // The patient bar's values into the application (the first step of a save): creates
    // m_strMovaDir; when that fails returns message 233 and changes nothing; otherwise
    // takes `fields`, creates the patient's data folder and returns "".
    std::string ApplyPatientBar(const PatientFields& fields);
    // When there is no analysis identifier yet, assigns the next one inside the save
    // transaction of `session`. False when none could be assigned.
    bool AssignAnalysisId(CMovaSaveSession& session);

    CProfile m_profile;

    std::string m_strPatientKey;
    std::string m_strPhotoId;
    std::string m_strAnalysisId;
    PatientFields m_patient;

    std::string m_strProgramDir; // ends in "/"
    std::string m_strTmpDir;
    std::string m_strDbDir;     // setting DATABASE, ends in "/" unless empty
    std::string m_strMovaDir;   // m_strDbDir + "Mova/": root of the analysis data folders
    std::string m_strPhotoDir;  // setting PHOTO, ends in "/" unless empty
    std::string m_strMoviePath; // movie of the current photo
    std::string m_strMovieExt;

    uint8_t m_nDirection = 0; // plane chosen for a new analysis
    int32_t m_nCombineChoice = 0;
    int m_bQuickTime = 0;

    CKvtSettings m_settings;
    int16_t m_nSlotCount = 2;

    // Set while an analysis is opened only to write its comparison data file.
    bool exportMode = false;
    // Comparison file a horizontal document writes in export mode.
    std::string m_strExportPath;
};
