#pragma once
// Tells a running analysis program that a 3-D data set was saved: message 10001 with
// wParam 2957321, one line "<message> <wParam>" on the analysis program's local socket.

#include <QString>

inline constexpr int kViewerSavedMessage = 10001;
inline constexpr long long kViewerSavedWParam = 2957321;

// The socket the analysis program listens on: "velvix-kvt-" and the user's id.
QString AnalysisProgramSocketName();

// Sends the message to `socketName`; false when no program answered (nothing else happens).
bool NotifyAnalysisProgram(const QString& socketName = AnalysisProgramSocketName());
