#pragma once
// Child frame of an analysis (template 128): toolbars 130, 160, 164 and 162 (calibration),
// the analysis bar (dialog bar 103) and the display-size bar (dialog bar 162). In
// calibration mode only the calibration toolbar and the display-size bar show.

#include "framework/frame.h"

#include <string>

class CAnalysisDocument;
class CChildDlgBar;
class CKVTDoc;
class QComboBox;
class QToolBar;

class CChildFrame : public fw::ChildFrame {
    Q_OBJECT
public:
    CChildFrame(fw::MainFrame* main, fw::Document* doc);
    ~CChildFrame() override;

    bool OnCreate() override;

    CAnalysisDocument* Analysis() const;
    CChildDlgBar* AnalysisBar() const { return m_pAnalysisBar; }
    QComboBox* DisplaySize() const { return m_pDisplaySize; }

    // Shows the document's date (when longer than 7 characters), comment and plane in the
    // analysis bar. Whenever the document's identity changes, the bar shows again those of
    // them that changed.
    void ShowDocumentValues(const CKVTDoc& doc);

    // Calibration mode: toolbar 162 and the display-size bar shown, toolbars 130, 160, 164
    // and the analysis bar hidden; normal mode the reverse.
    void SetCalibrationMode(bool calibration);
    bool IsCalibrationMode() const { return m_bCalibration; }

protected:
    // Destroys the document's further windows and waits for the movie view's playback.
    void OnClosing() override;

private:
    void ShowChangedValues(const CKVTDoc& doc);

    // The document's values the bar was last given.
    struct Shown {
        int plane = -1;
        std::string date;
        std::string comment;
    };
    Shown m_shown;
    QMetaObject::Connection m_coreConnection;
    CChildDlgBar* m_pAnalysisBar = nullptr;
    QComboBox* m_pDisplaySize = nullptr;
    bool m_bCalibration = false;
};
