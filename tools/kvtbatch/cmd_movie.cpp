// kvtbatch movie MOVIE [--route 0|1|2] [--rotation 0|1|-1|2] [--frame K --out FILE.png]
// [--database DIR]: opens a movie through the movie frame source and prints, as JSON, the
// route taken, the frame count, the frame rate and the frame size (after rotation); with
// --frame and --out, writes frame K in that rotation as a PNG image. A movie that does not
// open, or a frame that cannot be read or written, gives a message on standard error and a
// non-zero exit code.

#include "command_registry.h"
#include "distinct_files.h"
#include "movie_reason.h"

#include "kvt/video/frame_png.h"
#include "kvt/video/movie_library.h"
#include "kvt/video/xmovie.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <optional>

namespace {

using Json = nlohmann::ordered_json;

struct MovieOptions {
    std::string path;
    int route = 0;
    int rotation = 0;
    std::optional<int> frame;
    std::string out;
    std::string database;
};

int RunMovie(const MovieOptions& o) {
    kvtbatch_files::RequireDistinct({{"movie", o.path}}, {{"--out", o.out}});
    CXMovie movie;
    movie.SetQuickTimeAvailable(InitializeMovieLibrary());
    movie.SetDatabaseDir(o.database);
    movie.SetRotation(o.rotation);
    if (!movie.Open(o.path, o.route)) {
        std::cerr << "kvtbatch movie: cannot open " << o.path << ": "
                  << kvtbatch_movie::Reason(movie.LastError()) << "\n";
        return 2;
    }
    int32_t width = 0;
    int32_t height = 0;
    movie.GetNativeSize(width, height);
    if (o.rotation == 1 || o.rotation == -1) {
        std::swap(width, height);
    }
    if (o.frame) {
        const std::optional<FrameImage> image = movie.GetFrameImage(*o.frame);
        if (!image) {
            std::cerr << "kvtbatch movie: frame " << *o.frame << " of " << o.path
                      << " cannot be read (the movie has " << movie.GetFrameCount() << " frames)\n";
            return 3;
        }
        movie.GetFrameSize(width, height);
        if (const std::string error = WriteFrameImagePng(*image, o.out); !error.empty()) {
            std::cerr << "kvtbatch movie: " << error << "\n";
            return 4;
        }
    }
    Json j;
    j["movie"] = o.path;
    j["route"] = movie.IsQuickTimeRoute() ? 1 : 2;
    j["routeName"] = movie.IsQuickTimeRoute() ? "QuickTime" : "DirectShow";
    j["frameCount"] = movie.GetFrameCount();
    j["frameRate"] = movie.GetFrameRate();
    j["width"] = width;
    j["height"] = height;
    j["rotation"] = o.rotation;
    if (o.frame) {
        j["frame"] = *o.frame;
        j["image"] = o.out;
    }
    std::cout << j.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    return 0;
}

const KvtbatchCommand kMovieCommand(
    "movie", "Open a movie: route, frame count, frame rate, size; optionally write a frame",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<MovieOptions>();
        auto frame = std::make_shared<int>(-1);
        sub.add_option("movie", options->path, "Movie file")->required();
        sub.add_option("--route", options->route,
                       "0 by the QuickTime list, 1 QuickTime route, 2 DirectShow route")
            ->check(CLI::IsMember({0, 1, 2}));
        sub.add_option("--rotation", options->rotation,
                       "0 none, 1 quarter turn clockwise, -1 counter-clockwise, 2 mirrored")
            ->check(CLI::IsMember({0, 1, -1, 2}));
        CLI::Option* frameOption = sub.add_option("--frame", *frame, "Zero-based frame to write")
                                       ->check(CLI::NonNegativeNumber);
        CLI::Option* outOption = sub.add_option("--out", options->out, "PNG file for the frame");
        frameOption->needs(outOption);
        outOption->needs(frameOption);
        sub.add_option("--database", options->database,
                       "Database folder holding Mova/movie.ini (the QuickTime list)");
        return [options, frame, frameOption] {
            if (frameOption->count() > 0) {
                options->frame = *frame;
            }
            return RunMovie(*options);
        };
    });

} // namespace
