// kvtbatch export-movie FILE.kvt [--movie M] [--paths none|raw|corrected] [--grid] --out OUT.mp4:
// the annotated movie of an analysis, exported as the analysis window's file menu does
// (H.264 in MP4 at the movie's rate and size, the movie's timestamps kept). The movie is
// --movie or the analysis's movie in the database. Progress goes to standard error; prints
// what was written as JSON; any failure leaves no file and exits with 1.

#include "command_registry.h"
#include "cycle_command_support.h"
#include "distinct_files.h"

#include "kvt/document/kvt_doc.h"
#include "kvt/document/track_export.h"
#include "kvt/video/movie_draw.h"
#include "kvt/video/movie_export.h"
#include "outside/tools_draw.h"

#include <QGuiApplication>

#include <nlohmann/json.hpp>

#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

struct ExportMovieOptions {
    std::string file;
    std::string movie;
    std::string paths = "none";
    bool grid = false;
    std::string out;
};

int RunExportMovie(const ExportMovieOptions& o) {
    kvtbatch_files::RequireDistinct({{"analysis file", o.file}, {"movie", o.movie}},
                                    {{"--out", o.out}});
    // Fonts need the application object; the offscreen platform unless one is chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "kvtbatch";
    char* argv[] = {name, nullptr};
    QGuiApplication gui(argc, argv);
    InstallJapaneseFontSubstitutes();

    kvtbatch_cycle::AnalyseOptions analyse;
    analyse.file = o.file;
    analyse.movie = o.movie;
    const kvtbatch_cycle::AnalysedFile a = kvtbatch_cycle::LoadAndAnalyse(analyse);
    if (a.movie.empty())
        throw std::runtime_error("the analysis's movie cannot be found in the database; give "
                                 "--movie");

    static const std::map<std::string, int> paths = {{"none", movieview::kPathNone},
                                                     {"raw", movieview::kPathRaw},
                                                     {"corrected", movieview::kPathCorrected}};
    MovieExportOptions options;
    options.pathDisplay = paths.at(o.paths);
    options.grid = o.grid;
    int lastTenth = -1;
    const CKVTDoc& doc = *a.doc;
    const AnnotatedMovieInput input = AnnotatedMovieInputOf(doc);
    const MovieExportResult r =
        ExportAnnotatedMovie(input, *a.doc->Movie(), options, o.out, [&](int done, int total) {
            // A line for every tenth of the frames.
            const int tenth = done * 10 / total;
            if (tenth != lastTenth) {
                std::cerr << "kvtbatch export-movie: " << done << " / " << total << " frames\n";
                lastTenth = tenth;
            }
            return true;
        });
    if (!r.ok)
        throw std::runtime_error(r.error);

    Json j;
    j["file"] = o.file;
    j["movie"] = a.movie;
    j["paths"] = o.paths;
    j["grid"] = o.grid;
    j["frames"] = r.frames;
    j["width"] = r.width;
    j["height"] = r.height;
    j["frameRate"] = a.doc->FrameRate();
    j["out"] = o.out;
    std::cout << j.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    return 0;
}

const KvtbatchCommand exportMovieCommand(
    "export-movie", "write the annotated movie of an analysis as H.264 in MP4",
    [](CLI::App& sub) -> std::function<int()> {
        auto o = std::make_shared<ExportMovieOptions>();
        sub.add_option("FILE", o->file, "analysis file (.kvt)")
            ->required()
            ->check(CLI::ExistingFile);
        sub.add_option("--movie", o->movie, "the analysis's movie (default: from the database)")
            ->check(CLI::ExistingFile);
        sub.add_option("--paths", o->paths,
                       "none: the frames with their markers; raw, corrected: the path up to "
                       "each frame")
            ->check(CLI::IsMember({"none", "raw", "corrected"}));
        sub.add_flag("--grid", o->grid, "the millimetre grid (calibrated analyses)");
        sub.add_option("--out", o->out, "MP4 file to write")->required();
        return [o] {
            try {
                return RunExportMovie(*o);
            } catch (const std::exception& e) {
                std::cerr << "kvtbatch export-movie: " << e.what() << "\n";
                return 1;
            }
        };
    });

} // namespace
