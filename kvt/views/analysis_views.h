#pragma once
// What the analysis views ask of the analysis document they show: the core document, the
// revalidation after the user changed cycle flags, and the texts of the print header. The
// program's analysis document implements it.

#include "kvt/views/cycle_draw.h"

class CKVTDoc;

class IAnalysisViews {
public:
    virtual ~IAnalysisViews() = default;
    virtual CKVTDoc& Core() = 0;
    // Mean paths and mean velocity curves again, the value lists of the open cycle and
    // velocity windows refreshed, and the document marked modified.
    virtual void RecomputeMeans() = 0;
    // Redraws the open cycle and velocity windows.
    virtual void RedrawCycleViews() = 0;
    // Patient and analysis texts of a printed page.
    virtual CyclePageHeader PageHeader() const = 0;
};
