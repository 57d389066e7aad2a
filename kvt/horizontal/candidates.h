#pragma once
// The candidates of the synthesis's selection dialog, without widgets: the patient's
// frontal and sagittal analyses, read from the data folder (horizontal synthesis) or from
// the database (3-D construction).

#include "kvt/appcore/app_state.h"

#include <string>
#include <vector>

struct SynthesisCandidate {
    std::string path;     // full path of the analysis file
    std::string date;     // "%Y%m%d"
    std::string dateText; // MakeDate
    std::string age;      // "%dy%dm" at the date
    std::string comment;
    std::string cycles; // the cycle count as text
};

struct SynthesisCandidates {
    std::vector<SynthesisCandidate> frontal;
    std::vector<SynthesisCandidate> sagittal;
};

// Every "*.kvt" file of `folder` (not folders) whose header the summary reader reads, with
// at least one cycle: plane 0 to the frontal list, 1 to the sagittal list; horizontal data
// files do not read as analyses and never appear. Each list sorted by its date text.
SynthesisCandidates CandidatesFromFolder(const std::string& folder, const std::string& birthDate);

// The patient's analysis records of the database in key order: type "0" frontal, "1"
// sagittal; the path is `folder` + identifier + ".kvt".
SynthesisCandidates CandidatesFromDatabase(const std::string& dbDir, const std::string& patientKey,
                                           const std::string& folder, const std::string& birthDate);

// "%dy%dm" of the age at `date` ("0y0m" when a date cannot be read).
std::string AgeText(const std::string& birthDate, const std::string& date);
