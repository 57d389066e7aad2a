// kvtbatch values FILE --mode path|velocity [--csv OUT] [--movie PATH | --frame-rate FPS]
// [--cycle-type 0|1]: the rows of the cycle value lists of an analysis file as JSON, or,
// with --csv, the CSV file exactly as the value list's button writes it.

#include "command_registry.h"
#include "cycle_command_support.h"
#include "horizontal_support.h"
#include "distinct_files.h"

#include "kvt/appcore/strings.h"
#include "kvt/document/cycle_values.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace {

using Json = nlohmann::ordered_json;

// An empty csv selects JSON on standard output; otherwise the rows go to that file.
struct ValuesOptions {
    kvtbatch_cycle::AnalyseOptions analyse;
    std::string mode;
    std::string csv;
};

Json rowsJson(const std::vector<CycleValueRow>& rows) {
    Json out = Json::array();
    for (const CycleValueRow& row : rows)
        out.push_back({{"cells", row.cells}, {"itemData", row.itemData}});
    return out;
}

// Turns the reference point and the four point arrays into [x, y] pairs. Called only in path mode,
// and only when RefreshPathValues reported that it filled sd.
Json sdJson(const CycleSdValues& sd) {
    auto points = [](const auto& array) {
        Json out = Json::array();
        for (const CPointD& p : array)
            out.push_back(Json::array({p.x, p.y}));
        return out;
    };
    Json j;
    j["ref"] = Json::array({sd.m_ptRef.x, sd.m_ptRef.y});
    j["meanOpen"] = points(sd.m_ptMeanOpen);
    j["meanClose"] = points(sd.m_ptMeanClose);
    j["sdOpen"] = points(sd.m_ptSDOpen);
    j["sdClose"] = points(sd.m_ptSDClose);
    return j;
}

// Loads and analyses the file, fills the tables for the chosen mode, then either writes the CSV or
// prints JSON. Returns 1 when the CSV cannot be written.
int runValues(const ValuesOptions& o) {
    // Runs before the branch on the file type, so horizontal data files are protected from being
    // overwritten as well.
    kvtbatch_files::RequireDistinct({{"analysis file", o.analyse.file}, {"movie", o.analyse.movie}},
                                    {{"--csv", o.csv}});
    // Horizontal data files take their own route, which receives only the file, the mode and the
    // CSV path; the movie, frame rate and cycle type options do not reach it.
    if (kvtbatch_horz::IsJhdFile(o.analyse.file))
        return kvtbatch_horz::RunValues(o.analyse.file, o.mode, o.csv);
    // Must stay in scope while d is used, since it owns both the document and the application
    // state behind it.
    const kvtbatch_cycle::AnalysedFile a = kvtbatch_cycle::LoadAndAnalyse(o.analyse);
    const CKVTDoc& d = *a.doc;
    const CycleValueMode mode = o.mode == "path" ? CycleValueMode::Path : CycleValueMode::Velocity;
    CycleValueTables tables = MakeCycleValueTables(mode);
    const CycleValueInput input{d.Results(), d.PixelsPerMM(), d.FrameRate()};
    CycleSdValues sd;
    bool sdWritten = false;
    if (mode == CycleValueMode::Path)
        sdWritten = RefreshPathValues(input, tables, sd);
    else
        RefreshVelocityValues(input, tables);

    // With --csv nothing is printed to standard output on success.
    if (!o.csv.empty()) {
        std::string error;
        if (!WriteCycleValuesCsv(o.csv, tables, &error)) {
            std::cerr << "kvtbatch values: " << error << "\n";
            return 1;
        }
        return 0;
    }
    Json j;
    j["file"] = o.analyse.file;
    j["mode"] = o.mode;
    j["defaultCsvName"] = CycleValuesCsvDefaultName(PlaneName(d.Direction()), mode) + ".csv";
    j["levels"] = rowsJson(tables.levels);
    // The last key depends on the mode: velocity adds "cycles", path adds "sd", which is null when
    // no such values were produced.
    if (mode == CycleValueMode::Velocity)
        j["cycles"] = rowsJson(tables.cycles);
    else
        j["sd"] = sdWritten ? sdJson(sd) : Json();
    // The replace handler substitutes invalid UTF-8 in the strings; the default handler would
    // throw and lose the whole output.
    std::cout << j.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    return 0;
}

const KvtbatchCommand valuesCommand(
    "values", "the cycle value lists of an analysis file, as JSON or as the CSV export",
    [](CLI::App& sub) -> std::function<int()> {
        // Shared with the returned function, because the option bindings write into it after this
        // setup has returned.
        auto o = std::make_shared<ValuesOptions>();
        kvtbatch_cycle::AddAnalyseOptions(sub, o->analyse);
        sub.add_option("--mode", o->mode, "path (cycle frames) or velocity (velocity frames)")
            ->required()
            ->check(CLI::IsMember({"path", "velocity"}));
        sub.add_option("--csv", o->csv, "write the CSV export to this file instead");
        return [o]() { return runValues(*o); };
    });

} // namespace
