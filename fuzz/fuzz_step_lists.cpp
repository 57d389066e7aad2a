// The step viewer's lists: a list file reads without fault; its lines, written back as a
// list file, read back the same; every category and step line parses, and every step's
// drawing description parses to a scale within its bounds.

#include "fuzz_check.h"

#include "stepview/list_file.h"
#include "stepview/step_description.h"

#include <QByteArray>
#include <QString>

using namespace stepview;

namespace {

// The reader takes the file's byte-order mark and drops one more at the start of the text
// (a doubled mark): writing two keeps a first line that starts with U+FEFF as it was read.
QByteArray ListBytes(const QStringList& lines) {
    QByteArray bytes("\xFF\xFE\xFF\xFE", 4);
    for (const QString& line : lines + QStringList{QStringLiteral("end")}) {
        const QString text = line + QStringLiteral("\r\n");
        bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto file = FuzzScratchFile(data, size, "_index.csv");
    const ListText list = ReadListFile(QString::fromStdString(file.string()));
    if (!list.ok()) {
        FUZZ_CHECK(!list.reason.isEmpty());
        FUZZ_CHECK(list.lines.isEmpty());
        // Read as a description all the same: a step's text comes from any line.
        ParseStepDescription(QString::fromUtf8(reinterpret_cast<const char*>(data),
                                               static_cast<qsizetype>(size)));
        return 0;
    }
    for (const QString& line : list.lines) {
        FUZZ_CHECK(!line.contains(QLatin1Char('\n')));
        FUZZ_CHECK(line != QLatin1String("end"));
    }
    const QByteArray again = ListBytes(list.lines);
    const auto copy = FuzzScratchFile(reinterpret_cast<const uint8_t*>(again.constData()),
                                      static_cast<size_t>(again.size()), "_copy.csv");
    const ListText reread = ReadListFile(QString::fromStdString(copy.string()));
    FUZZ_CHECK(reread.ok());
    FUZZ_CHECK(reread.lines == list.lines);

    FUZZ_CHECK(ParseCategoryLines(list.lines).size() <= static_cast<size_t>(list.lines.size()));
    const std::vector<StepEntry> steps = ParseStepLines(list.lines);
    FUZZ_CHECK(steps.size() <= static_cast<size_t>(list.lines.size()));
    for (const StepEntry& step : steps) {
        const CStepDescription d = ParseStepDescription(step.description);
        FUZZ_CHECK(d.scale > 0 && d.scale <= 10000);
    }
    return 0;
}
