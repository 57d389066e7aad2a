/*
 * Decides from a temporary file's name whether its writer has ended, answering no whenever that is
 * uncertain.
 */
#include "writer_liveness.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

std::string TemporaryHostName() {
    char host[256] = {};
    // The last byte is held back so that a truncated name still ends in zero.
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == 0)
        return "host";
    std::string out(host);
    for (char& c : out) // the name goes into a file name
        if (c == '/' || c == '-' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    return out;
}

bool LocalProcessAlive(long pid) {
    if (pid <= 0)
        return true; // unknown: keep the file
    // Signal 0 delivers nothing and just tests for existence. Other errors, such as EPERM, mean
    // the process exists.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

bool WriterOfTemporaryGone(const std::string& rest) {
    // HOST-PID-… ; the host name itself holds no '-'.
    const size_t dash1 = rest.find('-');
    if (dash1 == std::string::npos || rest.compare(0, dash1, TemporaryHostName()) != 0)
        return false;
    const char* digits = rest.c_str() + dash1 + 1;
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    return end != digits && *end == '-' && !LocalProcessAlive(pid);
}
