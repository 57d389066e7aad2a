/*
 * Turns a step's one-line description into lists of images, rectangles, red lines and texts.
 * ParseStepDescription first strips the scale ending, then Sections cuts the rest at its
 * separators, and SplitTokens breaks each section into tokens that are taken in fixed-size groups.
 * Damaged input is not reported: incomplete groups are dropped, and numbers and list lengths are
 * limited.
 */
#include "stepview/step_description.h"

#include "stepview/list_file.h"

#include <algorithm>
#include <array>

namespace stepview {

namespace {

// Coordinates beyond this many tenths are cut back, so that × 10 and box arithmetic
// stay inside int whatever a file holds.
constexpr int kMaxTenths = 100000;

// Unsigned, to compare with vector sizes; it limits each list separately.
constexpr size_t kGroupLimit = static_cast<size_t>(kMaxStepGroups);

// File values are tenths of the page units: 820 becomes 8200, and 250000 is cut to 100000 and
// becomes 1000000.
int Coordinate(const QString& token) {
    return std::clamp(LeadingInt(token), -kMaxTenths, kMaxTenths) * 10;
}

// The four sections: images, black rectangles, red arrows, texts.
std::array<QString, 4> Sections(const QString& description) {
    std::array<QString, 4> sections;
    const QChar separators[3] = {QLatin1Char('#'), QLatin1Char('$'), QLatin1Char('@')};
    qsizetype cursor = 0;
    int current = 0;
    for (int k = 0; k < 3; ++k) {
        const qsizetype pos = description.indexOf(separators[k], cursor);
        // A missing separator leaves its section empty and the search goes on from the same place:
        // "A#B@C" gives "A", "B", an empty third section and "C".
        if (pos < 0)
            continue;
        sections[current] = description.mid(cursor, pos - cursor);
        current = k + 1;
        cursor = pos + 1;
    }
    sections[current] = description.mid(cursor);
    return sections;
}

std::vector<StepLine> Lines(const QString& section, bool red) {
    std::vector<StepLine> lines;
    const QStringList t = SplitTokens(section);
    for (qsizetype i = 0; i + 4 <= t.size() && lines.size() < kGroupLimit; i += 4) {
        StepLine line{Coordinate(t[i]), Coordinate(t[i + 1]), Coordinate(t[i + 2]),
                      Coordinate(t[i + 3]), false};
        // A negative first x in the red section is a flag, not a position: -30 becomes x = 300
        // with no arrowhead. A line starting at x = 0 cannot carry it.
        if (red && line.x1 < 0) {
            line.x1 = -line.x1;
            line.plain = true;
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// Splits at commas, except inside double quotes: 10, "a,b"x,5 gives 10, then a,b, then 5. An
// unclosed quote runs to the end of the section, and unquoted tokens keep their blanks.
QStringList SplitTokens(QStringView section) {
    QStringList tokens;
    if (section.isEmpty())
        return tokens;
    qsizetype i = 0;
    while (true) {
        QString token;
        // Blanks before an opening quote do not belong to the token.
        qsizetype q = i;
        while (q < section.size() && section[q] == QLatin1Char(' '))
            ++q;
        if (q < section.size() && section[q] == QLatin1Char('"')) {
            i = q;
            const qsizetype close = section.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype end = close < 0 ? section.size() : close;
            token = section.mid(i + 1, end - i - 1).toString();
            i = close < 0 ? section.size() : close + 1;
            // Anything between the closing quote and the next comma is dropped.
            const qsizetype comma = section.indexOf(QLatin1Char(','), i);
            i = comma < 0 ? section.size() : comma;
        } else {
            const qsizetype comma = section.indexOf(QLatin1Char(','), i);
            const qsizetype end = comma < 0 ? section.size() : comma;
            token = section.mid(i, end - i).toString();
            i = end;
        }
        tokens.append(token);
        // Checked before stepping over the comma, so a trailing comma still yields a last empty
        // token.
        if (i >= section.size())
            break;
        ++i; // the comma
    }
    return tokens;
}

StepText ReadTextMarkers(const QString& token) {
    StepText t;
    QString text = token;
    if (text.contains(QLatin1String("&R"))) {
        t.red = true;
        text.remove(QLatin1String("&R"));
    }
    // "&FS" must be tried before "&F", which is its beginning; otherwise an S would stay in the
    // text. "&R&FSSTOP" becomes a red, thinly framed "STOP".
    if (text.contains(QLatin1String("&FS"))) {
        t.frame = TextFrame::Thin;
        text.remove(QLatin1String("&FS"));
    } else if (text.contains(QLatin1String("&F"))) {
        t.frame = TextFrame::Normal;
        text.remove(QLatin1String("&F"));
    }
    t.text = text;
    return t;
}

CStepDescription ParseStepDescription(const QString& description) {
    CStepDescription d;
    QString body = description;
    // The ending: the last character is "%" and the one after the last comma is "&".
    const qsizetype lastComma = body.lastIndexOf(QLatin1Char(','));
    if (body.endsWith(QLatin1Char('%')) && lastComma >= 0 && lastComma + 1 < body.size() &&
        body[lastComma + 1] == QLatin1Char('&')) {
        const int scale = LeadingInt(QStringView(body).sliced(lastComma + 2));
        // An ending of ",&50%" gives 50. Zero or less counts as 100, and the upper limit keeps
        // later products such as scale × 740 inside int.
        d.scale = scale > 0 ? std::min(scale, 10000) : 100;
        // Removed before the sections are split, or the ending would become an extra token of the
        // last one.
        body.truncate(lastComma);
    }

    const std::array<QString, 4> s = Sections(body);
    const QStringList images = SplitTokens(s[0]);
    // Five tokens make an image: x, y, width, height and file name.
    for (qsizetype i = 0; i + 5 <= images.size() && d.images.size() < kGroupLimit; i += 5) {
        d.images.push_back({Coordinate(images[i]), Coordinate(images[i + 1]),
                            Coordinate(images[i + 2]), Coordinate(images[i + 3]),
                            images[i + 4].trimmed()});
    }
    d.blacks = Lines(s[1], false);
    d.reds = Lines(s[2], true);
    const QStringList texts = SplitTokens(s[3]);
    for (qsizetype i = 0; i + 3 <= texts.size() && d.texts.size() < kGroupLimit; i += 3) {
        StepText t = ReadTextMarkers(texts[i + 2]);
        t.x = Coordinate(texts[i]);
        t.y = Coordinate(texts[i + 1]);
        d.texts.push_back(t);
    }
    return d;
}

} // namespace stepview
