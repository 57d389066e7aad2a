#pragma once
// The viewer's main window: the menu "ファイル(&F)", the toolbar with the about command,
// the dialog bar with the category list (1000) and the step list (1001), the page view,
// and the keys of the accelerator table. Its placement is restored from the settings
// (moved back onto the screens) and written back when it closes.

#include "framework/command.h"

#include <QMainWindow>

#include <memory>

class CStepviewApp;
class CStepviewView;
class QComboBox;
class QSettings;

class CStepviewFrame : public QMainWindow, public fw::CommandTarget {
    Q_OBJECT
public:
    explicit CStepviewFrame(CStepviewApp& app);
    ~CStepviewFrame() override;

    fw::CommandRegistry& Commands() { return *m_pCommands; }
    CStepviewView* View() const { return m_pView; }
    QComboBox* CategoryList() const { return m_pCategories; }
    QComboBox* StepList() const { return m_pSteps; }

    // Places the window as `settings` say ("WINDOW"), moved onto the screens, and shows it
    // (maximised when "MAX" is set).
    void ShowWithPlacement(QSettings& settings);
    // Writes "MAX" and the normal placement into `settings`.
    void SavePlacement(QSettings& settings) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CStepviewApp& m_app;
    fw::CommandRegistry* m_pCommands;
    CStepviewView* m_pView;
    QComboBox* m_pCategories;
    QComboBox* m_pSteps;
};
