#pragma once
// Dialog and control numbers of the backup program's windows.

namespace bkid {
inline constexpr int kIconApp = 128;
inline constexpr int kDlgProgress = 102;
inline constexpr int kCtlList = 1000;
inline constexpr int kCtlStatus1 = 1003;
inline constexpr int kCtlStatus2 = 1004;
inline constexpr int kCtlProgress = 1005;
inline constexpr int kCtlCancel = 2;
// Dialog 129 (its number is kDlgStop of backup_strings.h).
inline constexpr int kCtlStopCopy = 1;
inline constexpr int kCtlResetFlag = 1000;
inline constexpr int kStopResultStop = 1;
inline constexpr int kStopResultReset = 101;
} // namespace bkid
