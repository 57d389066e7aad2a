#pragma once
// What a backup run reads from the suite settings file: the backup root, the seven source
// folders, the set options and the keys of one set. Nothing is written back.

#include "outside/profile.h"

#include <array>
#include <string>

inline constexpr int kStageCount = 7;

// One stage of a run, in the fixed order of counting and copying. `name` is also the name
// of its folder in the generation folder; its progress row is its index + 1.
struct BackupStage {
    const char* name;       // folder in the backup
    const char* settingKey; // source folder key in [DB_DIR]
    bool databaseGroup;     // true: enabled by the set's _DATABASE key, else by _OTHERS
    int titleString;        // row title in the progress list
};

inline constexpr std::array<BackupStage, kStageCount> kBackupStages = {{
    {"DATABASE", "DATABASE", true, 106},
    {"PHOTO", "PHOTO", false, 107},
    {"REPORT", "REPORT", false, 108},
    {"TEMPLATE", "TEMPLATE", true, 109},
    {"SLIDESHOW", "SLIDESHOW", false, 110},
    {"ANAITEM", "ANAITEMPATH", true, 111},
    {"CALIB", "CALIBPATH", true, 112},
}};

inline constexpr const char* kDamageFlagName = "io_error.txt";

struct BackupSettings {
    std::string program;                          // [DB_DIR] Program
    std::string root;                             // backup root R, ending in "/"
    std::array<std::string, kStageCount> sources; // as written in the settings
    int option = 0;                               // non-zero: one set per weekday
    int sameDay = 0; // non-zero: a second run on the same day reuses that day's generation
};

BackupSettings ReadBackupSettings(const CProfile& suite);

// "CMN" when `option` is 0, else the weekday's set "SUN" … "SAT" (weekday 0 is Sunday).
std::string BackupSetName(int option, int weekday);

struct BackupSetKeys {
    int generationCount = 0; // <set>_SEDAI
    int databaseGroup = 0;   // <set>_DATABASE
    int othersGroup = 0;     // <set>_OTHERS
};

BackupSetKeys ReadBackupSetKeys(const CProfile& suite, const std::string& setName);

// The damage flag file of the database folder; empty when no database folder is set.
std::string DamageFlagPath(const CProfile& suite);
