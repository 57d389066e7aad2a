// Runs velvix-admin as a user would and checks the suite root and database it leaves.

#include "outside/profile.h"
#include "outside/qntools.h"

#include "tests/support/run_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Folder for the tool's output streams; the fixture creates and removes it.
fs::path g_runDir;

// Runs the tool with an argument list (no shell).
RunResult admin(const std::vector<std::string>& args) {
    return RunProgram(VELVIX_ADMIN, args, g_runDir);
}

size_t countFiles(const fs::path& dir) {
    size_t n = 0;
    for (auto& e : fs::recursive_directory_iterator(dir))
        n += e.is_regular_file() ? 1 : 0;
    return n;
}

class SuiteAdmin : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("velvix_admin_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        g_runDir = m_dir / "run";
        fs::create_directories(g_runDir);
        setenv(kSettingsDirVariable, (m_dir / "settings").c_str(), 1);
        m_movie = m_dir / "face.MP4";
        std::ofstream(m_movie) << "not really a movie, the tool does not decode it";
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
    fs::path m_movie;
};

TEST_F(SuiteAdmin, BuildsRootFromNothingAndListsWhatWasAdded) {
    const fs::path root = m_dir / "root";
    ASSERT_EQ(admin({"init", root.string()}).exitCode, 0);
    for (const char* f :
         {"DATABASE/Mova", "PHOTO", "REPORT", "TEMPLATE", "SLIDESHOW", "ANAITEM", "CALIB"})
        EXPECT_TRUE(fs::is_directory(root / f)) << f;
    EXPECT_TRUE(fs::exists(root / "DATABASE" / "velvix.sqlite3"));
    CProfile profile(CQNTools::GetProfilePath());
    EXPECT_EQ(profile.GetProfileString("DB_DIR", "DATABASE", ""),
              (root / "DATABASE").string() + "/");
    CProfile suite(GetIniFileName());
    EXPECT_EQ(suite.GetProfileString("DB_DIR", "CALIBPATH", ""), (root / "CALIB").string() + "/");

    ASSERT_EQ(admin({"patient", "set", "--key", "0000000007", "--name", "見本 花子", "--sex",
                     "female", "--birth", "19900412", "--comment", "x'); DROP TABLE patient; --"})
                  .exitCode,
              0);
    RunResult added =
        admin({"movie", "add", "--patient", "0000000007", "--file", m_movie.string()});
    ASSERT_EQ(added.exitCode, 0);
    const fs::path stored = root / "PHOTO" / "0000000007" / "0000000001.mp4";
    EXPECT_EQ(added.out, stored.string() + "\n");
    EXPECT_TRUE(fs::exists(stored));
    // The next movie gets the next identifier.
    RunResult second =
        admin({"movie", "add", "--patient", "0000000007", "--file", m_movie.string()});
    EXPECT_EQ(second.out, (root / "PHOTO" / "0000000007" / "0000000002.mp4").string() + "\n");

    json patients = json::parse(admin({"list", "patients"}).out);
    ASSERT_EQ(patients.size(), 1u);
    EXPECT_EQ(patients[0]["name"], "見本 花子");
    EXPECT_EQ(patients[0]["comment"], "x'); DROP TABLE patient; --");
    json photos = json::parse(admin({"list", "photos", "--patient", "0000000007"}).out);
    ASSERT_EQ(photos.size(), 2u);
    EXPECT_EQ(photos[0]["movieType"], 5);
    EXPECT_EQ(photos[0]["originalName"], "face.MP4");
    json analyses = json::parse(admin({"list", "analyses", "--patient", "0000000007"}).out);
    EXPECT_TRUE(analyses.empty());
}

TEST_F(SuiteAdmin, RefusesBadInputAndLeavesNoFileBehind) {
    const fs::path root = m_dir / "root";
    // Nothing is set up yet.
    EXPECT_NE(admin({"list", "patients"}).exitCode, 0);
    ASSERT_EQ(admin({"init", root.string()}).exitCode, 0);
    ASSERT_EQ(admin({"patient", "set", "--key", "P1"}).exitCode, 0);
    const size_t before = countFiles(root);

    for (const char* key : {"../evil", "a/b", "..", "", "with space", "x\x01y"})
        EXPECT_NE(admin({"patient", "set", "--key", key}).exitCode, 0) << key;
    for (const char* id : {"../../x", "a/b", ".."})
        EXPECT_NE(
            admin({"movie", "add", "--patient", "P1", "--file", m_movie.string(), "--photo-id", id})
                .exitCode,
            0)
            << id;
    EXPECT_NE(admin({"movie", "add", "--patient", "../P1", "--file", m_movie.string()}).exitCode,
              0);
    // Unknown patient, missing file, unknown movie type.
    EXPECT_NE(admin({"movie", "add", "--patient", "P2", "--file", m_movie.string()}).exitCode, 0);
    EXPECT_NE(admin({"movie", "add", "--patient", "P1", "--file", (m_dir / "none.avi").string()})
                  .exitCode,
              0);
    std::ofstream(m_dir / "notes.txt") << "x";
    EXPECT_NE(admin({"movie", "add", "--patient", "P1", "--file", (m_dir / "notes.txt").string()})
                  .exitCode,
              0);

    EXPECT_EQ(countFiles(root), before);
    EXPECT_FALSE(fs::exists(m_dir / "evil"));
    json photos = json::parse(admin({"list", "photos", "--patient", "P1"}).out);
    EXPECT_TRUE(photos.empty());
}

TEST_F(SuiteAdmin, IfMissingKeepsAnExistingMovie) {
    ASSERT_EQ(admin({"init", (m_dir / "root").string()}).exitCode, 0);
    ASSERT_EQ(admin({"patient", "set", "--key", "P1"}).exitCode, 0);
    RunResult first = admin({"movie", "add", "--patient", "P1", "--file", m_movie.string(),
                             "--photo-id", "0000000005", "--if-missing"});
    ASSERT_EQ(first.exitCode, 0);
    std::ofstream(m_movie) << "changed";
    RunResult again = admin({"movie", "add", "--patient", "P1", "--file", m_movie.string(),
                             "--photo-id", "0000000005", "--if-missing"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, first.out);
    std::ifstream in(m_dir / "root" / "PHOTO" / "P1" / "0000000005.mp4");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(content, "changed");
}

} // namespace
