// kvtbatch snapshot FILE.kvt --frame K [--paths none|raw|corrected|all|all-raw] [--grid]
// [--movie M] [--size WxH] --out F.png: the movie view's picture of frame K at 1:1, drawn by
// the view's own routine on the offscreen platform and written as a PNG image. The movie is
// --movie or the analysis's movie in the database; the all-frame path displays draw without
// one. Prints what was drawn as JSON; any failure leaves no file and exits with 1.

#include "command_failure.h"
#include "command_registry.h"
#include "cycle_command_support.h"
#include "distinct_files.h"
#include "image_output.h"
#include "movie_reason.h"

#include "common/archive.h"
#include "common/plausible_values.h"
#include "kvt/document/movie_scene.h"
#include "kvt/document/slots.h"
#include "kvt/video/movie_draw.h"
#include "kvt/video/movie_library.h"
#include "outside/tools_draw.h"

#include <QByteArray>
#include <QGuiApplication>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using namespace movieview;
using Json = nlohmann::ordered_json;

// Free room right and below the farthest point of an image sized from the track records.
constexpr int kTrackMargin = 16;
// Limits each side, not the area: 16384 x 16384 would be about 268 million pixels, so RunSnapshot
// also checks the size as a whole. ParseSize refuses larger values, while SizeForTrack cuts them
// down to this.
constexpr int kMaxImageSide = 16384;

// Values as given on the command line. An empty movie or size means the option was not used, which
// RunSnapshot treats differently from a given value.
struct SnapshotOptions {
    std::string file;
    int frame = 0;
    std::string paths = "none";
    bool grid = false;
    std::string movie;
    // Kept as text because it is parsed only once the paths choice is known to allow it.
    std::string size;
    std::string out;
};


// How each --paths value sets the view: mode and path display.
struct PathsChoice {
    int mode;
    int pathDisplay;
};
// The table is built on first use. Its keys must match the names accepted by the --paths option,
// because RunSnapshot looks them up with at(), which throws on an unknown key.
const std::map<std::string, PathsChoice>& PathsChoices() {
    static const std::map<std::string, PathsChoice> choices = {
        {"none", {kStandBy, kPathNone}},           {"raw", {kStandBy, kPathRaw}},
        {"corrected", {kStandBy, kPathCorrected}}, {"all", {kAllCorrected, kPathNone}},
        {"all-raw", {kAllRaw, kPathNone}},
    };
    return choices;
}

// Reads WIDTHxHEIGHT and throws Failure for anything else or for a side outside 1 to
// kMaxImageSide.
QSize ParseSize(const std::string& text) {
    int w = 0;
    int h = 0;
    char extra = 0;
    // The extra %c catches trailing text: "640x480" converts two items and passes, "640x480px"
    // converts three and "640" only one, so both are refused.
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &extra) != 2 || w < 1 || h < 1 ||
        w > kMaxImageSide || h > kMaxImageSide)
        throw Failure("--size \"" + text + "\" is not WIDTHxHEIGHT (1 to " +
                      std::to_string(kMaxImageSide) + ")");
    return {w, h};
}

// Adds the lowest bit: 657 becomes 658 and 656 stays.
int RoundUpToEven(int v) {
    return v + (v & 1);
}

// The smallest image that holds every set point of the document's slots in every record
// (and, for the corrected display, every corrected point drawn), plus the margin; empty
// when no point is set.
QSize SizeForTrack(const CKVTDoc& doc, const MovieScene& scene) {
    // -1 means no point seen yet; coordinates from 0 upward replace it.
    int maxX = -1;
    int maxY = -1;
    auto take = [&](PointI p) {
        if (!p.isSet())
            return;
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    };
    for (const CTrackObject& rec : doc.Track()) {
        // SlotPoint may give null for a slot, which is skipped; take then ignores points that are
        // not set.
        for (int slot = 0; slot < doc.SlotCount(); ++slot)
            if (const PointI* p = SlotPoint(rec, slot, doc.ChaseHorz() != 0))
                take(*p);
        // The corrected display moves each record so that its upper point falls on the reference.
        // With reference (100,50) and upper (90,50), dx is -10 and a lower point at x 200 is drawn
        // at 210, beyond its raw place. The raw points alone could therefore give too small an
        // image.
        if (scene.mode == kAllCorrected && rec.m_ptUpper.isSet() && scene.reference.isSet()) {
            const int dx = rec.m_ptUpper.x - scene.reference.x;
            const int dy = rec.m_ptUpper.y - scene.reference.y;
            for (PointI p : {rec.m_ptLower[0], rec.m_ptUpperRight, rec.m_ptUpperLeft})
                if (p.isSet())
                    take({p.x - dx, p.y - dy});
        }
    }
    // The default QSize counts as empty, which RunSnapshot turns into a Failure.
    if (maxX < 0 || maxY < 0)
        return {};
    // The +1 turns the largest coordinate into a width: maxX 640 gives 640 + 1 + 16 = 657, rounded
    // to 658. The limit is even itself, so cutting to it keeps the result even.
    return {std::min(kMaxImageSide, RoundUpToEven(maxX + 1 + kTrackMargin)),
            std::min(kMaxImageSide, RoundUpToEven(maxY + 1 + kTrackMargin))};
}

