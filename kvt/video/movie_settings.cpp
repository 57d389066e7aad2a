#include "kvt/video/movie_settings.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::string ReadIniString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& fallback) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fallback;
    }
    const std::string wantSection = Lower(section);
    const std::string wantKey = Lower(key);
    bool inSection = false;
    bool firstLine = true;
    std::string line;
    while (std::getline(in, line)) {
        if (firstLine && line.rfind("\xEF\xBB\xBF", 0) == 0) {
            line.erase(0, 3);
        }
        firstLine = false;
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            const auto close = line.find(']');
            inSection =
                close != std::string::npos && Lower(Trim(line.substr(1, close - 1))) == wantSection;
            continue;
        }
        const auto eq = line.find('=');
        if (!inSection || eq == std::string::npos || Lower(Trim(line.substr(0, eq))) != wantKey) {
            continue;
        }
        std::string value = Trim(line.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return fallback;
}

std::string ReadQuickTimeSetting(const std::string& databaseDir) {
    if (databaseDir.empty()) {
        return kDefaultQuickTimeList;
    }
    std::string dir = databaseDir;
    if (dir.back() != '/' && dir.back() != '\\') {
        dir += '/';
    }
    std::string value =
        ReadIniString(dir + "Mova/movie.ini", "QNMOVIE", "QUICKTIME", kDefaultQuickTimeList);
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
    list = list.substr(first, list.find_last_not_of(';') - first + 1);
    std::vector<std::string> items;
    size_t at = 0;
    while (at <= list.size()) {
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
