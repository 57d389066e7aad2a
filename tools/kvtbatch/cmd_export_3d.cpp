// kvtbatch export-3d FRONTAL.kvt SAGITTAL.kvt [--method valid|mean] --out FILE.qnd: the 3-D
// data set of a frontal and a sagittal analysis, as the analysis program hands it to the
// 3-D viewer. Missing comparison data files are made beside the analyses; the patient
// header comes from the database when the analyses lie in a registered patient's data
// folder (else it is empty); frame rates come from the movies the database records.
// Prints a JSON summary; a failure leaves no file and exits with 1.

#include "command_registry.h"

#include "common/qn3d_file.h"
#include "kvt/appcore/app_state.h"
#include "kvt/document/kvt_readers.h"
#include "kvt/horizontal/qn3d_export.h"
#include "kvt/video/movie_library.h"
#include "kvt/video/xmovie.h"
#include "outside/qntools.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

struct Export3dOptions {
    std::string frontal;
    std::string sagittal;
    std::string method = "mean";
    std::string out;
};

int RunExport3d(const Export3dOptions& o) {
    const std::string frontal = fs::absolute(o.frontal).string();
    const std::string sagittal = fs::absolute(o.sagittal).string();
    const fs::path out = fs::absolute(o.out);
    for (const std::string& input : {frontal, sagittal})
        if (fs::exists(out) && fs::equivalent(out, input)) {
            std::cerr << "kvtbatch export-3d: the output " << o.out << " is an input\n";
            return 1;
        }
    CKvtAppState app{CProfile(CQNTools::GetProfilePath())};
    app.ReadSettings();
    app.DeriveDataFolders();
    app.m_bQuickTime = InitializeMovieLibrary();
    app.m_strPatientKey = fs::path(frontal).parent_path().filename().string();
    app.LookUpPatientAndPhoto();
    const MovieMeasure measure = DatabaseMovieMeasure(app, [&app] {
        auto movie = std::make_unique<CXMovie>();
        movie->SetDatabaseDir(app.m_strDbDir);
        return movie;
    });
    const uint8_t method = o.method == "mean" ? 1 : 0;
    const Qn3dFile data = MakeQn3dData(app, frontal, sagittal, method, measure);
    std::string error;
    if (!WriteQn3dFile(out, data, &error)) {
        std::cerr << "kvtbatch export-3d: " << error << "\n";
        return 1;
    }
    Json j;
    j["out"] = o.out;
    j["method"] = data.method;
    j["date"] = data.date;
    j["comment"] = data.comment;
    j["patientId"] = data.patientId;
    j["frontalComparisonPath"] = data.frontalComparisonPath;
    j["sagittalComparisonPath"] = data.sagittalComparisonPath;
    for (size_t k = 0; k < 2; ++k) {
        const Qn3dAnalysisBlock& b = data.blocks[k];
        Json block;
        block["planeType"] = b.planeType;
        block["frameRate"] = b.frameRate;
        block["records"] = b.trackRecords.size();
        block["cycles"] = b.cycleFlags.size();
        j[k == 0 ? "frontal" : "sagittal"] = block;
    }
    std::cout << j.dump(2) << "\n";
    return 0;
}

const KvtbatchCommand export3dCommand(
    "export-3d", "write the 3-D data set of a frontal and a sagittal analysis for the 3-D viewer",
    [](CLI::App& sub) -> std::function<int()> {
        auto o = std::make_shared<Export3dOptions>();
        sub.add_option("FRONTAL", o->frontal, "frontal analysis (.kvt)")
            ->required()
            ->check(CLI::ExistingFile);
        sub.add_option("SAGITTAL", o->sagittal, "sagittal analysis (.kvt)")
            ->required()
            ->check(CLI::ExistingFile);
        sub.add_option("--method", o->method,
                       "mean: the mean cycle only (default); valid: the valid cycles")
            ->check(CLI::IsMember({"mean", "valid"}));
        sub.add_option("--out", o->out, "3-D data file to write (.qnd)")->required();
        return [o] { return RunExport3d(*o); };
    });

} // namespace
