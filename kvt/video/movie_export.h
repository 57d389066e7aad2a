#pragma once
// The annotated movie: every frame of an analysis's range drawn by the movie view's routine
// (the frame image or the chosen path display, the markers, optionally the grid) and encoded
// as H.264 in MP4 (yuv420p, constant quality) at the movie's frame rate and size, each frame
// keeping its timestamp. No widgets: the analysis window and `kvtbatch export-movie` both
// export through it.
//
// The file is written under a temporary name in the target folder and renamed into place at
// the end; a failed or cancelled export leaves no file (an older file of the name stays).

#include "common/cycle_split.h"
#include "common/track_object.h"
#include "kvt/video/movie_draw.h"

#include <functional>
#include <span>
#include <string>

class IFrameSource;

// The analysis drawn over the frames, gathered from its document by AnnotatedMovieInputOf.
struct AnnotatedMovieInput {
    std::span<const CTrackObject> track; // the track records, one a frame; read, never kept
    FrameRange range;                    // the frames to export (the analysis's exported range)
    // How the analysis is drawn (scale, slot configuration, plane, font; MovieSceneOf). The
    // export sets the records, the frame, the frame size, the reference and the display.
    MovieScene scene = {};
};

struct MovieExportOptions {
    int pathDisplay = 0; // movieview::kPathNone, kPathRaw or kPathCorrected
    bool grid = false;   // the millimetre grid (drawn only with a calibration)
    int crf = 20;        // x264 constant quality
    std::string preset = "veryfast";
};

struct MovieExportResult {
    bool ok = false;
    bool cancelled = false;
    std::string error; // what failed, for the user; empty when ok or cancelled
    int frames = 0;    // frames written
    int width = 0;
    int height = 0;
};

// Called after each frame with the frames done and the total; false stops the export.
using MovieExportProgress = std::function<bool(int done, int total)>;

// Exports the frames of `analysis.range` (clipped to the records and to the movie's frames)
// read from `movie`, each at its timestamp there, to `path`. `movie` must be open in the
// analysis's rotation, and nothing else may read it while the export runs (its frames are
// decoded on a thread of the export's). The picture has the movie's frame size rounded up to
// even sides (the codec needs them).
MovieExportResult ExportAnnotatedMovie(const AnnotatedMovieInput& analysis, IFrameSource& movie,
                                       const MovieExportOptions& options, const std::string& path,
                                       const MovieExportProgress& progress = {});
