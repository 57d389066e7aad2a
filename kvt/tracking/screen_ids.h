#pragma once
// Control, command and cursor ids of the marker setting and tracking screen and of the
// marker setting dialog, so that code and tests address them by the ids they carry.

namespace hisid {
// Tracking screen (dialog 133).
inline constexpr int kDialog = 133;
inline constexpr int kPicture = 1004;
inline constexpr int kMarkerSetting = 1066;
inline constexpr int kRangeSetting = 1067;
inline constexpr int kClearCurrent = 1055;
inline constexpr int kClearAll = 1054;
inline constexpr int kActualSize = 1030;
inline constexpr int kFitSize = 1031;
inline constexpr int kList = 1026;
inline constexpr int kNextError = 1063;
inline constexpr int kMode = 1087;
inline constexpr int kTolerance = 1084;
inline constexpr int kToleranceSpin = 1090;
inline constexpr int kRate = 1085;
inline constexpr int kRateSpin = 1092;
inline constexpr int kModeC = 1098;
inline constexpr int kHue = 1086;
inline constexpr int kSaturation = 1089;
inline constexpr int kLightness = 1088;
inline constexpr int kResetPercent = 1099;
inline constexpr int kResult = 1096;
inline constexpr int kSlider = 1051;
inline constexpr int kStart = 1027;
inline constexpr int kCounter = 1011;
inline constexpr int kEnd = 1028;
inline constexpr int kTest = 1008;
inline constexpr int kRun = 1006;
inline constexpr int kStop = 1010;
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
// Undo and redo of marker corrections, beside the list.
inline constexpr int kUndo = 1201;
inline constexpr int kRedo = 1202;

// Cursors of the screen's picture: over a marker, dragging one.
inline constexpr int kCursorOverMarker = 140;
inline constexpr int kCursorDragMarker = 141;
} // namespace hisid

namespace setmarkerid {
// Marker setting dialog (168) and its drawing area (169).
inline constexpr int kDialog = 168;
inline constexpr int kPreview = 169;
inline constexpr int kPicture = 1004;
inline constexpr int kSlider = 1060;
inline constexpr int kZoomList = 1061;
inline constexpr int kCounter = 1067;
inline constexpr int kClosedOk = 1092;
inline constexpr int kOpenOk = 1009;
inline constexpr int kInstruction = 1094;
// Toolbar commands.
inline constexpr int kCmdOk = 32819;
inline constexpr int kCmdCancel = 32820;
inline constexpr int kCmdRotateLeft = 32822;
inline constexpr int kCmdRotateRight = 32823;
inline constexpr int kCmdMirror = 32826;
// Cursor of a new rectangle.
inline constexpr int kCursorNewRect = 155;

// Purposes of the dialog.
inline constexpr int kModeSamples = 0;
inline constexpr int kModeRanges = 1;
inline constexpr int kModeClosedOpen = 2;
} // namespace setmarkerid
