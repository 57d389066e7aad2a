#pragma once
// Resource numbers of the viewer's window: commands, the dialog bar and its lists, the
// toolbar and the about box.

#include "framework/std_ids.h"

namespace svid {

// Navigation commands.
inline constexpr int kCmdPreviousStep = 32771;
inline constexpr int kCmdNextStep = 32772;
inline constexpr int kCmdNextCategory = 32773;
inline constexpr int kCmdPreviousCategory = 32774;
inline constexpr int kCmdFirstCategory = 32776;
inline constexpr int kCmdReloadSteps = 32780;
// File and application commands.
inline constexpr int kCmdPrint = fw::kIdFilePrint;
inline constexpr int kCmdPrintPreview = 57609;
inline constexpr int kCmdPrintSetup = fw::kIdFilePrintSetup;
inline constexpr int kCmdAbout = fw::kIdAppAbout;
inline constexpr int kCmdExit = fw::kIdAppExit;

// The document template, the main frame's toolbar and its dialog bar.
inline constexpr int kTplStepview = 128;
inline constexpr int kToolBar = 128;
inline constexpr int kDlgBar = 128;
inline constexpr int kCtlCategoryList = 1000;
inline constexpr int kCtlStepList = 1001;
// Widths of the two lists in dialog units.
inline constexpr int kCategoryListWidth = 121;
inline constexpr int kStepListWidth = 100;

// The about box.
inline constexpr int kDlgAbout = 100;

} // namespace svid
