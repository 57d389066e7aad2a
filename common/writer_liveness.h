#pragma once
// Whether the writer that left a temporary file behind can still be writing it. Temporary
// names carry the writer's host and process identifier; a process of this host that is
// gone never finishes its file, one of another host is left alone (it may be alive).

#include <string>

// This machine's name as it goes into a file name ('/', '-' and control characters → '_').
std::string TemporaryHostName();

// True when process `pid` of this machine may still be running (unknown pids count as
// running).
bool LocalProcessAlive(long pid);

// For a name part "HOST-PID-…" (what follows a temporary's prefix): true when HOST is this
// machine and its process PID is gone.
bool WriterOfTemporaryGone(const std::string& hostPidRest);
