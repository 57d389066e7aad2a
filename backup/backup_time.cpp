/*
 * Converts seconds to calendar days and pairs a clock with a zone function. Both conversions end
 * in FromTm, which turns a failed one into the all-zero day.
 */
#include "backup/backup_time.h"

#include <ctime>

namespace {

LocalDay FromTm(const std::tm* tm) {
    if (!tm)
        return {};
    // A tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return {tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday, tm->tm_wday};
}

} // namespace

LocalDay LocalZoneDay(int64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    return FromTm(localtime_r(&tt, &tm));
}

LocalDay OffsetZoneDay(int64_t t, int offsetSeconds) {
    // Moving the time and reading it as UTC gives the zone's date: 82800 (23:00) plus 7200 falls
    // on January 2.
    const std::time_t tt = static_cast<std::time_t>(t + offsetSeconds);
    std::tm tm{};
    return FromTm(gmtime_r(&tt, &tm));
}

BackupTime SystemBackupTime() {
    return {[] { return static_cast<int64_t>(std::time(nullptr)); }, LocalZoneDay};
}

BackupTime FixedBackupTime(int64_t now) {
    return {[now] { return now; }, LocalZoneDay};
}
