// velvix-demomovie OUTPUT [--truth FILE.json] [--size WxH] [--fps N] [--cycles N]
// [--seconds S] [--seed N] [--view frontal|sagittal] [--mirror] [--subpixel] [--noise SIGMA]
// [--crf N]: renders the demo movie (H.264 for .mp4 and .mov, MPEG-4 Part 2 for .avi) and
// writes the true marker centres of every frame as JSON beside it (with --subpixel as
// decimals: the markers then sit at exact centres with area-weighted edges). Each cycle needs at least 4 frames (--seconds x --fps); more
// cycles are refused.

#include "common/archive.h"
#include "demo_scene.h"
#include "kvt/video/movie_library.h"
#include "kvt/video/movie_settings.h"
#include "kvt/video/movie_writer.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <span>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

Json Point(const DemoPoint& p) {
    return Json::array({p.x, p.y});
}

Json Point(const DemoPointF& p) {
    return Json::array({p.x, p.y});
}

// Adds Gaussian noise of standard deviation `sigma` to every channel, like a grainy camera.
void AddNoise(std::vector<uint8_t>& rgb, double sigma, std::mt19937& random) {
    std::normal_distribution<double> noise(0.0, sigma);
    for (uint8_t& v : rgb)
        v = static_cast<uint8_t>(std::clamp(std::lround(v + noise(random)), 0L, 255L));
}

Json Marker(const char* name, const uint8_t rgb[3]) {
    Json m;
    m["name"] = name;
    m["rgb"] = Json::array({rgb[0], rgb[1], rgb[2]});
    m["diameter"] = 2 * DemoScene::kMarkerRadius + 1;
    return m;
}

// Writes `text` to a temporary file beside `path`, flushes it and renames it into place.
bool WriteText(const fs::path& path, const std::string& text, std::string* error) {
    return writeFileAtomically(
        path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"velvix-demomovie: renders a demo movie of jaw movement with two markers"};
    std::string output;
    std::string truth;
    std::string size = "640x480";
    DemoSettings s;
    app.add_option("output", output, "Movie file to write (.mp4, .mov or .avi)")->required();
    app.add_option("--truth", truth, "JSON file of the marker centres (default: OUTPUT.json)");
    app.add_option("--size", size, "Picture size WIDTHxHEIGHT (even numbers)");
    app.add_option("--fps", s.fps, "Frames per second")->check(CLI::Range(1, 120));
    app.add_option("--cycles", s.cycles, "Opening-closing cycles")->check(CLI::Range(1, 100));
    app.add_option("--seconds", s.seconds, "Length in seconds")->check(CLI::Range(0.5, 600.0));
    app.add_option("--seed", s.seed, "Seed of the cycle amplitudes and head movement");
    std::string view = "frontal";
    app.add_option("--view", view,
                   "frontal (the chin swings sideways) or sagittal (seen from the side, the chin "
                   "moves down and towards +x)")
        ->check(CLI::IsMember({"frontal", "sagittal"}));
    app.add_flag("--mirror", s.mirror, "Mirror the picture and the positions left to right");
    app.add_flag("--subpixel", s.subpixel,
                 "Markers at exact centres finer than a pixel (antialiased); decimals in the JSON");
    double noise = 0;
    app.add_option("--noise", noise, "Standard deviation of the noise added to every pixel")
        ->check(CLI::Range(0.0, 64.0));
    int crf = 16;
    app.add_option("--crf", crf, "H.264 quality, 0 best to 51 worst (.mp4, .mov)")
        ->check(CLI::Range(0, 51));
    CLI11_PARSE(app, argc, argv);
    s.sagittal = view == "sagittal";

    if (std::sscanf(size.c_str(), "%dx%d", &s.width, &s.height) != 2 || s.width < 64 ||
        s.height < 48 || s.width > 4096 || s.height > 4096 || s.width % 2 || s.height % 2) {
        std::cerr << "velvix-demomovie: --size must be WIDTHxHEIGHT, even, 64x48 to 4096x4096\n";
        return 1;
    }
    const std::string extension = MovieExtension(output);
    MovieWriterOptions options;
    options.width = s.width;
    options.height = s.height;
    options.fpsNum = s.fps;
    options.gop = 2 * s.fps;
    if (extension == ".mp4" || extension == ".mov") {
        options.codec = "libx264";
        options.maxBFrames = 2;
        options.codecOptions = {{"preset", "veryfast"}, {"crf", std::to_string(crf)}};
    } else if (extension == ".avi") {
        options.codec = "mpeg4";
        options.qscale = 2;
    } else {
        std::cerr << "velvix-demomovie: the output must end in .mp4, .mov or .avi\n";
        return 1;
    }
    if (truth.empty()) {
        truth = fs::path(output).replace_extension(".json").string();
    }

    const DemoScene scene(s);
    // A cycle takes at least 4 frames; more cycles would start past the end of the movie.
    if (int64_t{s.cycles} * 4 > scene.FrameCount()) {
        std::cerr << "velvix-demomovie: --cycles " << s.cycles << " needs at least " << 4 * s.cycles
                  << " frames; --seconds " << s.seconds << " at --fps " << s.fps << " gives "
                  << scene.FrameCount() << "\n";
        return 1;
    }

    InitializeMovieLibrary(); // keeps the encoder's own log off the console
    CMovieWriter writer;
    std::vector<uint8_t> rgb(static_cast<size_t>(s.width) * s.height * 3);
    std::mt19937 random(s.seed);
    bool ok = writer.Open(output, options);
    Json frames = Json::array();
    for (int i = 0; ok && i < scene.FrameCount(); ++i) {
        scene.Render(i, rgb.data(), s.width * 3);
        if (noise > 0)
            AddNoise(rgb, noise, random);
        ok = writer.WriteFrame(rgb.data(), s.width * 3);
        if (s.subpixel)
            frames.push_back({{"frame", i},
                              {"upper", Point(scene.UpperExact(i))},
                              {"lower", Point(scene.LowerExact(i))}});
        else
            frames.push_back(
                {{"frame", i}, {"upper", Point(scene.Upper(i))}, {"lower", Point(scene.Lower(i))}});
    }
    if (!ok || !writer.Finish()) {
        std::cerr << "velvix-demomovie: cannot write " << output << ": " << writer.Error() << "\n";
        return 1;
    }

    Json j;
    j["movie"] = fs::path(output).filename().string();
    j["width"] = s.width;
    j["height"] = s.height;
    j["fps"] = s.fps;
    j["frameCount"] = scene.FrameCount();
    j["seed"] = s.seed;
    j["view"] = view;
    j["mirror"] = s.mirror;
    j["subpixel"] = s.subpixel;
    j["markers"] =
        Json::array({Marker("upper", DemoScene::kUpperRgb), Marker("lower", DemoScene::kLowerRgb)});
    Json cycles = Json::array();
    for (const DemoCycle& c : scene.Cycles()) {
        cycles.push_back({{"start", c.start}, {"peak", c.peak}, {"end", c.end}});
    }
    j["cycles"] = cycles;
    j["frames"] = frames;
    if (std::string error; !WriteText(truth, j.dump(1) + "\n", &error)) {
        std::cerr << "velvix-demomovie: " << error << "\n";
        return 1;
    }
    std::cout << output << ": " << scene.FrameCount() << " frames, " << s.width << "x" << s.height
              << " at " << s.fps << " fps; marker centres in " << truth << "\n";
    return 0;
}
