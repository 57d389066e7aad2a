// LTAutoBK: copies the suite's data folders into the backup area of a second disk. With a
// window by default; --headless for scheduled runs.
#include "backup/headless.h"
#include "backup/ltautobk_dlg.h"
#include "framework/qt_japanese.h"
#include "outside/qntools.h"
#include "outside/tools_draw.h"

#include <CLI/CLI.hpp>
#include <QApplication>

#include <clocale>
#include <iostream>
#include <optional>

int main(int argc, char** argv) {
    CLI::App cli{"LTAutoBK: backup of the suite's data folders to the sub-disk"};
    cli.allow_extras(); // the window's toolkit options pass through
    bool headless = false;
    std::optional<int64_t> now;
    std::string onDamage = "stop";
    CLI::Option* headlessFlag =
        cli.add_flag("--headless", headless, "run without a window and print the result as JSON");
    cli.add_option("--now", now,
                   "the clock reads this time (seconds since 1970 UTC); the zone is TZ");
    cli.add_option("--on-damage", onDamage,
                   "answer to a damaged-database flag: stop (default) or reset")
        ->check(CLI::IsMember({"stop", "reset"}))
        ->needs(headlessFlag);
    try {
        cli.parse(argc, argv);
        if (headless && !cli.remaining().empty())
            throw CLI::ExtrasError(cli.remaining());
    } catch (const CLI::ParseError& e) {
        return cli.exit(e) == 0 ? 0 : 1; // help, or no backup
    }

    const BackupTime time = now ? FixedBackupTime(*now) : SystemBackupTime();
    const CProfile suite(GetIniFileName());
    if (headless) {
        std::setlocale(LC_ALL, ""); // system error texts in the user's language
        InstallHeadlessStopSignals();
        return RunHeadless(suite, time, onDamage == "reset" ? OnDamage::kReset : OnDamage::kStop,
                           std::cout, std::cerr);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("LTAutoBK"));
    QApplication::setApplicationDisplayName(QStringLiteral("LTAutoBK"));
    InstallJapaneseFontSubstitutes();
    InstallQtJapanese(app);
    CLTAutoBKDlg dlg(suite, time);
    dlg.exec();
    return dlg.Completed() ? 0 : 1;
}
