/*
 * Builds the frontal and sagittal candidate lists, either from the .kvt files of a folder or from
 * a patient's database records. Both ways fill the same structure and split by plane. The folder
 * way reads each file and sorts by date text; the database way keeps the order of the records and
 * does not test the cycle count.
 */
#include "candidates.h"

#include "kvt/document/kvt_readers.h"
#include "outside/recordlink_ops.h"
#include "outside/tool.h"

#include <algorithm>
#include <filesystem>

std::string AgeText(const std::string& birthDate, const std::string& date) {
    int years = 0, months = 0;
    CaclAge(birthDate, date, &years, &months);
    return std::to_string(years) + "y" + std::to_string(months) + "m";
}

SynthesisCandidates CandidatesFromFolder(const std::string& folder, const std::string& birthDate) {
    namespace fs = std::filesystem;
    SynthesisCandidates out;
    std::error_code ec;
    std::vector<fs::path> files;
    // Errors land in ec instead of being thrown, so a folder that cannot be opened gives empty
    // lists.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".kvt")
            continue;
        files.push_back(it->path());
    }
    // Directory order is unspecified. Sorting by path first lets the stable sort below leave files
    // with equal date texts in path order.
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        SourceAnalysis a;
        if (!ReadSourceAnalysis(p.string(), false, a) || a.cycleCount == 0)
            continue;
        if (a.planeType > 1)
            continue;
        SynthesisCandidate c{p.string(),       a.date,
                             MakeDate(a.date), AgeText(birthDate, a.date),
                             a.comment,        std::to_string(a.cycleCount)};
        (a.planeType == 0 ? out.frontal : out.sagittal).push_back(std::move(c));
    }
    for (auto* list : {&out.frontal, &out.sagittal})
        std::stable_sort(list->begin(), list->end(),
                         [](const SynthesisCandidate& a, const SynthesisCandidate& b) {
                             return a.dateText < b.dateText;
                         });
    return out;
}

SynthesisCandidates CandidatesFromDatabase(const std::string& dbDir, const std::string& patientKey,
                                           const std::string& folder,
                                           const std::string& birthDate) {
    SynthesisCandidates out;
    std::vector<MovaRecord> records;
    if (ListPatientAnalyses(dbDir, patientKey, records) != kRlOk)
        return out;
    for (const MovaRecord& r : records) {
        if (r.m_strType != "0" && r.m_strType != "1")
            continue;
        // The path is joined without a separator, so `folder` must already end with one.
        SynthesisCandidate c{
            folder + r.m_strAnalysisId + ".kvt", r.m_strDate,    MakeDate(r.m_strDate),
            AgeText(birthDate, r.m_strDate),     r.m_strComment, r.m_strCycleCount};
        (r.m_strType == "0" ? out.frontal : out.sagittal).push_back(std::move(c));
    }
    return out;
}
