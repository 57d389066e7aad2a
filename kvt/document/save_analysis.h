#pragma once
// Saving an analysis: the analysis file, its comparison data file and the analysis record
// of the database, in one database transaction. The windows supply the patient bar's
// values; the date and comment are the document's own (the analysis bar pushes its edits).

#include "kvt/appcore/app_state.h"
#include "outside/recordlink_records.h"

#include <functional>
#include <optional>
#include <string>

class CKVTDoc;

struct SaveAnalysisInputs {
    PatientFields patientBar;
};

enum class SaveStatus {
    Saved,               // file, comparison file (when there are cycles) and record
    DatabaseUnavailable, // the analysis table or its transaction could not be opened
    NoIdentifier,        // no new analysis identifier could be assigned
    NoDataFolder,        // the document has no path and the patient has no data folder
    FileNotWritten,      // the analysis file could not be written
    RecordNotSaved,      // the file was written, the database record was not
};

struct SaveAnalysisResult {
    SaveStatus status = SaveStatus::Saved;
    std::string path; // the analysis file
    bool comparisonWritten = false;
    std::string message;           // for the user; empty when everything was saved
    std::string patientBarMessage; // message 233 when the analysis root could not be made
    // True when the analysis file now holds the document.
    bool fileSaved() const {
        return status == SaveStatus::Saved || status == SaveStatus::RecordNotSaved;
    }
};

// What a document's save writes besides the steps every analysis record save shares.
struct DocumentSaveSteps {
    std::string documentPath;       // the document's path; "" for a document never saved
    bool folderWithPath = false;    // the patient's data folder is needed even with a path
    // Writes the file at `path` and what goes with it (the comparison file, which reports
    // into `result`); false with the reason in `error` when the file was not written.
    std::function<bool(const std::string& path, std::string* error, SaveAnalysisResult& result)>
        write;
    // The record's plane, photo, date, comment and cycle count, read after the file was
    // written; the patient and the identifier are the application's.
    std::function<MovaRecord()> record;
};

// Steps 1-3 and 7 below, the data folder, the path and the messages; `steps` writes the
// file. Shared by the analysis and the horizontal saves.
SaveAnalysisResult SaveDocumentWithRecord(CKvtAppState& app, const PatientFields& patientBar,
                                          const DocumentSaveSteps& steps);

// The save sequence:
// 1. open the analysis table and begin its transaction; on failure stop, nothing written;
// 2. assign the next analysis identifier when the application has none;
// 3. take the patient bar's values and make sure the patient's data folder exists;
// 4. path: the document's, else data folder + identifier + ".kvt";
// 5. an empty movie name becomes the photo identifier + the movie extension;
// 6. write the file (temporary file renamed over the old one), then the comparison file
//    when there is a cycle; set the document's path and clear its modified flag. A
//    comparison file that cannot be written leaves the analysis saved and puts message 901
//    with the ".kvc" path and the reason into `message`;
// 7. write the record (insert, else update) and end the transaction, or abort it.
// When the file cannot be written the transaction is aborted, the document stays modified
// and a newly assigned identifier is given back, so nothing points at a missing file.
SaveAnalysisResult SaveAnalysis(CKVTDoc& doc, const SaveAnalysisInputs& inputs);
