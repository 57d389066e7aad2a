#pragma once
// Start-up of the movie library and the message of a failed movie open.

#include <string>

// Checks that FFmpeg is usable for the suite's movie types; 1 when it is, else 0. The
// application stores the result as the QuickTime-available flag of every CXMovie. With
// `quiet`, FFmpeg writes nothing to the console (failures are reported
// through CXMovie::LastError instead).
int InitializeMovieLibrary(bool quiet = true);

// "DxMediaFile: 0x%x(%d)\n\n%s" with the error code, its low 16 bits as an unsigned number,
// and `description`, or FFmpeg's text of the code when `description` is empty.
std::string FormatMovieError(int code, const std::string& description = {});
