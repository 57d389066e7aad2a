#pragma once
// What the movie view draws of an analysis, gathered in one place for every picture of it:
// the analysis window, playback, `kvtbatch snapshot` and the annotated movie. The marker
// set follows the configured slot count of the settings (4 adds the upper jaw's side
// points to every drawn point) together with the document's own ChaseHorz and lower-jaw
// count, as the view draws it.

#include "kvt/video/movie_draw.h"

class CKVTDoc;
class CKvtAppState;

// The caller's choices for one picture.
struct MovieSceneOptions {
    QImage frame; // the current frame, top-down; null when there is none
    int currentFrame = 0;
    int mode = movieview::kStandBy;
    int pathDisplay = movieview::kPathNone;
    bool grid = false;
    bool fit = true; // false: frame pixels are picture pixels
};

// The scene of the options alone: no document, no records; the scale label in the
// interface font at 12 px.
MovieScene MovieSceneOf(const MovieSceneOptions& options);
// The scene of `doc` with the slot count configured in `settings`. The frame size is the
// document's when `options.frame` is null (the frame's own otherwise); the reference point
// is UpperReference of the records.
MovieScene MovieSceneOf(const CKVTDoc& doc, const CKvtAppState& settings,
                        const MovieSceneOptions& options);
