#pragma once
// A backup run without a window, for scheduled runs: progress lines on the error stream,
// one JSON object with the result on the output stream. Nothing is asked: the damage flag
// is answered by `onDamage` (reset also confirms message 114), and the stop question that
// follows a failed copy is answered Yes.

#include "backup/backup_time.h"
#include "outside/profile.h"

#include <ostream>

enum class OnDamage { kStop, kReset };

// Returns the exit status: 0 when the backup completed, 1 otherwise.
int RunHeadless(const CProfile& suite, const BackupTime& time, OnDamage onDamage, std::ostream& out,
                std::ostream& err);

// SIGINT and SIGTERM end a headless run as a closed window does: the file being copied
// is dropped, the log record says not completed, and the JSON is still printed.
void InstallHeadlessStopSignals();