void WritePng(const QImage& image, const std::string& path) {
    std::string error;
    if (!WritePngFile(image, path, &error))
        throw Failure(error);
}

// Checks the options, opens the document and movie, settles the picture size, then draws and
// writes. Returns 0, or throws Failure for the callback to report.
int RunSnapshot(const SnapshotOptions& o) {
    kvtbatch_files::RequireDistinct({{"analysis file", o.file}, {"movie", o.movie}},
                                    {{"--out", o.out}});
    const PathsChoice choice = PathsChoices().at(o.paths);
    // These two displays draw the points of every record, so they can do without a movie frame;
    // the other choices need one.
    const bool allPaths = choice.mode == kAllCorrected || choice.mode == kAllRaw;
    std::optional<QSize> requestedSize;
    if (!o.size.empty()) {
        if (!allPaths)
            throw Failure("--size applies only to --paths all and all-raw; the picture of one "
                          "frame has the movie's frame size");
        requestedSize = ParseSize(o.size);
    }

    // Fonts need the application object; the offscreen platform unless one is chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication refers to argc and argv while it lives. Declared before gui, they are
    // destroyed after it.
    int argc = 1;
    char name[] = "kvtbatch";
    char* argv[] = {name, nullptr};
    QGuiApplication gui(argc, argv);
    InstallJapaneseFontSubstitutes();

    CKvtAppState app(CProfile(CQNTools::GetProfilePath()));
    app.ReadSettings();
    app.DeriveDataFolders();
    app.m_bQuickTime = InitializeMovieLibrary();
    auto source = std::make_unique<CXMovie>();
    // The database folder is set now because ownership of the source moves to the document on the
    // next line.
    source->SetDatabaseDir(app.m_strDbDir);
    CKVTDoc doc(app, std::move(source));
    // A CannotOpen message is passed on as it stands; other failures get the file name in front.
    if (const LoadResult loaded = doc.OnOpenDocument(o.file); !loaded.ok())
        throw Failure(loaded.status == LoadStatus::CannotOpen
                          ? loaded.message
                          : o.file + " is not an analysis that can be read: " + loaded.message);

    // The movie as the view opens it: the stored rotation applied, the records sized to
    // its frames.
    const std::string moviePath = o.movie.empty() ? kvtbatch_cycle::MovieFromDatabase(app, o.file)
                                                  : std::filesystem::absolute(o.movie).string();
    bool haveMovie = false;
    if (!moviePath.empty()) {
        // OpenMovie takes no argument; the path is handed over through the application state and
        // must be set first.
        app.m_strMoviePath = moviePath;
        haveMovie = doc.OpenMovie();
        // A movie that does not open is fatal when a single frame is wanted or the user named it.
        // Only a movie found through the database, with an all-frame display, may be missing; the
        // code below then warns and goes on.
        if (!haveMovie && (!allPaths || !o.movie.empty()))
            throw Failure("cannot open the movie " + moviePath + ": " +
                          kvtbatch_movie::Reason(doc.Movie()->LastError()));
        if (!haveMovie)
            std::cerr << "kvtbatch snapshot: the analysis's movie " << moviePath
                      << " cannot be opened (" << kvtbatch_movie::Reason(doc.Movie()->LastError())
                      << "); drawing without it\n";
    } else if (!allPaths) {
        throw Failure("the analysis's movie is not recorded in the database; give --movie "
                      "(--paths all and all-raw draw without a movie)");
    }

    // Counted after OpenMovie, since opening can resize the records to the movie's frames.
    const int frames = static_cast<int>(doc.Track().size());
    // Tested before the range check, which would otherwise report the range 0 … -1.
    if (frames == 0)
        throw Failure(o.file + " holds no frames");
    if (o.frame < 0 || o.frame >= frames)
        throw Failure("frame " + std::to_string(o.frame) + " is outside 0 … " +
                      std::to_string(frames - 1));

    MovieSceneOptions options;
    options.currentFrame = o.frame;
    options.mode = choice.mode;
    options.pathDisplay = choice.pathDisplay;
    options.grid = o.grid;
    // No fitting to a window: the picture is made at 1:1.
    options.fit = false;
    MovieScene scene = MovieSceneOf(doc, app, options);

    if (haveMovie) {
        const std::optional<FrameImage> image = doc.Movie()->GetFrameImage(o.frame);
        if (!image)
            throw Failure("frame " + std::to_string(o.frame) + " of " + moviePath +
                          " cannot be decoded");
        scene.frame = ImageFromFrame(*image);
    }
    // An explicit --size wins, then the movie's frame size, then the extent of the tracked points.
    // Without a movie scene.frame is still empty here.
    QSize size = scene.frame.size();
    if (requestedSize)
        size = *requestedSize;
    else if (!haveMovie)
        size = SizeForTrack(doc, scene);
    if (size.isEmpty())
        throw Failure("no point of " + o.file +
                      " is tracked, so the picture has no size; give --size or --movie");
    // Catches sizes whose sides are each within kMaxImageSide but whose area is too large, before
    // memory for the picture is needed.
    if (!IsPlausiblePictureSize(size.width(), size.height()))
        throw Failure(std::string(requestedSize ? "--size asks for" : "the tracked points need") +
                      " a picture of " + std::to_string(size.width()) + "x" +
                      std::to_string(size.height()) +
                      " pixels, more than 64 megapixels; give a smaller --size");
    // At 1:1 the frame fills the image, so frame pixels are image pixels.
    scene.frameSize = size;

    const QImage picture = RenderMoviePicture(scene, size);
    WritePng(picture, o.out);

    Json j;
    j["file"] = o.file;
    // Null when the picture was drawn without a movie, even if the database named one that did not
    // open.
    j["movie"] = haveMovie ? Json(moviePath) : Json();
    j["frame"] = o.frame;
    j["paths"] = o.paths;
    j["grid"] = o.grid;
    j["width"] = picture.width();
    j["height"] = picture.height();
    j["image"] = o.out;
    // Replaces bytes that are not valid UTF-8, since a path may hold them and the default handler
    // would throw.
    std::cout << j.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    return 0;
}

