#pragma once
// Patient keys and photo and analysis identifiers become folder and file names. Only the
// characters such identifiers hold are accepted, so none can name another path.

#include <string_view>

// True for 1 to 20 characters, each an ASCII letter, digit, '-' or '_'.
inline bool IsSafeIdentifier(std::string_view id) {
    if (id.empty() || id.size() > 20)
        return false;
    for (char c : id) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                        (c >= 'a' && c <= 'z') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}
