/*
 * Runs CProfile against real INI files in a temporary folder that belongs to one test. The test
 * writes a file through a stream or through the class itself, then compares what the getters
 * return and, where writing matters, the exact text left on disk. SetUp empties the folder first
 * and TearDown removes it, so nothing carries over between tests.
 */
#include "outside/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep test programs that run at the same moment out of
        // each other's folders.
        m_dir = fs::temp_directory_path() /
                ("velvix_profile_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that died earlier may have left a folder of this name.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path m_dir;
};

TEST_F(ProfileTest, MissingFileSectionOrKeyGivesDefault) {
    CProfile missing(m_dir / "none.ini");
    EXPECT_EQ(missing.GetProfileInt("GLOBAL", "GridUnit", 1), 1);
    EXPECT_EQ(missing.GetProfileString("SearchSettings", "AV", "80"), "80");
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(fs::exists(m_dir / "none.ini"));

    std::ofstream(m_dir / "a.ini") << "[GLOBAL]\r\nPOINTUSED=3\r\n[Other]\r\nGridUnit=0\r\n";
    CProfile p(m_dir / "a.ini");
    EXPECT_EQ(p.GetProfileInt("GLOBAL", "POINTUSED", 1), 3);
    EXPECT_EQ(p.GetProfileInt("GLOBAL", "GridUnit", 1), 1); // key is in another section
    EXPECT_EQ(p.GetProfileInt("MGRAPH", "SHOWPOINT", 1), 1);
}

TEST_F(ProfileTest, ValuesAreParsedLikeProfileFunctions) {
    std::ofstream(m_dir / "a.ini") << "; comment\n[global]\n chasehorz = 12abc \nneg=-4\n"
                                      "word=abc\nempty=\nquoted=\" a b \"\n";
    CProfile p(m_dir / "a.ini");
    EXPECT_EQ(p.GetProfileInt("GLOBAL", "ChaseHorz", 0), 12); // names without regard to case
    EXPECT_EQ(p.GetProfileInt("GLOBAL", "neg", 0), -4);
    // A present key without a leading number gives 0. The default 7 is only for an absent key,
    // while 12abc above gives its leading 12.
    EXPECT_EQ(p.GetProfileInt("GLOBAL", "word", 7), 0);
    EXPECT_EQ(p.GetProfileInt("GLOBAL", "empty", 7), 0);
    EXPECT_EQ(p.GetProfileString("GLOBAL", "empty", "d"), "");
    // The outer quotes are dropped and the blanks inside them stay.
    EXPECT_EQ(p.GetProfileString("GLOBAL", "quoted", ""), " a b ");

    // A byte-order mark before the first section does not hide it.
    std::ofstream(m_dir / "bom.ini") << "\xEF\xBB\xBF[QNMOVIE]\r\nQUICKTIME=mov\r\n";
    EXPECT_EQ(CProfile(m_dir / "bom.ini").GetProfileString("QNMOVIE", "QUICKTIME", ""), "mov");
}

TEST_F(ProfileTest, WritesKeepOtherLinesAndCreateWhatIsMissing) {
    fs::path file = m_dir / "sub" / "kvt.ini";
    CProfile p(file);
    ASSERT_TRUE(p.WriteProfileInt("GLOBAL", "GridUnit", 0));
    ASSERT_TRUE(p.WriteProfileString("DB_DIR", "DATABASE", "/srv/db/"));
    ASSERT_TRUE(p.WriteProfileInt("GLOBAL", "POINTUSED", 2));
    ASSERT_TRUE(p.WriteProfileInt("global", "gridunit", 1)); // replaces, any case
    EXPECT_EQ(p.GetProfileInt("GLOBAL", "GridUnit", 9), 1);
    EXPECT_EQ(p.GetProfileInt("GLOBAL", "POINTUSED", 9), 2);
    EXPECT_EQ(p.GetProfileString("DB_DIR", "DATABASE", ""), "/srv/db/");
    // The replacing write puts its own spelling of the key in the old line, and the section keeps
    // its first spelling. POINTUSED goes to the end of [GLOBAL], before the blank line, although
    // [DB_DIR] already followed.
    EXPECT_EQ(read(file), "[GLOBAL]\ngridunit=1\nPOINTUSED=2\n\n[DB_DIR]\nDATABASE=/srv/db/\n");

    // A line break in a value cannot add a key.
    ASSERT_TRUE(p.WriteProfileString("DB_DIR", "PHOTO", "x\n[GLOBAL]\nPOINTUSED=9"));
    EXPECT_EQ(p.GetProfileInt("GLOBAL", "POINTUSED", 0), 2);
}

TEST_F(ProfileTest, UnwritableLocationFails) {
    std::ofstream(m_dir / "file") << "x";
    CProfile p(m_dir / "file" / "kvt.ini"); // parent is a file
    EXPECT_FALSE(p.WriteProfileInt("GLOBAL", "GridUnit", 1));
}

TEST_F(ProfileTest, UnreadableFileIsNotReplaced) {
    const fs::path file = m_dir / "kvt.ini";
    std::ofstream(file) << "[GLOBAL]\nPOINTUSED=3\n";
    fs::permissions(file, fs::perms::none);
    // Root can read the file whatever its permission bits say, so the case cannot be set up for
    // that user.
    if (std::ifstream(file).is_open()) {
        fs::permissions(file, fs::perms::owner_all);
        GTEST_SKIP() << "the file stays readable for this user (root)";
    }
    EXPECT_FALSE(CProfile(file).WriteProfileInt("GLOBAL", "GridUnit", 0));
    // Access must come back before read() can compare the text.
    fs::permissions(file, fs::perms::owner_all);
    EXPECT_EQ(read(file), "[GLOBAL]\nPOINTUSED=3\n");
}

} // namespace
