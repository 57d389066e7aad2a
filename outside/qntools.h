#pragma once
// Where the suite keeps its settings. The environment variable VELVIX_SETTINGS_DIR moves
// all of them (the analysis programs' profile and the suite settings file) to one folder,
// so tests and the demo run beside, not over, a real installation. Without it the folder
// is $XDG_CONFIG_HOME/velvix (or ~/.config/velvix).

#include <filesystem>
#include <string>

inline constexpr const char* kSettingsDirVariable = "VELVIX_SETTINGS_DIR";

// The folder holding every suite settings file.
std::filesystem::path SuiteSettingsDir();

class CQNTools {
public:
    // The private profile file holding the analysis programs' settings ("kvt.ini").
    static std::string GetProfilePath();
};

// The host suite's settings file ("latrix.ini"), read by the backup tool.
std::string GetIniFileName();
