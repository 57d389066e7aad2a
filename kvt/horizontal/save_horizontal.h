#pragma once
// Saving a horizontal document: the JHD file, its comparison data file ("KVDC") and the
// analysis record (plane "2", no movie) in one database transaction, the way an analysis
// is saved (kvt/document/save_analysis.h).

#include "kvt/appcore/app_state.h"
#include "kvt/document/save_analysis.h"

#include <string>

class CHorzDoc;

// The date and the comment are the document's own: the path window's bar puts its edits
// into the document as they are made.
struct SaveHorizontalInputs {
    PatientFields patientBar;
};

// 1. open the analysis table and begin its transaction (else nothing is saved);
// 2. assign the next analysis identifier when the application has none;
// 3. take the patient bar's values and make sure the patient's data folder exists;
// 4. without a patient data folder nothing is saved;
// 5. path: the document's, else data folder + identifier + ".kvt";
// 6. write the JHD file (an empty date becomes today's; temporary file renamed over the old
//    one); 7. the comparison file (data folder + the path's title + ".kvc"; a failure is
//    told in `message` and the save goes on); 8. set the path, then SetSaved (not new, not
//    modified);
// 9. write the record: type "2", photo "0000000000", date, comment, N; insert, else update,
//    else abort. A file that cannot be written aborts the transaction and gives a newly
//    assigned identifier back.
SaveAnalysisResult SaveHorizontal(CHorzDoc& doc, const SaveHorizontalInputs& inputs);
