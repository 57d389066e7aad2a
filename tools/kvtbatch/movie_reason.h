#pragma once
// The reason a movie did not open, for a command-line message: the movie source's error
// without the window message's code line ("DxMediaFile: 0x…(…)" and the blank line).

#include <string>

namespace kvtbatch_movie {

inline std::string Reason(const std::string& error) {
    const std::string head = "DxMediaFile: 0x";
    const size_t gap = error.find("\n\n");
    if (error.rfind(head, 0) == 0 && gap != std::string::npos)
        return error.substr(gap + 2);
    return error;
}

} // namespace kvtbatch_movie
