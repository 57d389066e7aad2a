#pragma once
// Which generation folder a run writes to, and how its log record goes into the log.

#include "backup/backup_log.h"
#include "backup/backup_time.h"

#include <functional>
#include <string>
#include <vector>

struct GenerationChoice {
    int generation = 1;
    int logMode = kLogAppend;
};

// Without a log: generation 1, appended. With the same-day option, the first record
// written on `today` (any set) whose generation lies in 1 … count is reused and replaced.
// Else the lowest generation 1 … count without a record of `setName` is appended. Else
// (all in use, or count ≤ 0) the generation of the set's oldest record is reused and
// replaced (the earlier record wins on equal times); 0 when the set has no record.
GenerationChoice ChooseGeneration(bool logExists, const std::vector<CBackupLogRecord>& log,
                                  const std::string& setName, int generationCount,
                                  int sameDayOption, const LocalDay& today,
                                  const std::function<LocalDay(int64_t)>& localDay);
