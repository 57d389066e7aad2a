#pragma once
// The backup program's numbered string table (UTF-8), and the texts of its damaged-database
// dialog. The window, the headless run and the tests take every message from here.

#include <initializer_list>
#include <string>

// Status line 1 while counting: "%s [%d]" with this text and the count.
inline constexpr int kStrCounting = 102;          // "ファイル数計測中..."
inline constexpr int kStrStopQuestion = 103;      // Yes/No, No is the default
inline constexpr int kStrCopyFinished = 104;      // OK, no icon
inline constexpr int kStrRowCounting = 105;       // list row 0; rows 1-7 are 106-112
inline constexpr int kStrTargetUnreachable = 113; // OK, error icon
inline constexpr int kStrResetQuestion = 114;     // Yes/No, no icon, two lines
// OK, error icon; "%s" is the folder above the backup folder, which must exist (the backup
// disk is not mounted otherwise).
inline constexpr int kStrTargetDiskMissing = 115;
// OK, error icon; "%s" is the set (CMN or a weekday), which copies nothing.
inline constexpr int kStrNothingSet = 116;
// A warning that does not stop the run; "%s" is the backup folder, which lies on the same
// file system as the data it backs up.
inline constexpr int kStrSameDisk = 117;
// OK, error icon; the first "%s" is the backup folder, the second the source folder that
// holds it (or is it).
inline constexpr int kStrBackupInsideSource = 118;
// OK, error icon; the first "%s" is the source folder, the second the backup folder that
// holds it.
inline constexpr int kStrSourceInsideBackup = 119;
// OK, warning icon; "%s" is the number of entries that were not followed, listed one a line
// after the text (at most kSkippedListed, then string 121 with the number left).
inline constexpr int kStrSkippedEntries = 120;
inline constexpr int kStrSkippedMore = 121;
inline constexpr int kSkippedListed = 20;

// Dialog 129: its number, caption and two lines. Headless runs report it under this number.
inline constexpr int kDlgStop = 129;
inline constexpr const char* kStopDlgCaption = "コピーの中断";
inline constexpr const char* kStopDlgLine1 =
    "データベースが破損している可能性があるためコピーは中断されました。";
inline constexpr const char* kStopDlgLine2 = "サポート担当者に連絡してください。";
inline constexpr const char* kStopDlgStopButton = "コピーを中断する";
inline constexpr const char* kStopDlgResetButton = "破損フラグをリセットしコピーを続行する";

// The message of a failed copy: the file, its target and the system's reason.
std::string FormatCopyError(const std::string& source, const std::string& target,
                            const std::string& reason);

// The text of string `id`; "" for a number the table does not hold.
std::string BkString(int id);

// `text` with each "%s" replaced by the next of `values` in turn (printed as they are).
std::string FormatString(const std::string& text, std::initializer_list<std::string> values);
