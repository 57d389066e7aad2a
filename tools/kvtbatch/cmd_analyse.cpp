// kvtbatch analyse FILE [--movie PATH | --frame-rate FPS] [--cycle-type 0|1]: the complete
// cycle analysis of an analysis file as JSON on standard output. The frame rate comes from
// the analysis's movie when it can be found, else from --frame-rate; without either there
// are no velocities.

#include "command_registry.h"
#include "cycle_command_support.h"
#include "json_shapes.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace {

using Json = nlohmann::ordered_json;
using kvtbatch_cycle::AnalysedFile;
using kvtbatch_cycle::AnalyseOptions;

// Starts from an explicit array because a default Json is null: without it an empty vector would
// print null instead of [].
template <class Point> Json list(const std::vector<Point>& points) {
    Json out = Json::array();
    for (const Point& p : points)
        out.push_back(point(p));
    return out;
}

// Empty inner lists are kept as [], so position c in the output still stands for the same entry c
// of the source vector.
template <class Point> Json lists(const std::vector<std::vector<Point>>& all) {
    Json out = Json::array();
    for (const auto& points : all)
        out.push_back(list(points));
    return out;
}

// ordered_json keeps insertion order, so the order of these assignments is the order of the keys
// in the printed text.
Json resultJson(const AnalysedFile& a, const std::string& file) {
    const CKVTDoc& d = *a.doc;
    Json j;
    j["file"] = file;
    // An empty movie path is written as null, not as an empty string.
    j["movie"] = a.movie.empty() ? Json() : Json(a.movie);
    j["frameRate"] = d.FrameRate();
    j["frameRateSource"] = a.frameRateSource;
    j["pixelsPerMM"] = d.PixelsPerMM();
    j["startFrame"] = d.StartFrame();
    j["endFrame"] = d.EndFrame();
    j["cycleMethod"] = d.CycleMethod();
    j["cycleType"] = a.app->m_settings.m_nCycleType;
    j["upperRef"] = point(d.Results().m_ptUpperRef);
    j["origin"] = point(d.Results().m_ptOrigin);
    j["pathBounds"] = rect(d.Results().m_rcPathBounds);
    j["validFrames"] = d.Results().m_nValidFrames;
    j["cycleCount"] = d.CycleCount();
    Json cycles = Json::array();
    // Each span becomes a two-element array, so a cycle from frame 12 to frame 40 prints as
    // [12,40].
    for (const CycleSpan& c : a.cycles)
        cycles.push_back(Json::array({c.first, c.last}));
    j["cycles"] = cycles;
    j["flags"] = d.CycleEnabled();
    j["enabledCycles"] = d.Results().m_nEnabledCycles;
    j["cycleBounds"] = rect(d.Results().m_rcCycleBounds);
    j["cyclePoints"] = lists(d.Results().m_pCyclePoints);
    j["pathOpen"] = lists(d.Results().m_pPathOpen);
    j["pathClose"] = lists(d.Results().m_pPathClose);
    j["velOpen"] = lists(d.Results().m_pVelOpen);
    j["velClose"] = lists(d.Results().m_pVelClose);
    j["velOpenMean"] = lists(d.Results().m_pVelOpenMean);
    j["velCloseMean"] = lists(d.Results().m_pVelCloseMean);
    // The mean curves sit one place past the last cycle. With 5 cycles, indexes 0 to 4 are the
    // cycles and index 5 is the mean.
    const std::size_t n = static_cast<std::size_t>(d.CycleCount());
    // The bounds check gives [] when a list has no mean entry, for instance when it is empty.
    auto mean = [n](const std::vector<std::vector<CPointD>>& all) {
        return n < all.size() ? list(all[n]) : Json::array();
    };
    j["meanPathOpen"] = mean(d.Results().m_pPathOpen);
    j["meanPathClose"] = mean(d.Results().m_pPathClose);
    j["meanVelOpen"] = mean(d.Results().m_pVelOpenMean);
    j["meanVelClose"] = mean(d.Results().m_pVelCloseMean);
    return j;
}

const KvtbatchCommand
    analyseCommand("analyse",
                   "detect the cycles of an analysis file and print every result as JSON",
                   [](CLI::App& sub) -> std::function<int()> {
                       // Shared ownership keeps the options alive after this setup function
                       // returns: the parser fills them later, and the action reads them after
                       // that.
                       auto o = std::make_shared<AnalyseOptions>();
                       kvtbatch_cycle::AddAnalyseOptions(sub, *o);
                       return [o]() {
                           const AnalysedFile a = kvtbatch_cycle::LoadAndAnalyse(*o);
                           // Bytes that are not valid UTF-8, as a file name may hold, are
                           // replaced; the default handler would make dump throw.
                           const auto bytes = Json::error_handler_t::replace;
                           std::cout << resultJson(a, o->file).dump(-1, ' ', false, bytes) << "\n";
                           return 0;
                       };
                   });

} // namespace
