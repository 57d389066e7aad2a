#pragma once
// The viewer's application object: the state of the illustration folder (categories,
// steps, the current step), the main window, the navigation commands and the start-up
// from the command line. A list that cannot be read is reported through fw::Ask and
// leaves its list empty.

#include "framework/command.h"
#include "stepview/stepview_data.h"

#include <QObject>
#include <QString>

#include <memory>

class CStepviewFrame;
class CStepviewView;

class CStepviewApp : public QObject, public fw::CommandTarget {
    Q_OBJECT
public:
    struct Options {
        QString folder;   // holds Stepview.csv and amrel_img/; the program's folder when empty
        QString argument; // "CCSS": category number and step index, may be empty
    };

    explicit CStepviewApp(QObject* parent = nullptr);
    ~CStepviewApp() override;

    // Reads the folders and the argument, shows the main window where it was last placed,
    // fills the lists and selects the requested category and step. Messages about lists
    // that cannot be read come after the window is shown. Always true: the window stays
    // open with empty lists when nothing can be read.
    bool InitInstance(const Options& options);

    const stepview::CStepviewData& Data() const { return m_data; }
    CStepviewFrame* MainFrame() const { return m_pFrame.get(); }
    CStepviewView* View() const;

    // Makes category `index` (list position) current with its first step, and shows it.
    void ChooseCategory(int index);
    // Makes step `index` of the current category current, and shows it.
    void ChooseStep(int index);
    // Reads the current category's step list again, keeping the step.
    void ReloadSteps();

private:
    void FillStepList();
    void SyncSelection();
    void ShowPage();
    void Report(const QString& message);

    stepview::CStepviewData m_data;
    std::unique_ptr<CStepviewFrame> m_pFrame;
};
