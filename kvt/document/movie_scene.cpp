/*
 * Turns an open analysis, the configured slot count and the caller's view options into the scene
 * the movie drawing takes. The overload without a document is the base; the one with a document
 * adds its records and scale, and the annotated movie input is built on that.
 */
#include "kvt/document/movie_scene.h"

#include "kvt/appcore/app_state.h"
#include "kvt/document/kvt_doc.h"
#include "kvt/document/track_export.h"
#include "kvt/video/movie_export.h"
#include "outside/tools_draw.h"

MovieScene MovieSceneOf(const MovieSceneOptions& o) {
    MovieScene s{.frame = o.frame,
                 .currentFrame = o.currentFrame,
                 .mode = o.mode,
                 .pathDisplay = o.pathDisplay,
                 .grid = o.grid,
                 .fit = o.fit};
    s.font = QFont(QString::fromUtf8(kUiFontFamily));
    s.font.setPixelSize(12);
    return s;
}

MovieScene MovieSceneOf(const CKVTDoc& doc, const CKvtAppState& settings,
                        const MovieSceneOptions& options) {
    MovieScene s = MovieSceneOf(options);
    // A given frame brings its own size, so the document's is taken only without one and when both
    // sides are positive.
    if (options.frame.isNull() && doc.FrameWidth() > 0 && doc.FrameHeight() > 0)
        s.frameSize = QSize(doc.FrameWidth(), doc.FrameHeight());
    s.track = doc.Track();
    s.pixelsPerMM = doc.PixelsPerMM();
    s.reference = UpperReference(doc.Track());
    s.slotCount = settings.m_nSlotCount;
    s.chaseHorz = doc.ChaseHorz();
    s.pointUsed = doc.PointUsed();
    s.direction = doc.Direction();
    return s;
}

AnnotatedMovieInput AnnotatedMovieInputOf(const CKVTDoc& doc) {
    MovieSceneOptions options;
    // With no frame set, the scene gets the document's size.
    options.fit = false;
    return {.track = doc.Track(),
            .range = ExportedFrameRange(doc),
            .scene = MovieSceneOf(doc, doc.App(), options)};
}
