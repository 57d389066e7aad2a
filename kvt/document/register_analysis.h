#pragma once
// Registering an analysis made without the analysis program's window (a batch run, a file
// made elsewhere) as one of a patient's analyses, and removing one again. Registration is
// the analysis program's own save: a new analysis identifier drawn inside the database
// transaction, the file in the patient's data folder, its comparison data and its record.

#include "outside/recordlink_records.h"

#include <optional>
#include <string>

class CKVTDoc;
class CKvtAppState;

struct RegisterRequest {
    std::string patientKey;
    // The movie's photo identifier; empty for an analysis without a registered movie
    // (recorded as "0000000000").
    std::string photoId;
    // The shooting date YYYYMMDD; empty: the photo record's date (never the movie file's
    // time), else the document's own.
    std::string date;
    std::optional<std::string> comment;
};

struct RegisterResult {
    std::string error; // empty when registered
    std::string analysisId;
    std::string path; // the analysis file written
    std::string warning; // e.g. comparison data that could not be written
    bool ok() const { return error.empty(); }
};

// Checks the request (identifiers, date, comment as UTF-8) and finds the patient and the
// photo in the database of `app` (both must be registered). Returns "" when it may be
// registered, else why not; `photo`, when given, receives the photo record (untouched
// without a photo identifier). Nothing is written.
std::string CheckRegistration(const CKvtAppState& app, const RegisterRequest& request,
                              PhotoRecord* photo = nullptr);

// CheckRegistration, then takes the date and comment into the document and saves it as the
// patient's next analysis. On failure nothing is written and no identifier is taken.
RegisterResult RegisterAnalysis(CKVTDoc& doc, const RegisterRequest& request);

// Removes the analysis `analysisId` of `patientKey`: its record and, inside the same
// transaction, its files in the patient's data folder (the analysis file of its type and
// the comparison data beside it). Returns "" on success, else why nothing was removed.
std::string RemoveAnalysis(CKvtAppState& app, const std::string& patientKey,
                           const std::string& analysisId);
