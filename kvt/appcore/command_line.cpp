/*
 * Cuts the argument into 10-character identifiers and returns them only if the length fits and
 * each passes IsSafeIdentifier.
 */
#include "command_line.h"

#include "common/identifiers.h"

std::optional<CommandLineIds> ParseCommandLine(std::string_view argument) {
    constexpr size_t kPart = 10;
    if (argument.size() != kPart && argument.size() != 2 * kPart && argument.size() != 3 * kPart)
        return std::nullopt;
    std::string parts[3];
    for (size_t i = 0; i * kPart < argument.size(); ++i) {
        std::string_view part = argument.substr(i * kPart, kPart);
        if (!IsSafeIdentifier(part))
            return std::nullopt;
        parts[i] = std::string(part);
    }
    // Parts beyond the argument stay "", so 20 characters leave m_strAnalysisId empty.
    return CommandLineIds{parts[0], parts[1], parts[2]};
}
