/*
 * Holds the selection and what is derived from it: the category list gives the folders, the chosen
 * folder gives the step list, and the current step's string gives the parsed description. The step
 * index changes only in SetCurrentStep, which parses the description along with it.
 * SetProgramFolder and SetRequest come before StartUp. Pictures are cached by name until a list is
 * read again or the program folder is set.
 */
#include "stepview/stepview_data.h"

#include "stepview/list_file.h"
#include "stepview/regular_file.h"
#include "stepview/strings.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace stepview {

// Walks the path part by part and lists a folder only when the exact name is missing there. Empty
// parts and "." are skipped, so "a\B//c" is looked up as a, B, c. A part without any match is kept
// as written, so the result may name a file that does not exist.
QString ResolvePath(const QString& folder, const QString& relative) {
    QString path = folder;
    const QStringList parts =
        QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        QString next = QDir(path).filePath(part);
        if (!QFileInfo::exists(next)) {
            const QStringList entries =
                QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            for (const QString& entry : entries) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    next = QDir(path).filePath(entry);
                    break;
                }
            }
        }
        path = next;
    }
    return path;
}

void CStepviewData::SetProgramFolder(const QString& programFolder) {
    m_strProgramFolder = programFolder;
    m_strImageFolder = ResolvePath(programFolder, QStringLiteral("amrel_img"));
    m_strCategoryFile = ResolvePath(programFolder, QStringLiteral("Stepview.csv"));
    // The cache keys are names relative to the image folder, so pictures from the previous folder
    // would otherwise be returned for the new one.
    m_images.clear();
}

void CStepviewData::SetRequest(const QString& argument) {
    // "0312" is split into "03" for the category and "12" for the step; characters after the
    // fourth are ignored.
    m_nRequestCategory = LeadingInt(QStringView(argument).left(2));
    m_nRequestStep = LeadingInt(QStringView(argument).mid(2, 2));
}

QString CStepviewData::ReadCategories() {
    m_arrCategoryFolders.clear();
    m_arrCategoryCaptions.clear();
    m_arrCategoryNumbers.clear();
    m_arrSteps.clear();
    m_arrStepCaptions.clear();
    m_nCurrentCategory = -1;
    // The step list is already empty at this point, so this resets the index and empties the
    // description without touching the category index of -1.
    SetCurrentStep(0);
    m_strNotice.clear();
    m_images.clear();

    const ListText list = ReadListFile(m_strCategoryFile);
    if (!list.ok()) {
        m_strNotice = CategoryListMessage(m_strCategoryFile, list.reason);
        return m_strNotice;
    }
    for (const CategoryEntry& e : ParseCategoryLines(list.lines)) {
        m_arrCategoryNumbers.push_back(e.number);
        m_arrCategoryFolders.append(e.folder);
        m_arrCategoryCaptions.append(e.caption);
    }
    return {};
}

QStringList CStepviewData::StartUp() {
    QStringList messages;
    if (QString m = ReadCategories(); !m.isEmpty())
        messages.append(m);
    if (CategoryCount() == 0)
        return messages;
    // The request is compared with the category's number, not its position: with numbers 1, 5, 7 a
    // request for 5 selects position 1. The first match wins, and without a match position 0 stays
    // chosen.
    int chosen = 0;
    for (int i = 0; i < CategoryCount(); ++i) {
        if (m_arrCategoryNumbers[static_cast<size_t>(i)] == m_nRequestCategory) {
            chosen = i;
            break;
        }
    }
    if (QString m = SelectCategory(chosen); !m.isEmpty())
        messages.append(m);
    if (m_nRequestStep >= 0 && m_nRequestStep < StepCount())
        SetCurrentStep(m_nRequestStep);
    return messages;
}

QString CStepviewData::SelectCategory(int index) {
    if (index < 0 || index >= CategoryCount())
        return {};
    m_nCurrentCategory = index;
    const QString message = ReadSteps();
    SetCurrentStep(0);
    return message;
}

QString CStepviewData::ReloadSteps() {
    if (m_nCurrentCategory < 0)
        return {};
    // Remembered before the list is read again: step 7 stays 7 in a list of 10 but becomes 0 in a
    // list of 5. SetCurrentStep also has to run after a failed read, to drop the old description.
    const int keep = m_nCurrentStep;
    const QString message = ReadSteps();
    SetCurrentStep(keep < StepCount() ? keep : 0);
    return message;
}

bool CStepviewData::SelectStep(int index) {
    if (index < 0 || index >= StepCount())
        return false;
    SetCurrentStep(index);
    return true;
}

QString CStepviewData::StepListPath(int category) const {
    return ResolvePath(m_strImageFolder,
                       m_arrCategoryFolders[category] + QStringLiteral("/index.csv"));
}

// Needs a valid m_nCurrentCategory. It leaves the step index and the description of the old list
// in place, so the caller must call SetCurrentStep afterwards. On failure both step lists stay
// empty.
QString CStepviewData::ReadSteps() {
    m_arrSteps.clear();
    m_arrStepCaptions.clear();
    // Images are read again, so that a reload shows files changed meanwhile.
    m_images.clear();
    const QString path = StepListPath(m_nCurrentCategory);
    const ListText list = ReadListFile(path);
    if (!list.ok())
        return StepListMessage(path, list.reason);
    const QString& folder = m_arrCategoryFolders[m_nCurrentCategory];
    for (const StepEntry& e : ParseStepLines(list.lines)) {
        m_arrStepCaptions.append(e.caption);
        m_arrSteps.append(folder + QLatin1Char('/') + e.description);
    }
    return {};
}

void CStepviewData::SetCurrentStep(int index) {
    m_nCurrentStep = index;
    m_description = {};
    if (index >= 0 && index < StepCount()) {
        // Every step string starts with the current category's folder and "/".
        const QString& folder = m_arrCategoryFolders[m_nCurrentCategory];
        // The prefix is cut by length, not at the first "/", so a folder such as "a/b" works too:
        // its 3 characters and the separator are dropped.
        m_description = ParseStepDescription(m_arrSteps[index].mid(folder.size() + 1));
    }
}

QImage CStepviewData::TitleImage(int n) const {
    return Image(QString::asprintf("t%02d.gif", n));
}

QImage CStepviewData::StepImage(const QString& file) const {
    if (m_nCurrentCategory < 0 || file.isEmpty())
        return {};
    return Image(m_arrCategoryFolders[m_nCurrentCategory] + QLatin1Char('/') + file);
}

QImage CStepviewData::Image(const QString& relative) const {
    // Keyed by the name as written, so that a repaint looks nothing up on disk.
    auto it = m_images.constFind(relative);
    if (it != m_images.constEnd())
        return *it;
    const QString path = ResolvePath(m_strImageFolder, relative);
    // A picture that is no regular file (a pipe, a device, a folder) is not read: it counts
    // as missing, like an absent one.
    const FileBytes file = ReadRegularFile(path);
    QImage image;
    if (file.ok()) {
        // The name's extension says the format; the contents decide when it is wrong.
        const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
        // The first pass uses the extension, the second lets the reader detect the format. Each
        // pass has its own buffer, so the second starts at the first byte again. Without an
        // extension the first pass already detects, and the loop ends there.
        for (const QByteArray& format : {suffix, QByteArray()}) {
            QBuffer buffer;
            // QBuffer takes new data only while it is closed, so this comes before open().
            buffer.setData(file.bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, format);
            reader.setAutoTransform(true);
            image = reader.read();
            if (!image.isNull() || format.isEmpty())
                break;
        }
    }
    m_images.insert(relative, image);
    return image;
}

} // namespace stepview
