/*
 * Finds the file of an analysis and tells its kind by content, not by extension.
 * LocateExistingAnalysis takes the patient's folder from the application state, lets
 * FindAnalysisFile pick one file there and hands it to ReadFileKind, which compares its leading
 * string with the known version strings. A file that is found but not recognised is still
 * returned, with FileKind::Unknown, so callers must test the kind as well as the optional.
 */
#include "analysis_lookup.h"

#include "common/archive.h"
#include "common/identifiers.h"
#include "kvt/appcore/app_state.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

std::optional<std::string> ReadLeadingString(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) // a FIFO would block the read
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> head(256);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // Cut to the bytes really read; otherwise the string of a truncated file could run on into the
    // zero filling and pass for complete instead of raising ArchiveError.
    head.resize(static_cast<size_t>(in.gcount()));
    try {
        ArchiveReader ar(std::move(head));
        return ar.readString();
    } catch (const ArchiveError&) {
        return std::nullopt;
    }
}

FileKind ReadFileKind(const std::filesystem::path& path) {
    const std::optional<std::string> magic = ReadLeadingString(path);
    if (!magic)
        return FileKind::Unknown;
    for (const char* v :
         {"KVT 0.0.0.4", "KVT 0.0.0.5", "KVT 0.0.0.6", "KVT 0.0.0.7", "KVT 0.0.0.8"})
        if (*magic == v)
            return FileKind::Analysis;
    if (*magic == "JHD 0.0.0.1")
        return FileKind::Horizontal;
    if (*magic == "QN3D 0.0.0.1")
        return FileKind::ThreeD;
    return FileKind::Unknown;
}

std::optional<std::filesystem::path> FindAnalysisFile(const std::filesystem::path& folder,
                                                      const std::string& analysisId) {
    if (!IsSafeIdentifier(analysisId))
        return std::nullopt;
    std::error_code ec;
    std::vector<std::filesystem::path> matches;
    // The error_code overloads keep a missing or unreadable folder from throwing; the loop then
    // simply finds no match.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const std::string name = it->path().filename().string();
        if (name.size() < 4)
            continue;
        std::string ext = name.substr(name.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext != ".kvt" && ext != ".qnd")
            continue;
        // The length test keeps the identifier from reaching into the extension: for "A12" and
        // "A12.KVT", 7 - 4 = 3 is just enough.
        if (name.compare(0, analysisId.size(), analysisId) == 0 &&
            name.size() - 4 >= analysisId.size())
            matches.push_back(it->path());
    }
    if (matches.empty())
        return std::nullopt;
    // Directory order is unspecified, so taking the smallest path makes the choice repeatable when
    // several names match.
    return *std::min_element(matches.begin(), matches.end());
}

std::optional<ExistingAnalysis> LocateExistingAnalysis(const CKvtAppState& app) {
    const std::string folder = app.PatientDataFolder();
    if (folder.empty())
        return std::nullopt;
    auto path = FindAnalysisFile(folder, app.m_strAnalysisId);
    if (!path)
        return std::nullopt;
    return ExistingAnalysis{*path, ReadFileKind(*path)};
}
