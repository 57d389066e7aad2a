#pragma once
// The clock and the time zone of a backup run, passed in so that generation choices and
// log records can be produced at fixed dates.

#include <cstdint>
#include <functional>

// A local calendar day; weekday 0 is Sunday. All zero when the time cannot be converted.
struct LocalDay {
    int year = 0;
    int month = 0;
    int day = 0;
    int weekday = 0;

    // Same year, month and day of month.
    bool SameDate(const LocalDay& other) const {
        return year == other.year && month == other.month && day == other.day;
    }
};

struct BackupTime {
    std::function<int64_t()> now;              // seconds since 1970-01-01 00:00 UTC
    std::function<LocalDay(int64_t)> localDay; // the time zone
};

// The day of `t` in the process's local zone (TZ).
LocalDay LocalZoneDay(int64_t t);
// The day of `t` in a zone `offsetSeconds` east of UTC without daylight saving.
LocalDay OffsetZoneDay(int64_t t, int offsetSeconds);

// The system clock and the local zone.
BackupTime SystemBackupTime();
// A clock that always reads `now`, and the local zone.
BackupTime FixedBackupTime(int64_t now);
