#pragma once
// Movie-type code of a photo record to the movie file's extension. The table itself lives
// with the photo record (outside/recordlink_records.h).

#include "outside/recordlink_records.h"

#include <string>

// ".avi", ".mpg", ".mpeg", ".mov", ".mp4", ".3gp", ".wmv" for codes 1 to 7; "" otherwise.
inline std::string MovieExtensionForType(int code) {
    return MovieExtension(code);
}
