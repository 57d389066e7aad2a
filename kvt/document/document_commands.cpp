#include "document_commands.h"

#include "kvt/document/kvt_doc.h"

bool CanSaveAnalysis(const CKVTDoc&) {
    return true;
}

namespace {

// A loaded analysis whose movie is missing still has its tracked positions: its cycles,
// paths and graph can be shown (velocities then say that the frame rate is missing).
bool HasFrames(const CKVTDoc& doc) {
    return (doc.IsMovieOpen() || doc.GetMovieState() == MovieState::Missing) &&
           !doc.Track().empty();
}

} // namespace

bool CanShowCycleList(const CKVTDoc& doc) {
    return HasFrames(doc) && doc.CycleCount() > 0;
}

bool CanShowVelocity(const CKVTDoc& doc) {
    return CanShowCycleList(doc) && doc.PixelsPerMM() != 0;
}

bool CanShowPathGraph(const CKVTDoc& doc) {
    return HasFrames(doc) && doc.Results().m_nValidFrames > 0;
}

bool IsDocumentCommandEnabled(const CKVTDoc& doc, int id) {
    switch (id) {
    case ID_SAVE_ANALYSIS:
        return CanSaveAnalysis(doc);
    case ID_CYCLE_LIST:
        return CanShowCycleList(doc);
    case ID_VELOCITY:
        return CanShowVelocity(doc);
    case ID_PATH_GRAPH:
        return CanShowPathGraph(doc);
    default:
        return false;
    }
}
