#pragma once
// The viewer's state without windows: the folders, the categories of the category list,
// the step list of the current category, the current step and its parsed description,
// and the images read from the illustration folder.

#include "stepview/step_description.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

namespace stepview {

class CStepviewData {
public:
    // Derives the image folder (`programFolder`/amrel_img/) and the category list file
    // (`programFolder`/Stepview.csv).
    void SetProgramFolder(const QString& programFolder);
    // The start-up argument: characters 1–2 the category number, 3–4 the step index.
    void SetRequest(const QString& argument);

    // Reads the category list. Every selection is cleared first; when the list cannot be
    // read both lists stay empty and the message (also Notice()) is returned, else "".
    QString ReadCategories();
    // The start-up selection: the category whose number was requested (else the first),
    // its step list, and the requested step when it lies inside that list (else step 0).
    // Returns the messages of the lists that could not be read.
    QStringList StartUp();
    // Makes category `index` (list position) current: its step list is read and its first
    // step becomes current. Returns the message when the step list cannot be read (the
    // step list is then empty), else "". An index outside the list changes nothing.
    QString SelectCategory(int index);
    // Reads the current category's step list again, keeping the step index when it is
    // still inside the list (else step 0). Returns the message as SelectCategory does.
    QString ReloadSteps();
    // Makes step `index` current; false (and no change) when there is no such step.
    bool SelectStep(int index);

    int CategoryCount() const { return static_cast<int>(m_arrCategoryFolders.size()); }
    int StepCount() const { return static_cast<int>(m_arrSteps.size()); }
    int CurrentCategory() const { return m_nCurrentCategory; }
    int CurrentStep() const { return m_nCurrentStep; }
    int RequestedCategory() const { return m_nRequestCategory; }
    int RequestedStep() const { return m_nRequestStep; }
    const QStringList& CategoryCaptions() const { return m_arrCategoryCaptions; }
    const QStringList& CategoryFolders() const { return m_arrCategoryFolders; }
    const QStringList& StepCaptions() const { return m_arrStepCaptions; }
    // Category folder + "/" + description, one per step.
    const QStringList& StepStrings() const { return m_arrSteps; }

    // The first category with step 0 shows the overview of all categories.
    bool IsOverview() const { return m_nCurrentCategory == 0 && m_nCurrentStep == 0; }
    bool HasPreviousStep() const { return m_nCurrentStep > 0; }
    bool HasNextStep() const { return m_nCurrentStep + 1 < StepCount(); }
    bool HasPreviousCategory() const { return m_nCurrentCategory > 0; }
    bool HasNextCategory() const { return m_nCurrentCategory + 1 < CategoryCount(); }

    // The current step's description (empty when there is no step).
    const CStepDescription& Description() const { return m_description; }

    // Title image "tNN.gif" of category `n` (list position); null when missing.
    QImage TitleImage(int n) const;
    // Image `file` of the current category's folder; null when missing or unreadable.
    QImage StepImage(const QString& file) const;

    // The reason the category list could not be read, empty when it could.
    const QString& Notice() const { return m_strNotice; }

    const QString& ProgramFolder() const { return m_strProgramFolder; }
    const QString& ImageFolder() const { return m_strImageFolder; }
    const QString& CategoryFile() const { return m_strCategoryFile; }

private:
    QString StepListPath(int category) const;
    QString ReadSteps();
    void SetCurrentStep(int index);
    // Image `relative` to the image folder, read once.
    QImage Image(const QString& relative) const;

    QString m_strProgramFolder;
    QString m_strImageFolder;
    QString m_strCategoryFile;
    int m_nRequestCategory = 0;
    int m_nRequestStep = 0;
    QStringList m_arrCategoryFolders;
    QStringList m_arrCategoryCaptions;
    std::vector<int> m_arrCategoryNumbers;
    QStringList m_arrSteps;
    QStringList m_arrStepCaptions;
    int m_nCurrentCategory = -1;
    int m_nCurrentStep = 0;
    CStepDescription m_description;
    QString m_strNotice;
    // Images by their name below the image folder; a null image remembers a missing file.
    mutable QHash<QString, QImage> m_images;
};

// `relative` ("\" or "/" separated) below `folder`. A part that does not exist with that
// exact spelling is matched without regard to case, so illustration sets written where
// file names ignore case keep working.
QString ResolvePath(const QString& folder, const QString& relative);

} // namespace stepview
