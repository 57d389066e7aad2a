#pragma once
// The analysis program's numbered string table (UTF-8). Windows and the core take every
// message text from here, so a test can address a message by its number.

#include <initializer_list>
#include <string>
#include <string_view>

// Plane names of the shared plane-name lookup.
inline constexpr int kStrFrontal = 131;    // "前頭面"
inline constexpr int kStrSagittal = 132;   // "矢状面"
inline constexpr int kStrHorizontal = 133; // "水平面"
inline constexpr int kStr3D = 134;         // "3次元"
// Messages.
inline constexpr int kStrNotVelvixFile = 223; // a file of a foreign version
inline constexpr int kStrLoadMovie = 229; // "%1の動画ファイルを読み込んでください"
inline constexpr int kStrSaveChanges = 228;      // the save question before closing
inline constexpr int kStrDataFolderFailed = 233; // the analysis root cannot be created
inline constexpr int kStrEnterDistance = 241;    // the calibration distance is 0 or less
inline constexpr int kStrNeedsCalibration = 249; // tracking confirmed without calibration
inline constexpr int kStrMarkerToolbar = 242;    // captions of the marker dialog's toolbar
inline constexpr int kStrSaveMarkerSettings = 243; // marker dialog cancelled with changes
inline constexpr int kStrSaveTracking = 244;     // tracking screen cancelled with changes
inline constexpr int kStrNoSynthesisFiles = 250; // synthesis without a chosen pair
inline constexpr int kStrSynthesisFailed = 251;  // a source of the synthesis cannot be read
inline constexpr int kStrRangeCaption = 254;     // caption of the detection range dialog
inline constexpr int kStrModeBNeedsRanges = 261; // mode B without every detection range
inline constexpr int kStrRangeSuffix = 266;      // "の検出範囲" after a slot label
inline constexpr int kStrClosedOpenCaption = 267;
inline constexpr int kStrSetClosed = 268;        // closed/open sequence: its three steps
inline constexpr int kStrSetOpen = 269;
inline constexpr int kStrMarkersDone = 270;
inline constexpr int kStrEnterInteger = 271;     // the colour tolerance field is empty
inline constexpr int kStrTrackingResult = 272;   // %1 = rate
inline constexpr int kStrTrackingErrors = 273;   // %1 = rate, %2 = error count
inline constexpr int kStrMovieMissing = 900;     // %1 = movie path
inline constexpr int kStrFileNotSaved = 901;     // %1 = path, %2 = reason
inline constexpr int kStrDatabaseUnavailable = 902;
inline constexpr int kStrFileTruncated = 903; // %1 = path
inline constexpr int kStrFileNotOpened = 904; // %1 = path, %2 = reason
inline constexpr int kStrNoAnalysisId = 905;
inline constexpr int kStrRecordNotSaved = 906;
inline constexpr int kStrViewerNotStarted = 907; // %1 = viewer program
inline constexpr int kStrNoVelocity = 916;       // velocities need the movie's frame rate
inline constexpr int kStrComparisonNotMade = 930; // %1 = analysis name
inline constexpr int kStrCalibrationRange = 940; // %1 = pixels per mm outside the range
inline constexpr int kStrCalibrationNoLine = 941; // OK pressed before two points were given
inline constexpr int kStrCalibrationSpan = 942;   // %1 = pixels per mm giving markers > 1 m apart
inline constexpr int kStrTmpFolderFailed = 960;   // %1 = the temporary folder of the 3-D data
inline constexpr int kStr3DDataNotWritten = 961;  // %1 = the 3-D data file, %2 = reason
inline constexpr int kStrAnalysisNumber = 970;    // column of the analysis lists
inline constexpr int kStrUnreadableMark = 971;    // after the number of an unreadable analysis
inline constexpr int kStrCannotCompare = 972;     // %1 = analysis number
inline constexpr int kStrCannotChoose = 973;      // %1 = analysis number

// The text of string `id`; "" for a number the table does not hold.
std::string LoadResourceString(int id);

// String `id` with "%1" … "%9" replaced by `args` in order; a marker without an argument
// is left as it is.
std::string FormatResourceString(int id, std::initializer_list<std::string_view> args);

// Plane name of a plane code: 0 "前頭面", 1 "矢状面", 2 "水平面", 9 "3次元", others "".
std::string PlaneName(int direction);
