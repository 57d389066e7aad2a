#pragma once
// What `kvtbatch analyse` and `kvtbatch values` share: reading an analysis file and running
// its analysis with the frame rate of its movie (or of an option) and the settings.

#include "kvt/appcore/app_state.h"
#include "kvt/document/kvt_doc.h"
#include "kvt/document/kvt_readers.h"
#include "kvt/video/movie_library.h"
#include "kvt/video/xmovie.h"
#include "movie_reason.h"
#include "outside/qntools.h"
#include "value_checks.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvtbatch_cycle {

struct AnalyseOptions {
    std::string file;
    std::string movie;
    std::optional<double> frameRate;
    std::optional<int> cycleType;
};

// `withFile` false: the command declares the analysis file itself.
inline void AddAnalyseOptions(CLI::App& sub, AnalyseOptions& o, bool withFile = true) {
    if (withFile)
        sub.add_option("FILE", o.file, "analysis file (.kvt)")->required()->check(CLI::ExistingFile);
    CLI::Option* movie =
        sub.add_option("--movie", o.movie, "the analysis's movie (default: from the database)")
            ->check(CLI::ExistingFile);
    sub.add_option("--frame-rate", o.frameRate,
                   "frames per second when the movie cannot be found (none: no velocities)")
        ->excludes(movie)
        ->check(kvtbatch_checks::FrameRate());
    sub.add_option("--cycle-type", o.cycleType,
                   "smoothing of the extremum method (setting "
                   "CycleType): 0 six samples, 1 three")
        ->check(CLI::IsMember({0, 1}));
}

struct AnalysedFile {
    std::unique_ptr<CKvtAppState> app; // outlives the document, which refers to it
    std::unique_ptr<CKVTDoc> doc;
    std::vector<CycleSpan> cycles;
    std::string movie;           // the movie whose frame rate was used; "" when none
    std::string frameRateSource; // "movie", "option" or "none"
};

// The movie of an analysis file in the patient's data folder (the folder's name is the
// patient key), as the database records it; "" when it cannot be found.
inline std::string MovieFromDatabase(const CKvtAppState& app, const std::string& file) {
    const std::filesystem::path path = std::filesystem::absolute(file);
    return AnalysisMoviePath(app, path.parent_path().filename().string(), path.string());
}

// Reads the file and analyses it as the movie view does after opening a saved analysis.
// Throws std::runtime_error with a message for the user when the file or the movie given
// cannot be opened.
inline AnalysedFile LoadAndAnalyse(const AnalyseOptions& o) {
    AnalysedFile a;
    a.app = std::make_unique<CKvtAppState>(CProfile(CQNTools::GetProfilePath()));
    a.app->ReadSettings();
    a.app->DeriveDataFolders();
    if (o.cycleType)
        a.app->m_settings.m_nCycleType = *o.cycleType;
    // Without this the movie route of .mov and .mp4 files counts as unavailable.
    a.app->m_bQuickTime = InitializeMovieLibrary();
    auto movie = std::make_unique<CXMovie>();
    movie->SetDatabaseDir(a.app->m_strDbDir);
    a.doc = std::make_unique<CKVTDoc>(*a.app, std::move(movie));
    if (const LoadResult loaded = a.doc->OnOpenDocument(o.file); !loaded.ok())
        throw std::runtime_error(loaded.message);

    const std::string moviePath = o.movie.empty() ? MovieFromDatabase(*a.app, o.file)
                                                  : std::filesystem::absolute(o.movie).string();
    bool opened = false;
    if (!moviePath.empty()) {
        a.app->m_strMoviePath = moviePath;
        opened = a.doc->OpenMovie();
        if (!opened && !o.movie.empty())
            throw std::runtime_error("cannot open the movie " + o.movie + ": " +
                                     kvtbatch_movie::Reason(a.doc->Movie()->LastError()));
    }
    if (opened) {
        a.movie = moviePath;
        a.frameRateSource = "movie";
    } else if (o.frameRate) {
        a.doc->SetFrameRate(*o.frameRate);
        a.frameRateSource = "option";
    } else {
        a.doc->SetFrameRate(0);
        a.frameRateSource = "none";
    }
    a.doc->Analyse(&a.cycles);
    return a;
}

} // namespace kvtbatch_cycle
