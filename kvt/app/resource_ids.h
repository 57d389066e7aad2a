#pragma once
// Resource numbers of the analysis program's windows: command ids (32771 and up and the
// framework's own), control ids (1000 and up), bars, dialogs and document templates.

#include "framework/std_ids.h"

namespace kvtid {

// Document templates (the resource id also names the window's title string).
inline constexpr int kTplAnalysis = 128;
inline constexpr int kTplCycle = 130;
inline constexpr int kTplCompare = 131;
inline constexpr int kTplVelocity = 155;
inline constexpr int kTplGraph = 157;
inline constexpr int kTplHorizontal = 176;

// Application and document commands.
inline constexpr int kCmdSettings = 32798;
inline constexpr int kCmdSave = 32799;
inline constexpr int kCmdPathList = 32786;
inline constexpr int kCmdVelocity = 32828;
inline constexpr int kCmdPathGraph = 32832;
inline constexpr int kCmdTracking = 32781;
inline constexpr int kCmdAbout = fw::kIdAppAbout;
inline constexpr int kCmdExit = fw::kIdAppExit;
inline constexpr int kCmdClose = fw::kIdFileClose;
inline constexpr int kCmdPrint = fw::kIdFilePrint;
// Movie view commands.
inline constexpr int kCmdCalibration = 32784;
inline constexpr int kCmdFitWindow = 32785;
inline constexpr int kCmdGrid = 32787;
inline constexpr int kCmdStandBy = 32776;
inline constexpr int kCmdPlay = 32772;
inline constexpr int kCmdPause = 32774;
inline constexpr int kCmdStop = 32773;
inline constexpr int kCmdImage = 32780;
inline constexpr int kCmdCorrectedPath = 32782;
inline constexpr int kCmdAllPaths = 32777;
inline constexpr int kCmdCorrection = 32779;
inline constexpr int kCmdCalibOk = 32809;
inline constexpr int kCmdCalibCancel = 32810;
inline constexpr int kCmdMoveImage = 32818;
inline constexpr int kCmdTwoPoints = 32815;
inline constexpr int kCmdRotateCw = 32790;
inline constexpr int kCmdRotateCcw = 32791;
inline constexpr int kCmdRotateNone = 32792;
inline constexpr int kCmdMirror = 32824;
// Exports of the file menu: per-frame marker data (CSV) and the annotated movie.
inline constexpr int kCmdExportTrack = 32850;
inline constexpr int kCmdExportMovie = 32851;

// Toolbars and dialog bars.
inline constexpr int kBarApp = 128;
inline constexpr int kBarAnalysis = 130;
inline constexpr int kBarPlayback = 160;
inline constexpr int kBarPaths = 164;
inline constexpr int kBarCalibration = 162;
inline constexpr int kDlgBarPatient = 128;
inline constexpr int kDlgBarAnalysis = 103;
inline constexpr int kDlgBarDisplaySize = 162;

// Dialogs.
inline constexpr int kDlgAnalysisBar = 152;
inline constexpr int kDlgPatientBar = 151;
inline constexpr int kDlgSplash = 171;
inline constexpr int kDlgPlane = 186;
inline constexpr int kDlgCombination = 187;

// Analysis bar controls.
inline constexpr int kCtlPlane = 1072;
inline constexpr int kCtlDate = 1050;
inline constexpr int kCtlComment = 1045;
// Display-size bar.
inline constexpr int kCtlDisplaySize = 1057;

// Patient bar controls.
inline constexpr int kCtlRegNo = 1042;
inline constexpr int kCtlPatientId = 1036;
inline constexpr int kCtlKana = 1041;
inline constexpr int kCtlName = 1037;
inline constexpr int kCtlBirthYear = 1038;
inline constexpr int kCtlBirthMonth = 1039;
inline constexpr int kCtlBirthDay = 1040;
inline constexpr int kCtlMale = 1049;
inline constexpr int kCtlFemale = 1014;
inline constexpr int kCtlPatientComment = 1045;

// Plane dialog.
inline constexpr int kCtlFrontal = 1106;
inline constexpr int kCtlSagittal = 1107;
inline constexpr int kCtlHorizontal = 1014;
// Combined-operation dialog.
inline constexpr int kCtl3DData = 1108;
inline constexpr int kCtlHorizontalData = 1014;
inline constexpr int kCtlCompare = 1109;
inline constexpr int kCtlCombination = 1015;

} // namespace kvtid
