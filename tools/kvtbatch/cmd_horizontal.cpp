// kvtbatch horizontal FRONTAL.kvt SAGITTAL.kvt [--frontal-movie M | --frontal-movie-info
// RATE,WIDTH,HEIGHT] [--sagittal-movie M | --sagittal-movie-info RATE,WIDTH,HEIGHT]
// [--frame-rate FPS] [--cycle-type 0|1] [--jhd OUT.kvt]: synthesises horizontal data from a
// frontal and a sagittal analysis as the analysis program does, prints the document and its
// value lists as JSON and, with --jhd, writes the horizontal data file.

#include "command_registry.h"
#include "distinct_files.h"
#include "horizontal_support.h"
#include "movie_info.h"
#include "value_checks.h"

#include "common/archive.h"
#include "common/plausible_values.h"
#include "kvt/appcore/app_state.h"
#include "kvt/appcore/strings.h"
#include "kvt/horizontal/horz_values.h"
#include "kvt/horizontal/jhd_file.h"
#include "kvt/horizontal/synthesis.h"
#include "kvt/video/movie_library.h"
#include "kvt/video/xmovie.h"
#include "outside/qntools.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kvtbatch_horz {

namespace {

// Starts from an explicit empty array, so a list without points prints as [] and not as null; the
// order of the list is kept.
Json Points(const std::vector<CPointD>& list) {
    Json out = Json::array();
    for (const CPointD& p : list)
        out.push_back(Json::array({p.x, p.y}));
    return out;
}

// The position in the outer array is the cycle or level index of the source list, so an empty
// inner list still takes its place as [] and later entries do not shift.
Json Lists(const std::vector<std::vector<CPointD>>& lists) {
    Json out = Json::array();
    for (const auto& list : lists)
        out.push_back(Points(list));
    return out;
}

// Four plain numbers without keys: both minima come first, then both maxima, x before y each time.
Json Bounds(const HorzBounds& b) {
    return Json::array({b.minX, b.minY, b.maxX, b.maxY});
}

Json Rows(const std::vector<CycleValueRow>& rows) {
    Json out = Json::array();
    for (const CycleValueRow& row : rows)
        out.push_back({{"cells", row.cells}, {"itemData", row.itemData}});
    return out;
}

} // namespace

// Reads just the leading string and compares it with the horizontal magic. An ArchiveError counts
// as "not horizontal data" and is swallowed here, so a caller that needs the reason must open the
// file itself; other exceptions pass through.
bool IsJhdFile(const std::string& path) {
    try {
        return ArchiveReader::fromFile(path).readString() == kJhdMagic;
    } catch (const ArchiveError&) {
        return false;
    }
}

// Builds the JSON shared by the info and horizontal commands, so a key changed here changes the
// output of both. The value tables are not taken from the document: they are computed afresh from
// its data, once for the path and once for the velocity, and leave the document untouched.
Json DocumentJson(const CHorzDoc& doc) {
    const HorzData& d = doc.Data();
    CycleValueTables path = MakeHorzValueTables(CycleValueMode::Path);
    RefreshHorzPathValues(d, path);
    CycleValueTables velocity = MakeHorzValueTables(CycleValueMode::Velocity);
    RefreshHorzVelocityValues(d, velocity);

    Json j;
    j["kind"] = "horizontal";
    // The constant and not a field of the document, so freshly synthesised data that was never in
    // a file reports the same version.
    j["version"] = kJhdMagic;
    j["date"] = d.date;
    j["comment"] = d.comment;
    j["planeType"] = d.planeType;
    j["frontalFileName"] = d.frontalFileName;
    j["sagittalFileName"] = d.sagittalFileName;
    j["cycleCount"] = d.cycleCount;
    j["sagittalFrameRate"] = d.sagittalFrameRate;
    j["frontalScale"] = d.frontalScale;
    j["sagittalScale"] = d.sagittalScale;
    j["cycleValid"] = d.cycleValid;
    j["validCycleCount"] = d.validCycleCount;
    Json raw = Json::array();
    for (const auto& list : d.rawPoints) {
        Json points = Json::array();
        for (const PointI& p : list)
            points.push_back(Json::array({p.x, p.y}));
        raw.push_back(points);
    }
    j["rawPoints"] = raw;
    j["openingPaths"] = Lists(d.openingPaths);
    j["closingPaths"] = Lists(d.closingPaths);
    j["openingVelocity"] = Lists(d.openingVelocity);
    j["closingVelocity"] = Lists(d.closingVelocity);
    Json bounds = Json::array();
    for (const HorzBounds& b : d.cycleBounds)
        bounds.push_back(Bounds(b));
    j["cycleBounds"] = bounds;
    j["viewBounds"] = Bounds(d.viewBounds);
    j["pathLevels"] = Lists(d.pathLevels);
    j["openingVelocityLevels"] = Lists(d.openingVelocityLevels);
    j["closingVelocityLevels"] = Lists(d.closingVelocityLevels);
    // Points() takes a vector, so the values are copied over by their iterator range.
    j["pathLevelSD"] = Points({d.pathLevelSD.begin(), d.pathLevelSD.end()});
    j["isNewUnsaved"] = d.isNewUnsaved;
    j["frontalPath"] = d.frontalPath;
    j["sagittalPath"] = d.sagittalPath;
    j["sagittalDirection"] = d.sagittalDirection;
    // The double braces matter: {{"levels", rows}} is an object with one key, whereas {"levels",
    // rows} would become an array of two elements. The path has level rows only; the velocity has
    // cycle rows too.
    j["values"] = {
        {"path", {{"levels", Rows(path.levels)}}},
        {"velocity", {{"levels", Rows(velocity.levels)}, {"cycles", Rows(velocity.cycles)}}}};
    return j;
}

