#pragma once
// What a harness asserts beyond "no crash": a failed property aborts with a message, which
// libFuzzer records as a finding.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);      \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// A scratch file of this process holding `data` (rewritten on every call), for readers that
// take a path.
inline std::filesystem::path FuzzScratchFile(const uint8_t* data, size_t size,
                                             const std::string& suffix) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("velvix_fuzz_" + std::to_string(getpid()) + suffix);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return file;
}
