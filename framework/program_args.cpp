/*
 * Takes a viewer program from its raw arguments to an exit code. OffscreenForSnapshot works on
 * argv because the platform must be chosen before the application object exists, while
 * ParseProgramArguments reads QCoreApplication::arguments() and so has to run after it is made.
 * SnapshotSize then queries the parser filled there. Refusals are told through the caller's
 * printError, and the return value says whether to go on.
 */
#include "framework/program_args.h"

#include "framework/png_output.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>
#include <cstring>
#include <string>

namespace fw {

void OffscreenForSnapshot(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        // Comparing just ten characters also accepts the joined form "--snapshot=a.png". A
        // QT_QPA_PLATFORM that is set but empty counts as unset.
        if (std::strncmp(argv[i], "--snapshot", 10) == 0 &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

std::optional<int> ParseProgramArguments(QCommandLineParser& parser, const ProgramCommandLine& line,
                                         const PrintProgramError& printError) {
    parser.setApplicationDescription(line.description);
    parser.addHelpOption();
    parser.addOptions(line.options);
    parser.addPositionalArgument(line.positionalName, line.positionalDescription);
    // parse() reports back where process() would exit by itself. Errors are handled before help,
    // so an unknown option next to --help gives 2.
    if (!parser.parse(QCoreApplication::arguments())) {
        printError(parser.errorText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    return std::nullopt;
}

QCommandLineOption SnapshotOption(const QString& description) {
    return QCommandLineOption(QStringLiteral("snapshot"), description, QStringLiteral("OUT.png"));
}

QCommandLineOption SnapshotSizeOption(const QSize& fallback) {
    return QCommandLineOption(QStringLiteral("size"),
                              QStringLiteral("Size of the snapshot (default %1x%2).")
                                  .arg(fallback.width())
                                  .arg(fallback.height()),
                              QStringLiteral("WxH"));
}

std::optional<QSize> SnapshotSize(const QCommandLineParser& parser,
                                  const QCommandLineOption& option, const SnapshotSizeRule& rule,
                                  const PrintProgramError& printError) {
    if (!parser.isSet(option))
        return rule.fallback;
    // Five digits at most keep toInt() from overflowing.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch m = pattern.match(parser.value(option));
    const QSize size = m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
    if (!m.hasMatch() || size.width() < rule.minSide || size.height() < rule.minSide ||
        size.width() > kMaxSnapshotSide || size.height() > kMaxSnapshotSide) {
        printError(rule.notSize.arg(kMaxSnapshotSide));
        return std::nullopt;
    }
    // Refused before any memory is taken for the picture.
    const qint64 pixels = qint64{size.width()} * size.height();
    if (pixels > rule.maxPixels) {
        // Each arg() fills the lowest marker left, so this order must match %1 to %4.
        printError(
            rule.tooLarge.arg(size.width()).arg(size.height()).arg(pixels).arg(rule.maxPixels));
        return std::nullopt;
    }
    return size;
}

int WriteSnapshot(const QImage& image, const QString& out, const PrintProgramError& printError) {
    std::string error;
    if (WritePngAtomically(image, out.toStdString(), &error) != PngWriteResult::Written) {
        // The two-argument arg() replaces both markers in one pass, so a "%2" inside the file name
        // stays as it is.
        printError(QStringLiteral("cannot write %1: %2").arg(out, QString::fromStdString(error)));
        return 1;
    }
    return 0;
}

} // namespace fw
