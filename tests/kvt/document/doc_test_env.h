/*
 * Gives each test its own folder, profile and application state, and builds documents on top of
 * them. DocTestEnv declares the folder before the state, so the folder exists when the profile
 * path is formed and is removed only after the state is gone. Documents are built on app and see
 * later changes to it, so they must be destroyed before the environment. Configuration changes go
 * through the profile and a fresh ReadSettings.
 */
#pragma once
// A scratch folder with a settings profile and an application state for document tests.

#include "fake_frame_source.h"
#include "kvt/appcore/app_state.h"
#include "kvt/appcore/settings.h"
#include "kvt/document/kvt_doc.h"
#include "tests/support/test_database.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X's in place, so it needs a writable string, which then holds
        // the real path.
        std::string tmpl = (std::filesystem::temp_directory_path() / "kvtdoc-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = tmpl;
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    // A copy's destructor would delete the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

struct DocTestEnv {
    TempDir dir;
    CKvtAppState app{CProfile(dir.path() / "kvt.ini")};

    DocTestEnv() { app.ReadSettings(); }

    // Writes the marker configuration into the profile and re-reads the settings.
    void SetSlots(int chaseHorz, int pointUsed) {
        app.m_profile.WriteProfileInt(kvtkey::kGlobal, kvtkey::kChaseHorz, chaseHorz);
        app.m_profile.WriteProfileInt(kvtkey::kGlobal, kvtkey::kPointUsed, pointUsed);
        app.ReadSettings();
    }

    // The test database, patient P000000001 and photo 0000000005.
    void UseDatabase() { UseTestDatabase(app, dir.path(), "0000000005"); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto p = dir.path() / name;
        WriteAll(p, bytes);
        return p.string();
    }

    std::unique_ptr<CKVTDoc> NewDoc(FakeFrameSource** fake = nullptr) {
        auto source = std::make_unique<FakeFrameSource>();
        // The document owns the source; this plain pointer is just for setting it up and is valid
        // no longer than the source lives.
        if (fake)
            *fake = source.get();
        return std::make_unique<CKVTDoc>(app, std::move(source));
    }
};
