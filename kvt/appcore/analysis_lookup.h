#pragma once
// Opening an existing analysis by identifier: finding its file in the patient's data
// folder and telling its kind from the first string stored in it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class CKvtAppState;

// The first archive string of a file (any of its forms); nothing when the file cannot be
// opened or ends inside that string. Reads at most the first 256 bytes.
std::optional<std::string> ReadLeadingString(const std::filesystem::path& path);

enum class FileKind : uint8_t {
    Analysis = 0,   // "KVT 0.0.0.4" … "KVT 0.0.0.8"
    Horizontal = 1, // "JHD 0.0.0.1"
    ThreeD = 2,     // "QN3D 0.0.0.1"
    Unknown = 255,  // anything else, or a file that cannot be read
};

// The kind of a file from its first string.
FileKind ReadFileKind(const std::filesystem::path& path);

// The first regular file (in name order) in `folder` whose name ends, in any case, in
// ".kvt" or ".qnd" and whose name without the extension begins with `analysisId`. Nothing
// when there is none, or when `analysisId` is not a valid identifier.
std::optional<std::filesystem::path> FindAnalysisFile(const std::filesystem::path& folder,
                                                      const std::string& analysisId);

struct ExistingAnalysis {
    std::filesystem::path path;
    FileKind kind = FileKind::Unknown;
};

// The file of the application's m_strAnalysisId in m_strMovaDir + m_strPatientKey + "/"
// and its kind; nothing when no file is found.
std::optional<ExistingAnalysis> LocateExistingAnalysis(const CKvtAppState& app);
