#pragma once
// The movie values given on the command line instead of a movie: "RATE,WIDTH,HEIGHT".

#include "common/plausible_values.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

struct MovieInfo {
    double rate = 0; // 0: unknown
    int32_t width = 0, height = 0;
};

// The values of `text`, or nothing when it is not three numbers or a value is out of range:
// a rate of 0 or from 1 to 1000 per second, a size within the marker coordinate bound.
inline std::optional<MovieInfo> ParseMovieInfo(const std::string& text) {
    MovieInfo m;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%lf,%d,%d%c", &m.rate, &m.width, &m.height, &tail) != 3 ||
        !(m.rate == 0 || IsPlausibleFrameRate(m.rate)) || m.width < 0 || m.height < 0 ||
        m.width > kMaxMarkerCoordinate || m.height > kMaxMarkerCoordinate)
        return std::nullopt;
    return m;
}
