// The INI store: any file content is read without fault; a value written reads back, and
// writing one key leaves the other keys as they were.

#include "fuzz_check.h"

#include "outside/profile.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                              ("velvix_fuzz_" + std::to_string(getpid()) + ".ini");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const CProfile profile(file);
    // Section and key names taken from the input's first line, when it has one.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string first = text.substr(0, std::min<size_t>(text.find('\n'), 16));
    const std::string other = profile.GetProfileString("GLOBAL", "CycleType", "none");
    const std::string mine = profile.GetProfileString(first, "KEY", "none");
    profile.GetProfileInt(first, first, 7);
    FUZZ_CHECK(profile.WriteProfileString("FUZZ", "VALUE", "written value"));
    FUZZ_CHECK(profile.GetProfileString("FUZZ", "VALUE", "") == "written value");
    if (first != "FUZZ" && first.find_first_of("[]=\r\n") == std::string::npos)
        FUZZ_CHECK(profile.GetProfileString("GLOBAL", "CycleType", "none") == other);
    (void)mine;
    return 0;
}
