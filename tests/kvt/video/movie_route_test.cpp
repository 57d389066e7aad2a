// The QuickTime list of the movie route file, the route's timing derivation and the
// message of a failed open.

#include "kvt/video/movie_library.h"
#include "kvt/video/movie_settings.h"
#include "kvt/video/quick_time.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using List = std::vector<std::string>;

class MovieSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        m_db = fs::temp_directory_path() / ("velvix-movieini-" + std::to_string(::getpid()));
        fs::create_directories(m_db / "Mova");
    }
    void TearDown() override { fs::remove_all(m_db); }
    void WriteIni(const std::string& text) {
        std::ofstream(m_db / "Mova" / "movie.ini", std::ios::binary) << text;
    }
    fs::path m_db;
};

TEST(QuickTimeListTest, ParsesTheValueLikeTheDefault) {
    EXPECT_EQ(ParseQuickTimeList(kDefaultQuickTimeList), (List{"mov", "mp4"}));
    EXPECT_EQ(ParseQuickTimeList(";;MOV;;Mp4;;"), (List{"mov", "mp4"}));
    EXPECT_EQ(ParseQuickTimeList(";;;"), List{});
    EXPECT_EQ(ParseQuickTimeList("3gp"), List{"3gp"});
}

TEST(QuickTimeListTest, ComparesTheLowerCasedExtensionWithDot) {
    const List list = ParseQuickTimeList("mov;mp4");
    EXPECT_EQ(MovieExtension("/data/Mova/P1/0000000001.MOV"), ".mov");
    EXPECT_EQ(MovieExtension("/data/movie"), "");
    EXPECT_TRUE(IsInQuickTimeList(MovieExtension("a/b.MP4"), list));
    EXPECT_FALSE(IsInQuickTimeList(MovieExtension("a/b.avi"), list));
    EXPECT_FALSE(IsInQuickTimeList(MovieExtension("a/mov"), list));
}

TEST_F(MovieSettingsTest, ReadsTheKeyBelowTheDatabaseFolder) {
    WriteIni("\xEF\xBB\xBF; movie routes\n[Other]\nQUICKTIME=avi\n[qnmovie]\n"
             "  quicktime = ;;MOV;;MP4; \r\n");
    EXPECT_EQ(ParseQuickTimeList(ReadQuickTimeSetting(m_db.string())), (List{"mov", "mp4"}));
    // The folder may come with or without its delimiter.
    EXPECT_EQ(ReadQuickTimeSetting(m_db.string() + "/"), ReadQuickTimeSetting(m_db.string()));
}

TEST_F(MovieSettingsTest, FallsBackToTheDefault) {
    EXPECT_EQ(ReadQuickTimeSetting(m_db.string()), "mov;mp4"); // no file
    WriteIni("[QNMOVIE]\nOTHER=x\n");
    EXPECT_EQ(ReadQuickTimeSetting(m_db.string()), "mov;mp4"); // no key
    EXPECT_EQ(ReadQuickTimeSetting(""), "mov;mp4");            // no database folder
    WriteIni("[QNMOVIE]\nQUICKTIME=" + std::string(1200, 'a') + "\n");
    EXPECT_EQ(ReadQuickTimeSetting(m_db.string()).size(), 1000u);
}

TEST(QuickTimeTimingTest, DerivesUnitsPerFrameCountAndRate) {
    // 25 frames per second at time scale 600: 24 units per frame.
    QuickTimeTiming t = DeriveQuickTimeTiming(600, 600 * 4, 0, 24);
    EXPECT_EQ(t.timePerFrame, 24);
    EXPECT_EQ(t.frameCount, 100);
    EXPECT_DOUBLE_EQ(t.frameRate, 25.0);
    // 10.5 s at 30 frames per second.
    t = DeriveQuickTimeTiming(600, 6300, 0, 20);
    EXPECT_EQ(t.frameCount, 315);
    EXPECT_DOUBLE_EQ(t.frameRate, 30.0);
    // Shorter than one second: frames / seconds all the same.
    t = DeriveQuickTimeTiming(90000, 3600 * 12, 0, 3600);
    EXPECT_EQ(t.frameCount, 12);
    EXPECT_DOUBLE_EQ(t.frameRate, 25.0);
    // Coinciding first sample times leave the timing undefined.
    EXPECT_EQ(DeriveQuickTimeTiming(600, 600, 24, 24).frameCount, 0);
}

TEST(MovieErrorTest, MessageCarriesCodeLowBitsAndText) {
    EXPECT_EQ(FormatMovieError(-ENOENT),
              "DxMediaFile: 0xfffffffe(65534)\n\nNo such file or directory");
    EXPECT_EQ(FormatMovieError(-5, "what failed: why"),
              "DxMediaFile: 0xfffffffb(65531)\n\nwhat failed: why");
}

} // namespace
