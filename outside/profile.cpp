/*
 * Answers reads and writes on an INI file straight from disk: no content is kept between calls, so
 * a read sees edits made by other programs. Reads go through `lookup`, which walks the lines and
 * takes the first matching key in the wanted section. Writes load the lines, change or insert one
 * of them and hand the joined text to `writeFileAtomically`. Both directions classify lines with
 * `sectionName` and `keyValue`, so a value that was just written is the one the next read finds.
 */
#include "profile.h"

#include "common/archive.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    // An empty or all-blank string has no first non-blank character; without this exit `b` would
    // be npos and `substr` would throw.
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    // The sizes must be compared first: `std::equal` reads as many characters from `b` as `a` has.
    // The lambda takes unsigned char because `tolower` is undefined for negative values, which
    // bytes above 127 can be as plain char.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The file's lines; empty for a missing file. `ok` is false when the file exists but cannot
// be read, so a write does not replace settings it never saw.
std::vector<std::string> readLines(const std::filesystem::path& file, bool* ok = nullptr) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    // A file that does not open is acceptable if it does not exist, so a first write can create
    // it.
    if (ok)
        *ok = in.is_open() || !std::filesystem::exists(file, ec);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A byte-order mark (editors on other systems write one) is not part of the text.
        if (lines.empty() && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        lines.push_back(line);
    }
    // The loop ends both at the end of the file and on a read error; `bad()` is set for the error,
    // when `lines` may hold just a part of the file.
    if (ok && in.bad())
        *ok = false;
    return lines;
}

// "[name]" → name; anything else → false.
bool sectionName(const std::string& line, std::string& name) {
    std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    // Text behind the bracket is ignored and inner blanks are trimmed: "[ GLOBAL ] x" gives
    // "GLOBAL", and "[]" gives an empty name.
    name = trim(t.substr(1, close - 1));
    return true;
}

// "key=value" → key and raw value; comments and other lines → false.
bool keyValue(const std::string& line, std::string& key, std::string& value) {
    std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#')
        return false;
    // The first '=' splits the line, so a value may contain more of them: "a=b=c" gives key "a"
    // and value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return true;
}

} // namespace

bool CProfile::lookup(const std::string& section, const std::string& key,
                      std::string& value) const {
    bool inSection = false;
    std::string name, k, v;
    for (const std::string& line : readLines(m_file)) {
        if (sectionName(line, name)) {
            // The walk goes on after the section ends, so a later block with the same name is
            // searched too.
            inSection = equalsNoCase(name, section);
        } else if (inSection && keyValue(line, k, v) && equalsNoCase(k, key)) {
            // The quotes must be the same character at both ends, and the size test keeps a lone
            // quote from counting as a pair. Trimming came earlier, so blanks inside the quotes
            // survive.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            value = v;
            return true;
        }
    }
    return false;
}

int CProfile::GetProfileInt(const std::string& section, const std::string& key, int def) const {
    std::string v;
    if (!lookup(section, key, v))
        return def;
    const char* p = v.c_str();
    char* end = nullptr;
    long n = std::strtol(p, &end, 10);
    // `strtol` leaves `end` at the start when it finds no digits: "abc" gives 0, while "12px"
    // gives 12.
    if (end == p)
        return 0;
    // `long` can be wider than `int`; clamping turns 99999999999 into 2147483647 instead of some
    // wrapped number.
    return static_cast<int>(std::clamp<long>(n, INT32_MIN, INT32_MAX));
}

std::string CProfile::GetProfileString(const std::string& section, const std::string& key,
                                       const std::string& def) const {
    std::string v;
    // A key that is present with an empty value returns the empty string, not `def`.
    return lookup(section, key, v) ? v : def;
}

bool CProfile::WriteProfileInt(const std::string& section, const std::string& key,
                               int value) const {
    return WriteProfileString(section, key, std::to_string(value));
}

bool CProfile::WriteProfileString(const std::string& section, const std::string& key,
                                  const std::string& value) const {
    // A value is one line; line breaks would create keys of their own.
    std::string clean = value;
    std::replace(clean.begin(), clean.end(), '\n', ' ');
    std::replace(clean.begin(), clean.end(), '\r', ' ');

    bool readable = true;
    std::vector<std::string> lines = readLines(m_file, &readable);
    if (!readable)
        return false;
    const std::string entry = key + "=" + clean;
    bool inSection = false;
    bool written = false;
    long sectionEnd = -1; // index after the last line of the wanted section
    std::string name, k, v;
    for (size_t i = 0; i < lines.size() && !written; ++i) {
        if (sectionName(lines[i], name)) {
            // The next header ends the search, even if a later block repeats the section. A key
            // found just there is left alone, and the new entry in the first block is what
            // `lookup` meets first.
            if (inSection)
                break;
            inSection = equalsNoCase(name, section);
            if (inSection)
                sectionEnd = static_cast<long>(i) + 1;
        } else if (inSection) {
            if (keyValue(lines[i], k, v) && equalsNoCase(k, key)) {
                lines[i] = entry;
                written = true;
            } else if (!trim(lines[i]).empty()) {
                // Blank lines do not move the end, so a new key lands before the gap that
                // separates two sections. With "[A]", "x=1", "", "[B]" the end is 2 and the entry
                // goes in directly after "x=1".
                sectionEnd = static_cast<long>(i) + 1;
            }
        }
    }
    if (!written) {
        if (sectionEnd >= 0) {
            lines.insert(lines.begin() + sectionEnd, entry);
        } else {
            // A new section is set off from existing text by one blank line, unless the file is
            // empty or already ends with one.
            if (!lines.empty() && !trim(lines.back()).empty())
                lines.emplace_back();
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        }
    }
    std::ostringstream out;
    for (const std::string& line : lines)
        out << line << "\n";
    const std::string text = out.str();
    std::error_code ec;
    if (m_file.has_parent_path())
        std::filesystem::create_directories(m_file.parent_path(), ec);
    // The span does not own its bytes; `text` has to stay alive until the call returns.
    return writeFileAtomically(
        m_file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