// Takes over the bytes and loads them into a temporary document. On failure it sets `error`,
// returns false and leaves `out` as it was; on success `error` is not touched.
bool InfoJson(std::vector<uint8_t> bytes, const std::string& file, Json& out, std::string& error) {
    CKvtAppState app{CProfile(CQNTools::GetProfilePath())};
    CHorzDoc doc(app);
    const JhdLoadResult r = LoadJhdBytes(doc, std::move(bytes), file);
    if (!r.ok()) {
        error = r.message;
        return false;
    }
    out = DocumentJson(doc);
    return true;
}

// Has two kinds of output: with a CSV name it writes the table and prints nothing, otherwise it
// prints JSON. A file that cannot be loaded ends in an exception, which the caller has to catch,
// while a failed CSV write is reported here and returns 1.
int RunValues(const std::string& file, const std::string& mode, const std::string& csv) {
    CKvtAppState app{CProfile(CQNTools::GetProfilePath())};
    CHorzDoc doc(app);
    if (const JhdLoadResult r = LoadJhdFile(doc, file); !r.ok())
        throw std::runtime_error(r.message);
    // Every mode text other than "path" selects velocity, so the caller has to check the text
    // beforehand.
    const CycleValueMode m = mode == "path" ? CycleValueMode::Path : CycleValueMode::Velocity;
    CycleValueTables tables = MakeHorzValueTables(m);
    if (m == CycleValueMode::Path)
        RefreshHorzPathValues(doc.Data(), tables);
    else
        RefreshHorzVelocityValues(doc.Data(), tables);
    if (!csv.empty()) {
        std::string error;
        if (!WriteCycleValuesCsv(csv, tables, &error)) {
            std::cerr << "kvtbatch values: " << error << "\n";
            return 1;
        }
        return 0;
    }
    Json j;
    j["file"] = file;
    j["mode"] = mode;
    // The suggested name is made from the plane and the mode; the extension is added here.
    j["defaultCsvName"] = CycleValuesCsvDefaultName(PlaneName(doc.Data().planeType), m) + ".csv";
    j["levels"] = Rows(tables.levels);
    // Cycle rows go out for velocity only; path mode gives the standard deviations of the levels
    // in their place.
    if (m == CycleValueMode::Velocity)
        j["cycles"] = Rows(tables.cycles);
    else
        j["pathLevelSD"] = Points({doc.Data().pathLevelSD.begin(), doc.Data().pathLevelSD.end()});
    std::cout << j.dump(2) << "\n";
    return 0;
}

} // namespace kvtbatch_horz

