#pragma once
// The host suite's command line and the identifiers it carries. Identifiers become parts of
// file paths (the patient's data folder, analysis and movie file names), so only letters,
// digits, '-' and '_' are accepted: no separators, no "..", no control characters.

#include <optional>
#include <string>
#include <string_view>

struct CommandLineIds {
    std::string m_strPatientKey; // characters 1-10
    std::string m_strPhotoId;    // characters 11-20, "" when absent
    std::string m_strAnalysisId; // characters 21-30, "" when absent
};

// The one argument of the analysis program: 10 characters (patient), 20 (patient, photo)
// or 30 (patient, photo, analysis). Any other length, or a part that is not a valid
// identifier (IsSafeIdentifier), gives nothing (start-up then fails).
std::optional<CommandLineIds> ParseCommandLine(std::string_view argument);
