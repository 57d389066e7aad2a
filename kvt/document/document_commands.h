#pragma once
// The commands the analysis document handles for its frames' toolbars, and when each is
// enabled.

class CKVTDoc;

inline constexpr int ID_SAVE_ANALYSIS = 32799;
inline constexpr int ID_CYCLE_LIST = 32786; // movement path list
inline constexpr int ID_VELOCITY = 32828;
inline constexpr int ID_PATH_GRAPH = 32832;

// Save: always.
bool CanSaveAnalysis(const CKVTDoc& doc);
// Movement path list: a movie is open, there are track records and at least one cycle.
bool CanShowCycleList(const CKVTDoc& doc);
// Velocity: as the path list, and the document is calibrated.
bool CanShowVelocity(const CKVTDoc& doc);
// Path graph: a movie is open, there are track records and frames with an upper point.
bool CanShowPathGraph(const CKVTDoc& doc);
// The rule of command `id`; false for a command the document does not handle.
bool IsDocumentCommandEnabled(const CKVTDoc& doc, int id);
