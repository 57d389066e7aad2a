/*
 * Reads a list file into lines and turns lines into category or step entries. The reader deals
 * with file status, byte-order mark, line ends and the closing "end"; the parsers see plain lines
 * and silently skip those without the comma they need. A failed read leaves the lines empty, so
 * callers must look at the status to tell it from an empty list.
 */
#include "stepview/list_file.h"

#include "stepview/regular_file.h"

#include <QStringDecoder>

#include <limits>

namespace stepview {

ListText ReadListFile(const QString& path) {
    ListText result;
    const FileBytes file = ReadRegularFile(path);
    if (!file.ok()) {
        switch (file.status) {
        case FileStatus::NotFound:
            result.status = ListStatus::NotFound;
            break;
        case FileStatus::NotRegular:
            result.status = ListStatus::NotRegular;
            break;
        default:
            result.status = ListStatus::CannotOpen;
            break;
        }
        result.reason = file.reason;
        return result;
    }
    const QByteArray& bytes = file.bytes;
    // The size test comes first so that both bytes exist. The casts matter where char is signed:
    // 0xFF would compare as -1 and never match.
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xFE) {
        result.status = ListStatus::NotUtf16;
        result.reason =
            QStringLiteral("UTF-16 (リトルエンディアン、BOM 付き) のテキストではありません");
        return result;
    }
    // An odd trailing byte is not a character; it is dropped.
    QStringDecoder decode(QStringConverter::Utf16LE);
    // Skips the two mark bytes and rounds the rest down to even: a 9-byte file leaves 7, of which
    // 6 are decoded as three code units.
    const QString text = decode(QByteArrayView(bytes).sliced(2, (bytes.size() - 2) & ~1));
    const QStringList raw = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QString line = raw[i];
        // Must precede the tests below: with its CR still on, neither an "end" line nor an empty
        // last piece would be recognised.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The split leaves an empty piece after a final line end; it is no line.
        if (i == raw.size() - 1 && line.isEmpty())
            break;
        if (line == QLatin1String("end"))
            break;
        result.lines.append(line);
    }
    return result;
}

std::vector<CategoryEntry> ParseCategoryLines(const QStringList& lines) {
    std::vector<CategoryEntry> entries;
    for (const QString& line : lines) {
        // Starting at index 3 passes over a comma used as the separator after the number.
        // "01,teeth,Front" finds index 8, giving 1, "teeth" and "Front"; further commas stay in
        // the caption.
        const qsizetype comma = line.indexOf(QLatin1Char(','), 3);
        if (line.isEmpty() || comma < 0)
            continue;
        CategoryEntry e;
        e.number = LeadingInt(QStringView(line).left(2));
        e.folder = line.mid(3, comma - 3);
        e.caption = line.mid(comma + 1);
        entries.push_back(e);
    }
    return entries;
}

std::vector<StepEntry> ParseStepLines(const QStringList& lines) {
    std::vector<StepEntry> entries;
    for (const QString& line : lines) {
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        if (comma < 0)
            continue;
        entries.push_back({line.left(comma), line.mid(comma + 1)});
    }
    return entries;
}

int LeadingInt(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Wider than int, so one more digit on top of the largest int still fits before the check.
    // "-12ab" gives -12; a runaway negative number stops at -2147483647.
    long long value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        // Saturate instead of overflowing on a runaway number.
        if (value > std::numeric_limits<int>::max()) {
            value = std::numeric_limits<int>::max();
            break;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace stepview
