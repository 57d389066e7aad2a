// One QApplication for every test of the executable, the same on every machine: the
// offscreen platform with a fixed screen (tests/support/offscreen.json: 800 × 800 at 96 dpi,
// window-system events delivered at once instead of at some later event-loop pass), and an
// explicit widget font. Every test gets settings folders of its own, so no window geometry
// or setting passes from one test to the next. Test programs of windows that draw Japanese
// text define VELVIX_TEST_JAPANESE_FONTS to get the font mapping the programs install.
#ifdef VELVIX_TEST_JAPANESE_FONTS
#include "outside/tools_draw.h"
#endif

#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QFontInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

// The widget font of every GUI test: installed by the setup script (fonts-dejavu-core), so
// text metrics do not depend on what else fontconfig would pick on a machine.
constexpr const char* kTestFontFamily = "DejaVu Sans";
constexpr int kTestFontPointSize = 9;

// The offscreen platform warns about every raise and keyboard grab; keep the rest.
QtMessageHandler g_previousHandler = nullptr;

void FilterOffscreenNoise(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    if (msg.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, msg);
}

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Always offscreen with the fixed screen, whatever the caller's environment says;
        // programs the tests start inherit it.
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" VELVIX_TEST_OFFSCREEN_CONFIG, 1);
        unsetenv("QT_SCALE_FACTOR");
        unsetenv("QT_SCREEN_SCALE_FACTORS");
        unsetenv("QT_FONT_DPI");
        QStandardPaths::setTestModeEnabled(true);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        QFont font(QString::fromLatin1(kTestFontFamily), kTestFontPointSize);
        QApplication::setFont(font);
        if (QFontInfo(font).family() != QLatin1String(kTestFontFamily))
            std::fprintf(stderr,
                         "warning: the test font %s is not installed (run "
                         "scripts/setup.sh); text metrics will differ\n",
                         kTestFontFamily);
#ifdef VELVIX_TEST_JAPANESE_FONTS
        InstallJapaneseFontSubstitutes();
#endif
        g_previousHandler = qInstallMessageHandler(FilterOffscreenNoise);
    }
    void TearDown() override {
        m_app.reset();
    }

private:
    int m_argc = 1;
    char m_name[16] = "velvix_test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

// Before each test: fresh, empty folders for XDG settings and QSettings; after it, the
// suite's settings folder variable as it was before the test's own set-up changed it.
class PerTestSettings : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& /*info*/) override {
        m_dir = std::make_unique<QTemporaryDir>();
        const QByteArray path = m_dir->path().toLocal8Bit();
        setenv("XDG_CONFIG_HOME", path.constData(), 1);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir->path());
        const char* suiteDir = std::getenv("VELVIX_SETTINGS_DIR");
        m_suiteSettingsDir = suiteDir ? std::optional<std::string>(suiteDir) : std::nullopt;
    }
    void OnTestEnd(const ::testing::TestInfo& /*info*/) override {
        if (m_suiteSettingsDir)
            setenv("VELVIX_SETTINGS_DIR", m_suiteSettingsDir->c_str(), 1);
        else
            unsetenv("VELVIX_SETTINGS_DIR");
        m_dir.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::optional<std::string> m_suiteSettingsDir;
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

const bool kListenerAdded = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestSettings);
    return true;
}();

} // namespace