const KvtbatchCommand snapshotCommand(
    "snapshot", "write the movie view's picture of one frame as a PNG image",
    [](CLI::App& sub) -> std::function<int()> {
        auto o = std::make_shared<SnapshotOptions>();
        sub.add_option("FILE", o->file, "analysis file (.kvt)")->required();
        // A negative number passes the parser; RunSnapshot refuses it once the number of records
        // is known.
        sub.add_option("--frame", o->frame, "frame to show (from 0)")->required();
        sub.add_option("--paths", o->paths,
                       "none: the frame and its markers; raw, corrected: the path up to the "
                       "frame; all, all-raw: the points of every frame")
            ->check(CLI::IsMember({"none", "raw", "corrected", "all", "all-raw"}));
        sub.add_flag("--grid", o->grid, "the millimetre grid (calibrated analyses)");
        sub.add_option("--movie", o->movie, "the analysis's movie (default: from the database)");
        sub.add_option("--size", o->size,
                       "picture size WIDTHxHEIGHT for --paths all and all-raw (default: the "
                       "movie's frame size, else room for every tracked point)");
        sub.add_option("--out", o->out, "PNG file to write")->required();
        // Shares ownership of the options, which CLI11 fills after this setup lambda has returned.
        return [o] {
            try {
                return RunSnapshot(*o);
            } catch (const Failure& e) {
                std::cerr << "kvtbatch snapshot: " << e.what() << "\n";
                return 1;
            }
        };
    });

} // namespace
