#pragma once
// Command-line handling shared by the viewer programs: drawing without a screen for a
// snapshot, parsing with --help, and the snapshot's --size.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace fw {

// Tells the user why the program stops (the program's prefix and a line on standard error).
using PrintProgramError = std::function<void(const QString&)>;

// Call before the QApplication is made: with --snapshot among the arguments the program
// draws on the offscreen platform unless QT_QPA_PLATFORM names one.
void OffscreenForSnapshot(int argc, char* argv[]);

// What the program accepts, in the order --help lists it (the help option first).
struct ProgramCommandLine {
    QString description;
    QList<QCommandLineOption> options;
    QString positionalName;
    QString positionalDescription;
};

// Sets `parser` up and parses the application's arguments. Returns the exit code when the
// program ends here: 0 after printing the help, 2 after a parse error was told; nullopt to
// go on.
std::optional<int> ParseProgramArguments(QCommandLineParser& parser, const ProgramCommandLine& line,
                                         const PrintProgramError& printError);

// --snapshot OUT.png, described by `description`.
QCommandLineOption SnapshotOption(const QString& description);
// --size WxH, "Size of the snapshot (default WxH)." with `fallback`.
QCommandLineOption SnapshotSizeOption(const QSize& fallback);

// How large a snapshot may be.
struct SnapshotSizeRule {
    QSize fallback;   // without --size
    int minSide = 1;  // width and height at least this, and at most kMaxSnapshotSide
    qint64 maxPixels; // width * height at most this
    QString notSize;  // not "WxH" within the sides; %1 = the largest side
    QString tooLarge; // %1x%2 is %3 pixels, more than %4
};
inline constexpr int kMaxSnapshotSide = 16384;

// The size `option` asks for ("WxH"), else the rule's fallback; nullopt after the refusal
// was told.
std::optional<QSize> SnapshotSize(const QCommandLineParser& parser,
                                  const QCommandLineOption& option, const SnapshotSizeRule& rule,
                                  const PrintProgramError& printError);

// Writes a snapshot to `out` (a temporary file renamed over it). Returns the exit code: 0,
// or 1 after telling why nothing was written.
int WriteSnapshot(const QImage& image, const QString& out, const PrintProgramError& printError);

} // namespace fw
