#pragma once
// The suite's usual sequences over the Recordlink tables: the next analysis identifier,
// a patient's analyses, saving a record, and the movie of an analysis file.
// Every function returning int returns 0 (kRlOk) on success and leaves its out-parameters
// unchanged otherwise.

#include "outside/recordlink.h"

#include <string>
#include <vector>

// Identifier for a patient's next analysis ("%010ld"): "0000000001" for the first, else the
// patient's highest identifier + 1. `table` must be open (inside the save transaction, so
// no other program takes the same number); its current record moves. Returns "" when the
// table cannot be read or the number would need more than ten digits.
std::string NextAnalysisId(CMovaDB& table, const std::string& patientKey);

// The patient's analysis records in key order (identifiers "0000000000" and up).
int ListPatientAnalyses(CMovaDB& table, const std::string& patientKey,
                        std::vector<MovaRecord>& out);
// The same, opening and closing the analysis table in `dbDir`.
int ListPatientAnalyses(const std::string& dbDir, const std::string& patientKey,
                        std::vector<MovaRecord>& out);

// One save of an analysis record in a transaction. The constructor opens the analysis
// table and begins the transaction (Status() tells whether both worked; when not, nothing
// may be saved). Commit inserts the record, or updates the stored one when the insert
// fails; it ends the transaction, or aborts it when both fail, and closes the table.
// A session destroyed without Commit aborts the transaction and saves nothing.
class CMovaSaveSession {
public:
    explicit CMovaSaveSession(const std::string& dbDir);
    ~CMovaSaveSession();
    CMovaSaveSession(const CMovaSaveSession&) = delete;
    CMovaSaveSession& operator=(const CMovaSaveSession&) = delete;

    int Status() const { return m_nStatus; }
    // NextAnalysisId inside this transaction; "" when the session failed.
    std::string NextId(const std::string& patientKey);
    // Writes `rec` and finishes the session; non-zero when nothing was saved.
    int Commit(const MovaRecord& rec);

private:
    CMovaDB m_table;
    int m_nStatus;
};

// Open, begin, insert (else update), end (else abort), close: the whole save sequence.
// The administration tool saves patients and photos with the same sequence.
int SaveMovaRecord(const std::string& dbDir, const MovaRecord& rec);
int SavePatientRecord(const std::string& dbDir, const PatientRecord& rec);
int SavePhotoRecord(const std::string& dbDir, const PhotoRecord& rec);

// The photo record of the movie an analysis file was made from. The file's name ends in
// the ten-character analysis identifier and a four-character extension
// ("0000000042.kvt"); the analysis record (patientKey, identifier) names the photo.
// kRlNotFound when the name is shorter than 14 characters or a record is missing.
int FindAnalysisPhoto(const std::string& dbDir, const std::string& patientKey,
                      const std::string& analysisPath, PhotoRecord& photo);
