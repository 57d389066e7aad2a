#pragma once
// A plain, literal marker search: every sample pixel at every window position, converted
// and compared one by one, the candidate list kept whole. The production search must give
// the same position and window on every input.

#include "kvt/tracking/marker_search.h"

SearchOutcome LiteralFind(const FrameImage& frame, const SearchSettings& settings,
                          const SlotSearch& slot, bool hueSearch);
