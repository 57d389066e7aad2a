/*
 * Runs the save steps in order while one session object stays in scope, and turns the first
 * failure into the matching result.
 */
#include "outside/record_save.h"

RecordSaveStep SaveFileWithRecord(const std::string& dbDir, const RecordSaveSteps& steps) {
    CMovaSaveSession session(dbDir);
    if (session.Status() != kRlOk)
        return RecordSaveStep::Database;
    // `prepare` may be left empty; `write` and `record` are called without a test, so both must be
    // set.
    if (steps.prepare && !steps.prepare(session))
        return RecordSaveStep::Prepare;
    if (!steps.write())
        return RecordSaveStep::File; // the session aborts the transaction
    return session.Commit(steps.record()) == kRlOk ? RecordSaveStep::Done : RecordSaveStep::Record;
}
