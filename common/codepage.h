#pragma once
// Text conversion between UTF-8 (in memory) and code page 932 (in the system's binary files).

#include <string>
#include <string_view>

// Code page 932 bytes to UTF-8. Bytes that are not valid code page 932 become U+FFFD.
std::string cp932ToUtf8(std::string_view bytes);

// UTF-8 to code page 932 bytes. Characters the code page lacks become '?'.
std::string utf8ToCp932(std::string_view text);

// UTF-16LE code units to UTF-8 (unpaired surrogates become U+FFFD).
std::string utf16ToUtf8(std::u16string_view text);
