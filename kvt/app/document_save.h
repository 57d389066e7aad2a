#pragma once
// The save command of the program's documents (analysis and horizontal): the patient bar's
// values go into the document's save, its messages are told and the window follows the
// saved file.

#include "kvt/document/save_analysis.h"

#include <functional>

class CKVTApp;
namespace fw {
class Document;
}

// Runs `save` under the wait cursor with the patient bar's values (the application's
// patient when the main window has no bar) and tells its messages, the patient bar's first.
// When the file was saved, `doc` takes its path and `saved` runs. Returns whether the file
// was saved.
bool SaveDocumentFile(CKVTApp& app, fw::Document& doc,
                      const std::function<SaveAnalysisResult(const PatientFields&)>& save,
                      const std::function<void()>& saved);
