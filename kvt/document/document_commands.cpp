#include "document_commands.h"

#include "kvt/document/kvt_doc.h"

bool CanSaveAnalysis(const CKVTDoc&) {
    return true;
}

bool CanShowCycleList(const CKVTDoc& doc) {
    return doc.IsMovieOpen() && !doc.m_arrTrack.empty() && doc.m_nCycleCount > 0;
}

bool CanShowVelocity(const CKVTDoc& doc) {
    return CanShowCycleList(doc) && doc.m_dPixelsPerMM != 0;
}

bool CanShowPathGraph(const CKVTDoc& doc) {
    return doc.IsMovieOpen() && !doc.m_arrTrack.empty() && doc.m_nValidFrames > 0;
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
