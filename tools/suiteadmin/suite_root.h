#pragma once
// The suite root: its folders, the settings that name them, and the registration of
// patients and movies in the database. Every function returns an empty string on success
// and otherwise the message to show; nothing is left half-written on failure.

#include "outside/recordlink_records.h"

#include <filesystem>
#include <string>
#include <vector>

namespace suiteadmin {

// Folders of a suite root and the settings keys of section DB_DIR that name them.
struct RootFolder {
    const char* folder;
    const char* key;
};
const std::vector<RootFolder>& RootFolders();

// Creates `root` and its folders (DATABASE with Mova, PHOTO and the backup sources),
// writes their paths into the profile and the suite settings file, and creates the
// database. Existing data is kept.
std::string InitRoot(const std::filesystem::path& root);

// The database and photo folders named by the profile; a message when not set up.
std::string DatabaseDir(std::string& dir);
std::string PhotoDir(std::string& dir);

// Patient keys and photo identifiers of SetPatient, FindPatient and AddMovie are exactly
// 10 letters, digits, '-' or '_': the analysis program's command line carries them as
// 10-character parts, and a photo record holds 10 characters.

// Reads the stored patient `key` into `patient` and sets `found`; when there is none,
// `found` is false and `patient` is unchanged.
std::string FindPatient(const std::string& key, PatientRecord& patient, bool& found);

// Adds a patient record, or replaces the stored one with every field of `patient`. Text
// fields must be valid UTF-8 without control characters (the comment may hold line
// breaks and tabs); the birth date is empty or a calendar date YYYYMMDD.
std::string SetPatient(const PatientRecord& patient);

struct MovieRequest {
    std::string patientKey;
    std::filesystem::path source;
    std::string photoId;    // empty: the patient's next free identifier
    std::string date;       // empty: the file's modification date
    bool ifMissing = false; // an existing photo with this identifier is kept as it is
    bool replace = false;   // an existing photo with this identifier is replaced
};
// Copies the movie to PHOTO/<patient>/<photo id><extension> and records it, holding the
// database folder's lock file from drawing the identifier until both are stored, so
// concurrent registrations never share one. A photo identifier already registered is
// refused unless `replace` (or `ifMissing`) is set; a replaced movie changes only once the
// new record is saved, and on failure it stays as it was. The file must start like a movie
// of its extension; dates are YYYYMMDD; names must be valid UTF-8 without control characters.
std::string AddMovie(const MovieRequest& request, std::filesystem::path& stored);

// The records in key order. A failed read gives a message, never a shorter list; list
// keys may be 1 to 20 letters, digits, '-' or '_'.
std::string ListPatients(std::vector<PatientRecord>& out);
std::string ListPhotos(const std::string& patientKey, std::vector<PhotoRecord>& out);
std::string ListAnalyses(const std::string& patientKey, std::vector<MovaRecord>& out);

} // namespace suiteadmin
