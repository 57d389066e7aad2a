/*
 * Checks the geometry helpers, the date and age functions, the folder helpers and the lookup of
 * the settings paths, mostly with tables of hand-computed values. The calculations need no setup,
 * while the folder test works on a temporary tree and the path test changes environment variables
 * of the process. Output arguments are preset to impossible values, which shows whether a failing
 * call wrote to them.
 */
#include "outside/qntools.h"
#include "outside/tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace {

TEST(CalcTool, LengthsScale) {
    // The differences 3 and 4 give length 5, and the last argument multiplies the result.
    EXPECT_DOUBLE_EQ(CCalcTool::Get_Length({1, 2}, {4, 6}, 1.0), 5.0);
    EXPECT_DOUBLE_EQ(CCalcTool::Get_Length({1, 2}, {4, 6}, 2.0), 10.0);
    EXPECT_DOUBLE_EQ(CCalcTool::Get_Lengthd({0.5, 0}, {0.5, -2.5}, 1.0), 2.5);
}

// Angle of q→p against the x axis when r = q + (100, 0), frame coordinates (y down).
TEST(CalcTool, AngleAgainstXAxis) {
    const CPointD q(10, 20);
    const CPointD r(q.x + 100, q.y);
    struct Case {
        // With y pointing down, a positive dy gives a positive angle. The range runs from just
        // above -180 to 180; the last row is 60 degrees because 173.205 / 100 is its tangent.
        double dx, dy, degrees;
    } cases[] = {{5, 0, 0},      {5, 5, 45},     {0, 5, 90},     {-5, 5, 135},
                 {-5, 0, 180},   {-5, -5, -135}, {0, -5, -90},   {3, -3, -45},
                 {100, 173.2050807568877, 60}};
    for (const Case& c : cases) {
        EXPECT_NEAR(CCalcTool::Angle_Cal(CPointD(q.x + c.dx, q.y + c.dy), q, r), c.degrees, 1e-9)
            << c.dx << "," << c.dy;
    }
    // When p and q coincide there is no direction, and the result is 0.
    EXPECT_EQ(CCalcTool::Angle_Cal(q, q, r), 0);
}

TEST(CalcTool, CrossPoint) {
    CPointD out(-7, -7);
    ASSERT_NE(CCalcTool::Get_Cross_Pointd({0, 0}, {10, 10}, {0, 10}, {10, 0}, out), 0);
    EXPECT_DOUBLE_EQ(out.x, 5);
    EXPECT_DOUBLE_EQ(out.y, 5);
    // Lines, not segments: the crossing may lie outside both.
    ASSERT_NE(CCalcTool::Get_Cross_Pointd({0, 0}, {1, 2}, {-10, 8}, {10, 8}, out), 0);
    // The first line is y = 2x and the second is y = 8, so they meet at x = 4, beyond the first
    // pair of points.
    EXPECT_DOUBLE_EQ(out.x, 4);
    EXPECT_DOUBLE_EQ(out.y, 8);
    // Parallel and degenerate lines fail and leave the output alone.
    CPointD keep(-7, -7);
    EXPECT_EQ(CCalcTool::Get_Cross_Pointd({0, 0}, {10, 0}, {0, 5}, {10, 5}, keep), 0);
    // Two equal points do not define a line.
    EXPECT_EQ(CCalcTool::Get_Cross_Pointd({1, 1}, {1, 1}, {0, 5}, {10, 5}, keep), 0);
    EXPECT_EQ(keep, CPointD(-7, -7));
}

TEST(Dates, AgeAroundBirthday) {
    struct Case {
        const char *birth, *date;
        bool ok;
        int years, months;
    } cases[] = {
        {"20000615", "20100615", true, 10, 0},  // on the birthday
        {"20000615", "20100614", true, 9, 11},  // the day before
        {"20000615", "20100715", true, 10, 1},
        {"20000229", "20010228", true, 0, 11},
        {"20000615", "20000615", true, 0, 0},
        {"20000615", "19990101", false, 0, 0},  // date before birth
        {"", "20100615", false, 0, 0},          // no birth date
        {"2000061", "20100615", false, 0, 0},
    };
    for (const Case& c : cases) {
        // The preset -1 shows that a refused date still sets both results to 0.
        int y = -1, m = -1;
        EXPECT_EQ(CaclAge(c.birth, c.date, &y, &m), c.ok) << c.birth << " " << c.date;
        EXPECT_EQ(y, c.years) << c.birth << " " << c.date;
        EXPECT_EQ(m, c.months) << c.birth << " " << c.date;
    }
}

TEST(Dates, DisplaySplitAndJoin) {
    EXPECT_EQ(MakeDate("20261215"), "2026/12/15");
    EXPECT_EQ(MakeDate(""), "");
    // Text that is not a date passes through unchanged.
    EXPECT_EQ(MakeDate("abc"), "abc");

    Nengappi f = SplitNengappi("19840302");
    EXPECT_EQ(f.year, "1984");
    EXPECT_EQ(f.month, "03");
    EXPECT_EQ(f.day, "02");
    EXPECT_EQ(JoinNengappi(f), "19840302");
    // Month and day are padded to two digits, so typed parts give the same eight digits as stored
    // ones.
    EXPECT_EQ(JoinNengappi({"1984", "3", "2"}), "19840302");
    Nengappi empty = SplitNengappi("");
    EXPECT_TRUE(empty.year.empty() && empty.month.empty() && empty.day.empty());
    EXPECT_EQ(JoinNengappi(empty), "");
}

TEST(Folders, DelimiterAndDelete) {
    EXPECT_EQ(LastDelimAdd("/data/db"), "/data/db/");
    EXPECT_EQ(LastDelimAdd("/data/db/"), "/data/db/");
    EXPECT_EQ(LastDelimAdd(""), "");

    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("velvix_del_" + std::to_string(getpid()));
    fs::create_directories(root / "a" / "b");
    std::ofstream(root / "a" / "b" / "f.txt") << "x";
    EXPECT_TRUE(DeleteFolder(root));
    EXPECT_FALSE(fs::exists(root));
    // A missing folder counts as deleted, so callers need not check for it first.
    EXPECT_TRUE(DeleteFolder(root)); // already gone
}

TEST(SettingsPaths, EnvironmentRelocatesEverySettingsFile) {
    const char* old = std::getenv(kSettingsDirVariable);
    std::string saved = old ? old : "";
    setenv(kSettingsDirVariable, "/tmp/velvix-suite-x", 1);
    EXPECT_EQ(CQNTools::GetProfilePath(), "/tmp/velvix-suite-x/kvt.ini");
    EXPECT_EQ(GetIniFileName(), "/tmp/velvix-suite-x/latrix.ini");
    // The settings variable names the folder itself and comes first. Only without it is
    // XDG_CONFIG_HOME used, and there a velvix folder is added.
    unsetenv(kSettingsDirVariable);
    setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(CQNTools::GetProfilePath(), "/tmp/xdg/velvix/kvt.ini");
    if (old)
        setenv(kSettingsDirVariable, saved.c_str(), 1);
}

} // namespace
