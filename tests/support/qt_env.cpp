// One QApplication for every test of the executable, on the offscreen platform. Test
// programs of windows that draw Japanese text define VELVIX_TEST_JAPANESE_FONTS to get the
// font mapping the programs install.
#ifdef VELVIX_TEST_JAPANESE_FONTS
#include "outside/tools_draw.h"
#endif

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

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
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QStandardPaths::setTestModeEnabled(true);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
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

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
