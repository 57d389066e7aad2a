#pragma once
// The viewer's list files: the category list "Stepview.csv" and each category's step list
// "index.csv". Both are UTF-16 little-endian text with a byte-order mark and CR LF line
// ends, read line by line up to a line "end".

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace stepview {

enum class ListStatus { Ok, NotFound, NotRegular, CannotOpen, NotUtf16 };

struct ListText {
    ListStatus status = ListStatus::Ok;
    QStringList lines; // without line ends, before the line "end"
    QString reason;    // why the file could not be read (empty when it could)
    bool ok() const { return status == ListStatus::Ok; }
};

// Reads the lines of list file `path`. Anything but a regular file (a folder, a pipe, a
// device) is refused unread (NotRegular); a file without the UTF-16 LE byte-order mark is
// refused (NotUtf16); a lone LF ends a line as well as CR LF.
ListText ReadListFile(const QString& path);

// One accepted line of the category list: "NN" + separator + folder + "," + caption.
struct CategoryEntry {
    int number = 0;
    QString folder;
    QString caption;
};

// The categories of `lines` in file order. Empty lines and lines without a comma after
// their third character are skipped.
std::vector<CategoryEntry> ParseCategoryLines(const QStringList& lines);

// One step of a step list: caption, then the drawing description after the first comma.
struct StepEntry {
    QString caption;
    QString description;
};

// The steps of `lines` in file order; lines without a comma are skipped.
std::vector<StepEntry> ParseStepLines(const QStringList& lines);

// The decimal number at the start of `text` (after blanks, with an optional sign), 0 when
// there is none; digits after the first non-digit are ignored.
int LeadingInt(QStringView text);

} // namespace stepview
