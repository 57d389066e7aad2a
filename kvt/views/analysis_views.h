#pragma once
// What the analysis views ask of the analysis document they show: the core document, its
// changes, and the texts of the print header. The program's analysis document implements
// it.

#include "kvt/views/cycle_draw.h"

#include <QMetaObject>

#include <functional>

class CKVTDoc;
class QObject;

class IAnalysisViews {
public:
    virtual ~IAnalysisViews() = default;
    virtual CKVTDoc& Core() = 0;
    // Calls `listener` with the DocChange bits of every operation on the core document,
    // in the thread of `context`, until `context` is destroyed or the connection returned
    // is disconnected.
    virtual QMetaObject::Connection ListenToCore(QObject* context,
                                                 std::function<void(unsigned what)> listener) = 0;
    // Patient and analysis texts of a printed page.
    virtual CyclePageHeader PageHeader() const = 0;
};
