#pragma once
// INI settings file with the semantics of the classic profile functions: a missing file,
// section or key gives the caller's default; section and key names compare without
// regard to ASCII case; writes keep every other line of the file and replace it whole
// (temporary file renamed over it), creating the file and section when missing.

#include <filesystem>
#include <string>

class CProfile {
public:
    explicit CProfile(std::filesystem::path file) : m_file(std::move(file)) {}

    const std::filesystem::path& path() const { return m_file; }

    // The value's leading decimal integer (sign allowed, surrounding blanks ignored);
    // 0 when the value does not start with a number, `def` when the key is missing.
    int GetProfileInt(const std::string& section, const std::string& key, int def) const;
    // The value with surrounding blanks and one pair of surrounding quotes removed.
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& def) const;

    // Return false when the file cannot be written (its folder is created when missing).
    bool WriteProfileInt(const std::string& section, const std::string& key, int value) const;
    bool WriteProfileString(const std::string& section, const std::string& key,
                            const std::string& value) const;

private:
    bool lookup(const std::string& section, const std::string& key, std::string& value) const;

    std::filesystem::path m_file;
};
