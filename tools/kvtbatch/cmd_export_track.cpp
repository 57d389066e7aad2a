// kvtbatch export-track FILE.kvt [--movie M | --frame-rate F] [--cycle-type 0|1] --csv OUT:
// the per-frame marker data of an analysis as the analysis window's CSV export writes it.
// Times come from the movie's timestamps (--movie or the analysis's movie in the database),
// else from --frame-rate; without either the time column stays empty. Prints a summary as
// JSON; any failure leaves no file and exits with 1.

#include "command_registry.h"
#include "cycle_command_support.h"
#include "distinct_files.h"

#include "kvt/document/track_export.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>

namespace {

using Json = nlohmann::ordered_json;

struct ExportTrackOptions {
    kvtbatch_cycle::AnalyseOptions analyse;
    std::string csv;
};

int RunExportTrack(const ExportTrackOptions& o) {
    kvtbatch_files::RequireDistinct({{"analysis file", o.analyse.file}, {"movie", o.analyse.movie}},
                                    {{"--csv", o.csv}});
    const kvtbatch_cycle::AnalysedFile a = kvtbatch_cycle::LoadAndAnalyse(o.analyse);
    std::string error;
    if (!WriteTrackDataCsv(*a.doc, o.csv, &error)) {
        std::cerr << "kvtbatch export-track: " << error << "\n";
        return 1;
    }
    Json j;
    j["file"] = o.analyse.file;
    j["movie"] = a.movie.empty() ? Json() : Json(a.movie);
    j["frameRateSource"] = a.frameRateSource;
    j["rows"] = TrackDataRowCount(*a.doc);
    j["cycles"] = a.cycles.size();
    j["csv"] = o.csv;
    std::cout << j.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    return 0;
}

const KvtbatchCommand
    exportTrackCommand("export-track", "write the per-frame marker data of an analysis file as CSV",
                       [](CLI::App& sub) -> std::function<int()> {
                           auto o = std::make_shared<ExportTrackOptions>();
                           kvtbatch_cycle::AddAnalyseOptions(sub, o->analyse);
                           sub.add_option("--csv", o->csv, "CSV file to write")->required();
                           return [o] {
                               try {
                                   return RunExportTrack(*o);
                               } catch (const std::exception& e) {
                                   std::cerr << "kvtbatch export-track: " << e.what() << "\n";
                                   return 1;
                               }
                           };
                       });

} // namespace
