// kvtbatch export-3d FRONTAL.kvt SAGITTAL.kvt [--method valid|mean] [--frontal-movie M]
// [--sagittal-movie M] [--frame-rate FPS] --out FILE.qnd: the 3-D data set of a frontal and
// a sagittal analysis, as the analysis program hands it to the 3-D viewer. Missing
// comparison data files are made beside the analyses; the patient header comes from the
// database when the analyses lie in a registered patient's data folder (else it is empty);
// frame rates come from the movies given, else from the movies the database records, else
// from --frame-rate. Prints a JSON summary; a failure leaves no file and exits with 1.

#include "command_registry.h"
#include "distinct_files.h"
#include "value_checks.h"

#include "common/qn3d_file.h"
#include "kvt/appcore/app_state.h"
#include "kvt/document/kvt_readers.h"
#include "kvt/document/source_analysis.h"
#include "kvt/horizontal/qn3d_export.h"
#include "kvt/video/movie_library.h"
#include "kvt/video/xmovie.h"
#include "outside/qntools.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

struct Export3dOptions {
    std::string frontal;
    std::string sagittal;
    std::string method = "mean";
    std::string out;
    std::string frontalMovie, sagittalMovie;
    double frameRate = 0;
};

// Frame rate and size of the movie `path` (refused with the reason when it cannot be opened).
void MeasureMovieFile(const CKvtAppState& app, const std::string& path, double& rate,
                      int32_t& width, int32_t& height) {
    CXMovie movie;
    movie.SetQuickTimeAvailable(app.m_bQuickTime);
    movie.SetDatabaseDir(app.m_strDbDir);
    if (movie.Open(path) == 0)
        throw std::runtime_error("cannot open the movie " + path + ": " + movie.LastError());
    rate = movie.GetFrameRate();
    movie.GetFrameSize(width, height);
    movie.Close();
}

// Why `path` cannot be the `plane` source (0 frontal, 1 sagittal) of a data set; empty when
// it can. Read as the analysis program reads an analysis: what that reader refuses (text,
// a file cut short, horizontal or 3-D data) is refused here; only regular files are opened.
std::string SourceProblem(const std::string& path, uint8_t plane) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return path + " is not a regular file";
    SourceAnalysis a;
    std::string error;
    if (!ReadSourceAnalysis(path, false, a, {}, &error))
        return path + " cannot be read as an analysis file" +
               (error.empty() ? std::string() : ": " + error);
    if (a.planeType != plane)
        return path + " is not a " + (plane == 0 ? "frontal" : "sagittal") +
               " analysis (its plane is " + std::to_string(a.planeType) + ")";
    return {};
}

int RunExport3d(const Export3dOptions& o) {
    const std::string frontal = fs::absolute(o.frontal).string();
    const std::string sagittal = fs::absolute(o.sagittal).string();
    const fs::path out = fs::absolute(o.out);
    try {
        if (kvtbatch_files::SameFile(frontal, sagittal))
            throw std::runtime_error("the frontal and the sagittal analysis are one file (" +
                                     o.frontal + "): give two different analyses");
        for (const std::string& problem : {SourceProblem(frontal, 0), SourceProblem(sagittal, 1)})
            if (!problem.empty())
                throw std::runtime_error(problem);
        // Comparison data lies beside each analysis under its name with ".kvc".
        kvtbatch_files::RequireDistinct(
            {{"frontal analysis", frontal},
             {"sagittal analysis", sagittal},
             {"frontal comparison data", fs::path(frontal).replace_extension(".kvc").string()},
             {"sagittal comparison data", fs::path(sagittal).replace_extension(".kvc").string()}},
            {{"--out", out.string()}});
    } catch (const std::exception& e) {
        std::cerr << "kvtbatch export-3d: " << e.what() << "\n";
        return 1;
    }
    CKvtAppState app{CProfile(CQNTools::GetProfilePath())};
    app.ReadSettings();
    app.DeriveDataFolders();
    app.m_bQuickTime = InitializeMovieLibrary();
    app.m_strPatientKey = fs::path(frontal).parent_path().filename().string();
    app.LookUpPatientAndPhoto();
    const MovieMeasure database = DatabaseMovieMeasure(app, [&app] {
        auto movie = std::make_unique<CXMovie>();
        movie->SetDatabaseDir(app.m_strDbDir);
        return movie;
    });
    // A movie given for a source, else the movie its record names, else --frame-rate.
    const MovieMeasure measure = [&](const std::string& analysis, double& rate, int32_t& width,
                                     int32_t& height) {
        const std::string& movie = analysis == frontal    ? o.frontalMovie
                                   : analysis == sagittal ? o.sagittalMovie
                                                          : std::string();
        if (!movie.empty()) {
            MeasureMovieFile(app, movie, rate, width, height);
            return true;
        }
        if (database(analysis, rate, width, height) && rate > 0)
            return true;
        if (o.frameRate > 0) {
            rate = o.frameRate;
            width = height = 0;
            return true;
        }
        return false;
    };
    const uint8_t method = o.method == "mean" ? 1 : 0;
    Qn3dFile data;
    try {
        data = MakeQn3dData(app, frontal, sagittal, method, measure);
    } catch (const std::exception& e) {
        std::cerr << "kvtbatch export-3d: " << e.what() << "\n";
        return 1;
    }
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
        sub.add_option("--frontal-movie", o->frontalMovie,
                       "the frontal analysis's movie (default: from the database)")
            ->check(CLI::ExistingFile);
        sub.add_option("--sagittal-movie", o->sagittalMovie,
                       "the sagittal analysis's movie (default: from the database)")
            ->check(CLI::ExistingFile);
        sub.add_option("--frame-rate", o->frameRate,
                       "frames per second of a source whose movie cannot be found")
            ->check(kvtbatch_checks::FrameRate());
        return [o] { return RunExport3d(*o); };
    });

} // namespace
