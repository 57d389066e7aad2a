/*
 * Derives the settings paths from the environment anew on each call; the first variable that is
 * set and not empty decides, with the working directory as last resort. Nothing here creates the
 * folder.
 */
#include "qntools.h"

#include <cstdlib>

std::filesystem::path SuiteSettingsDir() {
    if (const char* dir = std::getenv(kSettingsDirVariable); dir && *dir)
        return std::filesystem::path(dir);
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "velvix";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".config" / "velvix";
    return std::filesystem::current_path() / "velvix-settings";
}

std::string CQNTools::GetProfilePath() {
    return (SuiteSettingsDir() / "kvt.ini").string();
}

std::string GetIniFileName() {
    return (SuiteSettingsDir() / "latrix.ini").string();
}
