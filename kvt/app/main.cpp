// The analysis program: started by the host suite with one identifier argument.
#include "framework/qt_japanese.h"
#include "kvt/app/kvt_app.h"
#include "outside/qntools.h"
#include "outside/tools_draw.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KVT"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velvix 2.0"));
    InstallJapaneseFontSubstitutes();
    InstallQtJapanese(qapp);
    QApplication::setFont(QFont(QString::fromUtf8(kUiFontFamily), 9));

    CKVTApp app(CProfile(CQNTools::GetProfilePath()));
    QStringList args = QApplication::arguments();
    // The first argument is the program's own name, and InitInstance is to see only what follows
    // it.
    args.removeFirst();
    // If start-up fails, the process ends with exit code 1 and the event loop is not entered.
    if (!app.InitInstance(args))
        return 1;
    return QApplication::exec();
}
