// A step's drawing description, as it stands after the comma of a step line: it parses
// without fault; every coordinate is whole page units (tenths × 10) within the bounds the
// parser cuts to, every section keeps at most kMaxStepGroups groups, the scale is positive
// and bounded; a description without quotes splits at every comma; text markers only ever
// shorten a text. Input starting with FF FE is UTF-16 LE (any character), else UTF-8.

#include "fuzz_check.h"

#include "stepview/step_description.h"

#include <QString>
#include <QStringList>

using namespace stepview;

namespace {

QString Text(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        const qsizetype units = static_cast<qsizetype>((size - 2) / 2);
        QString text(units, Qt::Uninitialized);
        for (qsizetype i = 0; i < units; ++i)
            text[i] = QChar(static_cast<char16_t>(data[2 + 2 * i] | (data[3 + 2 * i] << 8)));
        return text;
    }
    return QString::fromUtf8(bytes, static_cast<qsizetype>(size));
}

bool PageCoordinate(int v) {
    return v % 10 == 0 && v >= -1000000 && v <= 1000000;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString description = Text(data, size);
    const CStepDescription d = ParseStepDescription(description);

    FUZZ_CHECK(d.scale > 0 && d.scale <= 10000);
    const size_t limit = static_cast<size_t>(kMaxStepGroups);
    FUZZ_CHECK(d.images.size() <= limit && d.blacks.size() <= limit && d.reds.size() <= limit &&
               d.texts.size() <= limit);
    for (const StepImage& image : d.images) {
        FUZZ_CHECK(PageCoordinate(image.x) && PageCoordinate(image.y));
        FUZZ_CHECK(PageCoordinate(image.w) && PageCoordinate(image.h));
        FUZZ_CHECK(image.file == image.file.trimmed());
    }
    for (const StepLine& line : d.blacks) {
        FUZZ_CHECK(PageCoordinate(line.x1) && PageCoordinate(line.y1));
        FUZZ_CHECK(PageCoordinate(line.x2) && PageCoordinate(line.y2));
        FUZZ_CHECK(!line.plain);
    }
    for (const StepLine& line : d.reds) {
        FUZZ_CHECK(PageCoordinate(line.x1) && PageCoordinate(line.y1));
        FUZZ_CHECK(PageCoordinate(line.x2) && PageCoordinate(line.y2));
        // A plain line was written with a negative x1 and starts at its opposite.
        FUZZ_CHECK(!line.plain || line.x1 > 0);
    }
    for (const StepText& text : d.texts) {
        FUZZ_CHECK(PageCoordinate(text.x) && PageCoordinate(text.y));
        FUZZ_CHECK(text.text.size() <= description.size());
    }

    // Without quotes a section is its tokens joined by commas.
    const QStringList tokens = SplitTokens(description);
    FUZZ_CHECK(tokens.size() <= description.count(QLatin1Char(',')) + 1);
    if (!description.isEmpty() && !description.contains(QLatin1Char('"'))) {
        FUZZ_CHECK(tokens.join(QLatin1Char(',')) == description);
    }

    // Markers are only ever taken out of a text; a text without them stays as it is.
    for (const QString& token : tokens) {
        const StepText t = ReadTextMarkers(token);
        FUZZ_CHECK(t.text.size() <= token.size());
        FUZZ_CHECK(t.red == token.contains(QLatin1String("&R")));
        if (!token.contains(QLatin1Char('&'))) {
            FUZZ_CHECK(t.text == token && !t.red && t.frame == TextFrame::None);
        }
    }
    return 0;
}
