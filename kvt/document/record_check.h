#pragma once
// A patient's analysis records against the files of the patient's data folder. A save
// killed between writing its file and committing its record, a file lost, or one copied in
// by hand leaves them disagreeing; the program reports what it finds when it starts, so a
// clinician learns of it before relying on the list of analyses.

#include <string>
#include <vector>

enum class RecordMismatchKind {
    FileWithoutRecord, // an analysis file that no record names
    RecordWithoutFile, // a record whose file is missing
    FileUnreadable,    // a record whose file cannot be read
    RecordDiffers,     // the record's type, date or comment is not the file's
    StaleComparison,   // comparison data older than its analysis (removed)
};

struct RecordMismatch {
    RecordMismatchKind kind = RecordMismatchKind::FileWithoutRecord;
    std::string analysisId;
    std::string path; // the file concerned
    bool operator==(const RecordMismatch&) const = default;
};

// Compares the analysis records of `patientKey` in the database of `dbDir` with the files
// of `dataFolder` (the patient's folder, ending in "/"): analysis files "NNNNNNNNNN.kvt"
// (types 0, 1 and 2) and 3-D data files "NNNNNNNNNN.qnd" (type 3). Comparison data older
// than its analysis is removed, since it describes another analysis (it is made anew when
// needed), and reported. False when the database cannot be read: nothing is compared.
bool CheckPatientAnalyses(const std::string& dbDir, const std::string& patientKey,
                          const std::string& dataFolder, std::vector<RecordMismatch>& out);

// The report for the user: a line per mismatch, at most `maxLines` of them.
std::string DescribeRecordMismatches(const std::vector<RecordMismatch>& found,
                                     std::size_t maxLines = 12);

// The message shown at start-up: what the check found and what it may mean.
std::string RecordCheckReport(const std::vector<RecordMismatch>& found);
