// The movie values given to `kvtbatch horizontal` instead of a movie: what is accepted lies
// in the plausible ranges and reads back the same when written out again.

#include "fuzz_check.h"

#include "tools/kvtbatch/movie_info.h"

#include <cmath>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<MovieInfo> m = ParseMovieInfo(text);
    if (!m)
        return 0;
    FUZZ_CHECK(m->rate == 0 || IsPlausibleFrameRate(m->rate));
    FUZZ_CHECK(m->width >= 0 && m->width <= kMaxMarkerCoordinate);
    FUZZ_CHECK(m->height >= 0 && m->height <= kMaxMarkerCoordinate);
    char again[96];
    std::snprintf(again, sizeof again, "%.17g,%d,%d", m->rate, m->width, m->height);
    const std::optional<MovieInfo> back = ParseMovieInfo(again);
    FUZZ_CHECK(back && back->rate == m->rate && back->width == m->width &&
               back->height == m->height);
    return 0;
}
