#pragma once
// The viewer's start: the command line's data set read for the window, and its failures
// told on standard error and in a message box.

#include "viewer3d/qn3d_data.h"
#include "viewer3d/viewer_settings.h"

#include <QString>

// Writes "QN3DViewer: " and `text` as one line on standard error.
void PrintViewerError(const QString& text);

// Reads the data set named by the command line's `argument`: a path, or "?" and the path
// of a temporary file (deleted once read in full, kept otherwise). On failure the message
// names the file that could not be read (and a temporary file that was kept); it goes to
// standard error and into a message box, and the result is false.
bool LoadStartData(const QString& argument, const ViewerSettings& settings, CQn3DData& data);
