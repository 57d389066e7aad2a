#pragma once
// Command-line checks of measured values: a frame rate or a calibration outside the
// plausible range (or NaN, infinity, text) is refused before any work starts.

#include "common/plausible_values.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>
#include <string>

namespace kvtbatch_checks {

inline CLI::Validator PlausibleValue(bool (*plausible)(double), std::string (*range)(),
                                     const std::string& name) {
    return CLI::Validator(
        [plausible, range](std::string& text) -> std::string {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            if (text.empty() || end != text.c_str() + text.size() || !plausible(v))
                return "\"" + text + "\" refused: " + range();
            return {};
        },
        name);
}

inline CLI::Validator FrameRate() {
    return PlausibleValue(IsPlausibleFrameRate, FrameRateRangeText, "FPS in [1, 1000]");
}

inline CLI::Validator PixelsPerMM() {
    return PlausibleValue(IsPlausiblePixelsPerMM, PixelsPerMMRangeText, "PX/MM in [0.01, 1000]");
}

// A share in percent, 0 … 100.
inline CLI::Validator Percent() {
    return PlausibleValue([](double v) { return std::isfinite(v) && v >= 0 && v <= 100; },
                          [] { return std::string("give a percentage from 0 to 100"); },
                          "PERCENT in [0, 100]");
}

} // namespace kvtbatch_checks
