/*
 * Tries up to three searches over the log and returns from the first that succeeds: a record of
 * today, a number the set has not used, the set's oldest record. A free number is therefore used
 * up before any older backup is overwritten.
 */
#include "backup/generation.h"

GenerationChoice ChooseGeneration(bool logExists, const std::vector<CBackupLogRecord>& log,
                                  const std::string& setName, int generationCount,
                                  int sameDayOption, const LocalDay& today,
                                  const std::function<LocalDay(int64_t)>& localDay) {
    if (!logExists)
        return {1, kLogAppend};

    if (sameDayOption != 0) {
        for (const CBackupLogRecord& r : log) {
            // Calendar dates count, not elapsed hours: a run at 23:50 is not reused at 00:10.
            if (!localDay(r.savedAt).SameDate(today))
                continue;
            if (r.generation >= 1 && r.generation <= generationCount)
                return {r.generation, kLogReplace};
            break;
        }
    }

    // With a count of 3 and records for 1 and 3, this picks 2.
    for (int g = 1; g <= generationCount; ++g) {
        bool used = false;
        for (const CBackupLogRecord& r : log) {
            if (r.generation == g && r.SetName() == setName) {
                used = true;
                break;
            }
        }
        if (!used)
            return {g, kLogAppend};
    }

    const CBackupLogRecord* oldest = nullptr;
    for (const CBackupLogRecord& r : log) {
        if (r.SetName() == setName && (!oldest || r.savedAt < oldest->savedAt))
            oldest = &r;
    }
    // No record is found here only when generationCount is 0 or less, since otherwise the loop
    // above has seen one for each number.
    return {oldest ? oldest->generation : 0, kLogReplace};
}
