#pragma once
// The movie route file: which movie extensions are read through the QuickTime route.
// The file is "Mova/movie.ini" below the database folder, section QNMOVIE, key QUICKTIME.

#include <string>
#include <vector>

// The list's value when the file or the key is missing.
inline constexpr const char* kDefaultQuickTimeList = "mov;mp4";

// Reads QUICKTIME of section QNMOVIE from "Mova/movie.ini" below `databaseDir` (a "/" is
// added when missing), at most 1000 characters; the default when `databaseDir` is empty or
// the file or key is missing.
std::string ReadQuickTimeSetting(const std::string& databaseDir);

// The extensions of a list value: lower-cased, without leading and trailing ";", split at
// each ";", empty items skipped ("MOV;;MP4;" gives "mov" and "mp4").
std::vector<std::string> ParseQuickTimeList(const std::string& value);

// The extension of `path` with its leading dot, lower-cased (".mov"); empty when none.
std::string MovieExtension(const std::string& path);

// True when `extension` (as MovieExtension gives it) is "." followed by an item of `list`.
bool IsInQuickTimeList(const std::string& extension, const std::vector<std::string>& list);