namespace {

using kvtbatch_horz::Json;

// An empty text or a frame rate of 0 means the option was not given.
struct HorizontalOptions {
    std::string frontal, sagittal;
    std::string frontalMovie, sagittalMovie;
    std::string frontalInfo, sagittalInfo;
    // Optional because 0 is itself a valid type: no value keeps the type from the settings, while
    // 0 overrides it.
    std::optional<int> cycleType;
    double frameRate = 0;
    std::string jhd;
};

// The movie values of one analysis: given directly, measured from a movie given, or from the
// movie the database records for the analysis (the folder's name is the patient key).
bool MeasureOne(const CKvtAppState& app, const std::string& analysis, const std::string& movie,
                const std::string& info, double& rate, int32_t& w, int32_t& h) {
    // Values given directly win over a movie and the database, and no movie is opened. With
    // "30,640,480" the rate becomes 30 and the size 640 by 480, and the caller does not reach
    // --frame-rate.
    if (!info.empty()) {
        const std::optional<MovieInfo> m = ParseMovieInfo(info);
        if (!m)
            return false;
        rate = m->rate;
        w = m->width;
        h = m->height;
        return true;
    }
    std::string path = movie;
    if (path.empty()) {
        // Made absolute first, as a bare file name has no parent folder to take the key from. For
        // /data/P12/a.kvt the key is P12.
        const std::filesystem::path a = std::filesystem::absolute(analysis);
        path = AnalysisMoviePath(app, a.parent_path().filename().string(), a.string());
    }
    // False tells the caller that nothing was found, which lets it fall back to --frame-rate.
    if (path.empty())
        return false;
    CXMovie x;
    x.SetQuickTimeAvailable(app.m_bQuickTime);
    x.SetDatabaseDir(app.m_strDbDir);
    // A movie named by the user must open, so failure there is an error. One found through the
    // database may be gone, and then counts as not found.
    if (x.Open(path) == 0) {
        if (!movie.empty())
            throw std::runtime_error("cannot open the movie " + movie + ": " + x.LastError());
        return false;
    }
    rate = x.GetFrameRate();
    x.GetFrameSize(w, h);
    x.Close();
    return true;
}

// The comparison data file beside an analysis: its name with the extension replaced.
std::string ComparisonFileOf(const std::string& analysis) {
    return std::filesystem::path(analysis).replace_extension(".kvc").string();
}

// Checks the arguments before any analysis is read, synthesises, checks the planes, writes the
// file if asked and prints last. Failures are thrown, so neither a JSON result nor a return code
// of 0 follows one.
int RunHorizontal(const HorizontalOptions& o) {
    // Both texts are parsed here only to refuse bad ones early; MeasureOne parses them again for
    // their values. Without this check a malformed text would look like a movie that was not
    // found.
    for (const std::string* info : {&o.frontalInfo, &o.sagittalInfo})
        if (!info->empty() && !ParseMovieInfo(*info))
            throw std::runtime_error("movie info must be RATE,WIDTH,HEIGHT with a rate of 0 "
                                     "(unknown) or from 1 to 1000 frames per second and a size "
                                     "within 1048576 pixels: " +
                                     *info);
    // One path drawn twice is no synthesis; and the output never replaces a source, the
    // sources' comparison data or a movie.
    if (kvtbatch_files::SameFile(o.frontal, o.sagittal))
        throw std::runtime_error("the frontal and the sagittal analysis are one file (" +
                                 o.frontal + "): give two different analyses");
    kvtbatch_files::RequireDistinct({{"frontal analysis", o.frontal},
                                     {"sagittal analysis", o.sagittal},
                                     {"frontal comparison data", ComparisonFileOf(o.frontal)},
                                     {"sagittal comparison data", ComparisonFileOf(o.sagittal)},
                                     {"frontal movie", o.frontalMovie},
                                     {"sagittal movie", o.sagittalMovie}},
                                    {{"--jhd", o.jhd}});
    CKvtAppState app{CProfile(CQNTools::GetProfilePath())};
    app.ReadSettings();
    app.DeriveDataFolders();
    app.m_bQuickTime = InitializeMovieLibrary();
    // Has to follow ReadSettings(), so that the command line has the last word over the stored
    // setting.
    if (o.cycleType)
        app.m_settings.m_nCycleType = *o.cycleType;
    // These exact strings go to Synthesize() and are what `measure` compares against.
    const std::string frontal = std::filesystem::absolute(o.frontal).string();
    const std::string sagittal = std::filesystem::absolute(o.sagittal).string();
    // Tells the sources apart by comparing text: a path equal to `frontal` gets the frontal
    // options and any other path the sagittal ones. A path spelt differently would therefore pick
    // the wrong movie. The lambda holds references to locals and must not outlive this function.
    MovieMeasure measure = [&](const std::string& path, double& rate, int32_t& w, int32_t& h) {
        const bool isFrontal = path == frontal;
        if (MeasureOne(app, path, isFrontal ? o.frontalMovie : o.sagittalMovie,
                       isFrontal ? o.frontalInfo : o.sagittalInfo, rate, w, h))
            return true;
        // No movie found: the rate given for that case, the frame size unknown.
        if (o.frameRate > 0) {
            rate = o.frameRate;
            w = h = 0;
            return true;
        }
        return false;
    };
    CHorzDoc doc(app);
    doc.SetNewUnsaved();
    const SynthesisResult r =
        Synthesize(doc, frontal, sagittal, measure, app.m_settings.m_nCycleType);
    // The detail, where there is one, goes on a line of its own below the message.
    if (!r.ok())
        throw std::runtime_error(r.message + (r.detail.empty() ? "" : "\n" + r.detail));
    // The frontal source gives x and the sagittal one y: two of one plane are no pair.
    const auto& sources = doc.Data().sources;
    // The planes are known only once the analyses have been loaded, hence the check after the
    // synthesis. It stands before the write, so a wrong pair, such as planes 1 and 0 from swapped
    // arguments, produces no output file.
    if (sources[0].analysis.planeType != 0 || sources[1].analysis.planeType != 1)
        throw std::runtime_error(o.frontal + " must be a frontal analysis and " + o.sagittal +
                                 " a sagittal one (planes " +
                                 std::to_string(sources[0].analysis.planeType) + " and " +
                                 std::to_string(sources[1].analysis.planeType) + ")");
    // The horizontal data takes its date from the frontal analysis; the sagittal date is not used.
    doc.SetShootingDate(sources[0].analysis.date);
    if (!o.jhd.empty()) {
        // Runs before the write and also before DocumentJson(), so the printed document is in the
        // state that was stored.
        doc.PrepareStore();
        std::string error;
        if (!WriteJhdFile(doc.Data(), o.jhd, &error))
            throw std::runtime_error(error);
    }
    Json j;
    j["frontal"] = o.frontal;
    j["sagittal"] = o.sagittal;
    // Null shows that no file was asked for, as opposed to a path that was written.
    j["jhd"] = o.jhd.empty() ? Json(nullptr) : Json(o.jhd);
    // update() would overwrite equal keys; the three set above do not occur in the document's
    // JSON, which uses frontalPath and sagittalPath.
    j.update(kvtbatch_horz::DocumentJson(doc));
    std::cout << j.dump(2) << "\n";
    return 0;
}

// The callback has no try block, unlike those of the export commands, so what RunHorizontal()
// throws reaches the code that runs the command.
const KvtbatchCommand horizontalCommand(
    "horizontal", "synthesise horizontal data from a frontal and a sagittal analysis",
    [](CLI::App& sub) -> std::function<int()> {
        // The parser stores into these fields after this function has returned, so they live on
        // the heap and the returned callback shares their ownership.
        auto o = std::make_shared<HorizontalOptions>();
        sub.add_option("FRONTAL", o->frontal, "frontal analysis (.kvt)")
            ->required()
            ->check(CLI::ExistingFile);
        sub.add_option("SAGITTAL", o->sagittal, "sagittal analysis (.kvt)")
            ->required()
            ->check(CLI::ExistingFile);
        // The option is kept so that the info option below can exclude it: a source gets its
        // values from a movie or from text, not both.
        CLI::Option* fm =
            sub.add_option("--frontal-movie", o->frontalMovie,
                           "the frontal analysis's movie (default: from the database)")
                ->check(CLI::ExistingFile);
        sub.add_option("--frontal-movie-info", o->frontalInfo,
                       "the frontal movie's RATE,WIDTH,HEIGHT instead of a movie")
            ->excludes(fm);
        CLI::Option* sm =
            sub.add_option("--sagittal-movie", o->sagittalMovie,
                           "the sagittal analysis's movie (default: from the database)")
                ->check(CLI::ExistingFile);
        sub.add_option("--sagittal-movie-info", o->sagittalInfo,
                       "the sagittal movie's RATE,WIDTH,HEIGHT instead of a movie")
            ->excludes(sm);
        sub.add_option(
               "--cycle-type", o->cycleType,
               "smoothing of the cycle splitting (setting CycleType): 0 six samples, 1 three")
            ->check(CLI::IsMember({0, 1}));
        sub.add_option("--frame-rate", o->frameRate,
                       "frames per second of a source whose movie cannot be found")
            ->check(kvtbatch_checks::FrameRate());
        sub.add_option("--jhd", o->jhd, "write the horizontal data file");
        return [o]() { return RunHorizontal(*o); };
    });

} // namespace
