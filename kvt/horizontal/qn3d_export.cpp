/*
 * Gathers the current patient and two analyses into one data set in memory; writing the set is
 * left to the caller. The comparison files are ensured first, then both analyses are read and
 * copied, the frontal one into block 0 and the sagittal one into block 1.
 */
#include "kvt/horizontal/qn3d_export.h"

#include "kvt/appcore/app_state.h"
#include "kvt/document/source_analysis.h"

#include <filesystem>

namespace {

// The comparison data file of an analysis: its name with the extension replaced by ".kvc".
std::string ComparisonPathOf(const std::string& path) {
    return std::filesystem::path(path).replace_extension(".kvc").string();
}

Qn3dAnalysisBlock BlockOf(const SourceAnalysis& a) {
    Qn3dAnalysisBlock b;
    b.planeType = a.planeType;
    b.scale = a.scale;
    b.frameRate = a.frameRate;
    b.startFrame = a.startFrame;
    b.endFrame = a.endFrame;
    b.comment = a.comment;
    b.date = a.date;
    b.trackRecords = a.trackRecords;
    b.cycleFlags = a.cycleValid;
    return b;
}

} // namespace

Qn3dFile MakeQn3dData(CKvtAppState& app, const std::string& frontalPath,
                      const std::string& sagittalPath, uint8_t method,
                      const MovieMeasure& measure, const ComparisonProducers& producers) {
    // The results are not looked at: the comparison paths go into the set whether or not the files
    // could be made.
    EnsureComparisonFile(app, frontalPath, {}, producers);
    EnsureComparisonFile(app, sagittalPath, {}, producers);

    SourceAnalysis frontal, sagittal;
    // A failed read may have filled some fields, so the analysis is reset to give an empty block.
    if (!ReadSourceAnalysis(frontalPath, true, frontal, measure))
        frontal = SourceAnalysis{};
    if (!ReadSourceAnalysis(sagittalPath, true, sagittal, measure))
        sagittal = SourceAnalysis{};

    Qn3dFile f;
    f.date = frontal.date;
    // Only the comment falls back to the sagittal analysis; the date is the frontal one's even
    // when empty.
    f.comment = frontal.comment.empty() ? sagittal.comment : frontal.comment;
    const PatientFields& p = app.m_patient;
    f.regNo = p.m_strRegNo;
    f.patientName = p.m_strName;
    f.nameReading = p.m_strKana;
    f.patientId = p.m_strPatientId;
    f.birthDate = p.m_strBirthDate;
    f.sex = p.m_nSex;
    f.method = method;
    f.frontalComparisonPath = ComparisonPathOf(frontalPath);
    f.sagittalComparisonPath = ComparisonPathOf(sagittalPath);
    f.blocks[0] = BlockOf(frontal);
    f.blocks[1] = BlockOf(sagittal);
    return f;
}

// The name is appended directly, so tmpDir must end with a separator. Two calls within the same
// second give the same path.
std::string Qn3dTempPath(const std::string& tmpDir, std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char name[32];
    std::strftime(name, sizeof name, "%Y%m%d%H%M%S.qnd", &local);
    return tmpDir + name;
}
