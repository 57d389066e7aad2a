/*
 * Decides which movie paths go through the QuickTime route. The setting's raw text is read from
 * the ini file or defaulted, then split into bare extensions, and a path's dotted extension is
 * compared with them. Both sides are lower-cased beforehand, so the comparison itself is exact.
 */
#include "kvt/video/movie_settings.h"

#include "outside/profile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

std::string ReadQuickTimeSetting(const std::string& databaseDir) {
    if (databaseDir.empty()) {
        return kDefaultQuickTimeList;
    }
    std::string dir = databaseDir;
    if (dir.back() != '/' && dir.back() != '\\') {
        dir += '/';
    }
    std::string value = CProfile(dir + "Mova/movie.ini")
                            .GetProfileString("QNMOVIE", "QUICKTIME", kDefaultQuickTimeList);
    if (value.size() > 1000) {
        value.resize(1000);
    }
    return value;
}

std::vector<std::string> ParseQuickTimeList(const std::string& value) {
    std::string list = Lower(value);
    const auto first = list.find_first_not_of(';');
    if (first == std::string::npos) {
        return {};
    }
    // Trims outer separators: ";mov;;mp4;" has first 1 and last 8, which leaves "mov;;mp4".
    list = list.substr(first, list.find_last_not_of(';') - first + 1);
    std::vector<std::string> items;
    size_t at = 0;
    while (at <= list.size()) {
        // After the last separator find gives npos, capped here to the size, so the final item is
        // taken and `at` then passes the end.
        const auto end = std::min(list.find(';', at), list.size());
        if (end > at) {
            items.push_back(list.substr(at, end - at));
        }
        at = end + 1;
    }
    return items;
}

std::string MovieExtension(const std::string& path) {
    return Lower(std::filesystem::path(path).extension().string());
}

bool IsInQuickTimeList(const std::string& extension, const std::vector<std::string>& list) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& item) { return extension == "." + item; });
}
