#pragma once
// Movie-type code of a photo record to the movie file's extension.

#include <string>

// ".avi", ".mpg", ".mpeg", ".mov", ".mp4", ".3gp", ".wmv" for codes 1 to 7; "" otherwise.
inline std::string MovieExtensionForType(int code) {
    static const char* const kExtensions[] = {".avi", ".mpg", ".mpeg", ".mov",
                                              ".mp4", ".3gp", ".wmv"};
    if (code < 1 || code > 7)
        return {};
    return kExtensions[code - 1];
}

// The movie-type code of an extension (any case, with or without the dot); 0 when unknown.
inline int MovieTypeForExtension(std::string ext) {
    if (!ext.empty() && ext[0] != '.')
        ext = "." + ext;
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (int code = 1; code <= 7; ++code)
        if (MovieExtensionForType(code) == ext)
            return code;
    return 0;
}
