#pragma once
// A suite of its own for each backup test: a settings file, source folders and a backup
// root in a temporary folder; a host that answers questions from a script; runs at fixed
// clocks in a zone of fixed offset.

#include "backup/backup_job.h"
#include "backup/backup_log.h"
#include "backup/backup_settings.h"
#include "outside/profile.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// 2024-01-01 00:00 UTC, a Monday.
inline constexpr int64_t kMonday = 1704067200;
inline constexpr int64_t kDay = 86400;

// Records every message and answers Yes/No questions from `answers` (then Yes); OK boxes
// get OK. `onStatus` sees every status change.
class ScriptedHost : public CBackupHost {
public:
    int Ask(int id, const std::string& text, int style) override;
    void StatusChanged(const BackupStatus& status, bool force) override;
    void MarkRow(int row) override { rows.push_back(row); }
    void Warn(int id, const std::string& text) override { warned.push_back({id, text}); }

    std::deque<int> answers;
    std::vector<BackupMessage> asked;
    std::vector<int> rows;
    std::vector<std::pair<int, std::string>> warned;
    std::function<void(const BackupStatus&)> onStatus;
    CBackupJob* job = nullptr; // the job being run, for onStatus
};

class BackupTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CProfile Suite() const { return CProfile(m_settings); }
    void Set(const std::string& section, const std::string& key, const std::string& value);
    void SetInt(const std::string& section, const std::string& key, int value) {
        Set(section, key, std::to_string(value));
    }
    // The source folder of `settingKey` (created, and written to the settings).
    fs::path Source(const std::string& settingKey);
    // Backup root R in the settings; enables the database group of set CMN with N generations.
    void CommonSet(int generations);

    // A file with `content` and the given modification time.
    static void WriteFile(const fs::path& path, const std::string& content, int64_t mtime,
                          long nsec = 0);
    static std::string ReadFile(const fs::path& path);
    static int64_t MTime(const fs::path& path);
    // Sets the modification time of `path` (a file or a folder), in whole seconds.
    static void SetTimes(const fs::path& path, int64_t mtime);
    // A folder of this test on a file system other than m_dir's; empty when the machine
    // offers none (/dev/shm).
    fs::path OtherDisk();
    // Files below `folder` whose names start with the copy's temporary prefix.
    static std::vector<fs::path> TempFiles(const fs::path& folder);

    // One run at `now` in a zone `zoneOffset` seconds east of UTC.
    BackupOutcome Run(int64_t now, int zoneOffset = 0);
    std::vector<CBackupLogRecord> Log() const { return ReadBackupLog(m_backup / kLogFileName); }

    fs::path m_dir;      // everything of the test
    fs::path m_settings; // latrix.ini
    fs::path m_backup;   // backup root R
    fs::path m_other;    // made by OtherDisk
    ScriptedHost m_host;
};
