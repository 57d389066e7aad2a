// The viewer's state over the fixture folder: the start-up argument, category and step
// choice, a missing or unreadable list, the images read through Qt's GIF reader, and the
// window placement brought back onto the screens.
#include "stepview/placement.h"
#include "stepview/stepview_data.h"
#include "stepview_fixture.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace stepview;

namespace {

struct StepviewData : ::testing::Test {
    QTemporaryDir dir;
    CStepviewData data;
    void SetUp() override {
        ASSERT_TRUE(svtest::BuildFixture(dir.path()));
        data.SetProgramFolder(dir.path());
    }
    QStringList Start(const QString& argument) {
        data.SetRequest(argument);
        return data.StartUp();
    }
};

TEST_F(StepviewData, CategoriesOfTheFixture) {
    EXPECT_TRUE(Start("").isEmpty());
    // "02x" and "02,nocomma" are skipped; reading stops at "end".
    EXPECT_EQ(data.CategoryCaptions(),
              QStringList({"全体の流れ", "第1段階", "第3段階", "第5段階"}));
    EXPECT_EQ(data.CategoryFolders(), QStringList({"top", "cat1", "cat3", "cat5"}));
    EXPECT_TRUE(data.IsOverview());
    EXPECT_EQ(data.StepCaptions(), QStringList({"概要"}));
    EXPECT_EQ(data.StepStrings(), QStringList({"top/@300,30,&F治療の流れ"}));
}

TEST_F(StepviewData, StartUpArgumentSelectsCategoryAndStep) {
    struct Case {
        QString argument;
        int category; // list position
        int step;
    };
    const Case cases[] = {
        {"0302", 2, 2}, // number 3 is the third entry; step index 2
        {"0309", 2, 0}, // step beyond the list: step 0
        {"03", 2, 0},   {"0101", 1, 1},
        {"0402", 0, 0}, // number 4 stands after "end": the first category
        {"", 0, 0},     {"xx", 0, 0},
    };
    for (const Case& c : cases) {
        CStepviewData d;
        d.SetProgramFolder(dir.path());
        d.SetRequest(c.argument);
        EXPECT_TRUE(d.StartUp().isEmpty()) << c.argument.toStdString();
        EXPECT_EQ(d.CurrentCategory(), c.category) << c.argument.toStdString();
        EXPECT_EQ(d.CurrentStep(), c.step) << c.argument.toStdString();
    }
}

TEST_F(StepviewData, ChoosingStepsAndCategories) {
    Start("0302");
    EXPECT_EQ(data.StepCount(), 4);
    EXPECT_EQ(data.Description().images.size(), 3u);
    EXPECT_TRUE(data.HasPreviousStep());
    EXPECT_TRUE(data.HasNextStep());
    EXPECT_TRUE(data.SelectStep(3));
    EXPECT_EQ(data.Description().scale, 150);
    EXPECT_FALSE(data.HasNextStep());
    EXPECT_FALSE(data.SelectStep(4));
    EXPECT_FALSE(data.SelectStep(-1));
    EXPECT_EQ(data.CurrentStep(), 3);

    // Reading the list again keeps the step, or goes to step 0 when the list got shorter.
    EXPECT_TRUE(data.ReloadSteps().isEmpty());
    EXPECT_EQ(data.CurrentStep(), 3);
    ASSERT_TRUE(
        svtest::WriteList(dir.filePath("amrel_img/cat3/index.csv"), {"一,@1,1,a", "二,@1,1,b"}));
    EXPECT_TRUE(data.ReloadSteps().isEmpty());
    EXPECT_EQ(data.StepCount(), 2);
    EXPECT_EQ(data.CurrentStep(), 0);

    // A category without step list: a message, an empty step list.
    const QString message = data.SelectCategory(3);
    EXPECT_TRUE(message.contains("cat5/index.csv")) << message.toStdString();
    EXPECT_EQ(data.CurrentCategory(), 3);
    EXPECT_EQ(data.StepCount(), 0);
    EXPECT_FALSE(data.HasNextStep());
    EXPECT_FALSE(data.HasNextCategory());
    EXPECT_TRUE(data.Description().images.empty());
    EXPECT_TRUE(data.SelectCategory(7).isEmpty()); // outside the list: no change
    EXPECT_EQ(data.CurrentCategory(), 3);
}

TEST_F(StepviewData, MissingOrUnreadableCategoryList) {
    for (const bool present : {false, true}) {
        QFile::remove(dir.filePath("Stepview.csv"));
        if (present) {
            // UTF-8 instead of UTF-16.
            QFile f(dir.filePath("Stepview.csv"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("00,top,x\r\n");
        }
        CStepviewData d;
        d.SetProgramFolder(dir.path());
        const QStringList messages = d.StartUp();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains("Stepview.csv"));
        EXPECT_EQ(d.Notice(), messages[0]);
        EXPECT_EQ(d.CategoryCount(), 0);
        EXPECT_EQ(d.StepCount(), 0);
        EXPECT_EQ(d.CurrentCategory(), -1);
        EXPECT_FALSE(d.IsOverview());
        EXPECT_FALSE(d.HasNextCategory());
    }
}

TEST_F(StepviewData, ImagesThroughTheGifReader) {
    Start("0302");
    const QImage red = data.StepImage("red.gif");
    ASSERT_FALSE(red.isNull());
    EXPECT_EQ(red.size(), QSize(40, 40));
    EXPECT_EQ(red.pixelColor(20, 20), svtest::kRedImage);
    const QImage wide = data.StepImage("wide.gif");
    ASSERT_EQ(wide.size(), QSize(80, 20));
    EXPECT_EQ(wide.pixelColor(5, 10), svtest::kWideLeft);
    EXPECT_EQ(wide.pixelColor(75, 10), svtest::kWideRight);
    // Names differing only in case are found as well.
    EXPECT_FALSE(data.StepImage("RED.GIF").isNull());
    EXPECT_TRUE(data.StepImage("missing.gif").isNull());
    EXPECT_EQ(data.TitleImage(2).pixelColor(0, 0), svtest::kTitle2);
    EXPECT_TRUE(data.TitleImage(3).isNull());
}

TEST(StepviewPlacement, SavedOnARemovedMonitorComesBack) {
    const QRect primary(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    const QRect left(-1280, 0, 1280, 1024);
    struct Case {
        const char* what;
        QRect saved;
        QList<QRect> screens;
        QRect expected;
    };
    const Case cases[] = {
        {"inside", {100, 50, 820, 700}, {primary}, {100, 50, 820, 700}},
        {"on the second monitor", {2200, 100, 820, 700}, {primary, right}, {2200, 100, 820, 700}},
        {"right monitor gone", {2500, 100, 820, 700}, {primary}, {1100, 100, 820, 700}},
        {"below the screen", {100, 1500, 820, 700}, {primary}, {100, 380, 820, 700}},
        {"left monitor gone", {-1000, 100, 820, 700}, {primary}, {0, 100, 820, 700}},
        {"larger than the screen", {50, 50, 2500, 1200}, {primary}, {0, 0, 2500, 1200}},
        {"left monitor present", {-1000, 100, 820, 700}, {primary, left}, {-1000, 100, 820, 700}},
        // In the gap of an L-shaped desktop: to the primary screen's corner.
        {"in a gap",
         {2000, 1030, 300, 40},
         {primary, {1920, 0, 1280, 1024}, {0, 1080, 1920, 1080}},
         {0, 0, 300, 40}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceOnScreens(c.saved, c.screens), c.expected) << c.what;
}

TEST(StepviewPlacement, SettingsUnderTheCompanyKey) {
    // The test program points the user settings into a temporary folder.
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(folder.isEmpty());
    {
        auto settings = OpenSettings();
        settings->clear();
        const WindowPlacement defaults = ReadPlacement(*settings);
        EXPECT_EQ(defaults.normal, QRect(0, 0, 820, 700));
        EXPECT_FALSE(defaults.maximized);
        WritePlacement(*settings, {QRect(10, 20, 900, 600), true});
    }
    QSettings file(folder + "/Tarvel corp./Stepview.conf", QSettings::IniFormat);
    EXPECT_EQ(file.value("WINDOW/POS_X").toInt(), 10);
    EXPECT_EQ(file.value("WINDOW/POS_Y").toInt(), 20);
    EXPECT_EQ(file.value("WINDOW/POS_CX").toInt(), 900);
    EXPECT_EQ(file.value("WINDOW/POS_CY").toInt(), 600);
    EXPECT_EQ(file.value("WINDOW/MAX").toInt(), 1);
    const WindowPlacement back = ReadPlacement(*OpenSettings());
    EXPECT_EQ(back.normal, QRect(10, 20, 900, 600));
    EXPECT_TRUE(back.maximized);
}

} // namespace
