#pragma once
// Numbers of the window strings in the program's string table; Res (qt_strings.h) gives
// their text as QString.

#include "kvt/appcore/qt_strings.h"

// Titles of the document templates (also the main window's title, 128).
inline constexpr int kStrAppTitle = 128;      // "Velvix 2.0"
inline constexpr int kStrTplCycle = 130;      // "運動経路一覧"
inline constexpr int kStrTplVelocity = 155;   // "速度ｻｲｸﾙ"
inline constexpr int kStrTplGraph = 157;      // "運動経路グラフ"
inline constexpr int kStrTplHorizontal = 176; // "水平面"
// Toolbar captions.
inline constexpr int kStrBarApp = 177;
inline constexpr int kStrBarAnalysis = 178;
inline constexpr int kStrBarPlayback = 180;
inline constexpr int kStrBarPaths = 181;
inline constexpr int kStrBarCalibration = 182;
// Titles and texts of the analysis window.
inline constexpr int kStrNewAnalysis = 222; // "新規解析"
// Failures to open a further window on the active analysis.
inline constexpr int kStrNoActiveDocument = 910;
inline constexpr int kStrFrameCreateFailed = 911;
inline constexpr int kStrFrameNoView = 912;
inline constexpr int kStrTemplateNoFrame = 913;
inline constexpr int kStrNewFrameFailed = 914;
