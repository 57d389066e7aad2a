/*
 * Turns values of the settings file into the structures a run works with, giving a default for
 * each key. The name from BackupSetName is the prefix under which ReadBackupSetKeys finds the keys
 * of a set.
 */
#include "backup/backup_settings.h"

#include "outside/tool.h"

namespace {

constexpr const char* kDbDir = "DB_DIR";
constexpr const char* kBackupSection = "SUBDISK_BACKUP";

} // namespace

BackupSettings ReadBackupSettings(const CProfile& suite) {
    BackupSettings s;
    s.program = suite.GetProfileString(kDbDir, "Program", "");
    // The default root lies below the program folder, so Program has to be read first.
    const std::string defaultRoot = LastDelimAdd(s.program) + "LT8_SubDiskData/";
    s.root = LastDelimAdd(suite.GetProfileString(kBackupSection, "BK_PATH", defaultRoot));
    for (int i = 0; i < kStageCount; ++i)
        s.sources[i] = suite.GetProfileString(kDbDir, kBackupStages[i].settingKey, "");
    s.option = suite.GetProfileInt(kBackupSection, "BK_OPTION", 0);
    s.sameDay = suite.GetProfileInt(kBackupSection, "DOUITSUBI_UWAGAKI", 0);
    return s;
}

std::string BackupSetName(int option, int weekday) {
    static constexpr const char* kWeekdays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    if (option == 0)
        return "CMN";
    // The remainder of a negative number is negative or zero in C++, so 7 is added before the
    // second remainder: -1 gives 6, "SAT", and 7 gives 0, "SUN".
    return kWeekdays[((weekday % 7) + 7) % 7];
}

BackupSetKeys ReadBackupSetKeys(const CProfile& suite, const std::string& setName) {
    BackupSetKeys k;
    k.generationCount = suite.GetProfileInt(kBackupSection, setName + "_SEDAI", 0);
    k.databaseGroup = suite.GetProfileInt(kBackupSection, setName + "_DATABASE", 0);
    k.othersGroup = suite.GetProfileInt(kBackupSection, setName + "_OTHERS", 0);
    return k;
}

std::string DamageFlagPath(const CProfile& suite) {
    const std::string database = suite.GetProfileString(kDbDir, "DATABASE", "");
    // An unset folder stays an empty path, which RunHeadless takes to mean that there is no flag
    // to look for.
    return database.empty() ? std::string() : LastDelimAdd(database) + kDamageFlagName;
}
