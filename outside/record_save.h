#pragma once
// A data file saved together with its analysis record in one transaction of the analysis
// table. The transaction is begun before anything is written, the file is written inside
// it and the record ends it: a file that cannot be written leaves no record, and the
// caller learns when the written file's record could not be saved.

#include "outside/recordlink_ops.h"

#include <functional>
#include <string>

// Where a save stopped.
enum class RecordSaveStep {
    Done,     // file and record saved
    Database, // the analysis table or its transaction could not be opened; nothing written
    Prepare,  // `prepare` declined; nothing written
    File,     // `write` failed; the transaction was aborted
    Record,   // the file was written, its record was not saved
};

struct RecordSaveSteps {
    // Inside the transaction, before anything is written: settles the identifier (drawn
    // from the session, so that no other save takes it) and the path. False stops the save.
    std::function<bool(CMovaSaveSession&)> prepare;
    // Writes the file and whatever goes with it; false aborts the transaction.
    std::function<bool()> write;
    // The record of the written file.
    std::function<MovaRecord()> record;
};

// Open the transaction, prepare, write, commit the record: the first step that fails ends
// the save and is returned.
RecordSaveStep SaveFileWithRecord(const std::string& dbDir, const RecordSaveSteps& steps);
