#pragma once
// The main frame of the analysis program: menu 128, application toolbar 128, status bar,
// the patient bar on the left, the MDI area, and the listener for the viewer's message
// 10001. Closing it closes the further windows, waits for playback and asks every
// modified document to save (message 228); Cancel keeps the program open.

#include "framework/frame.h"

class CKVTApp;
class CPatientInfoDlg;
class CViewerListener;

class QMenu;

class CMainFrame : public fw::MainFrame {
    Q_OBJECT
public:
    explicit CMainFrame(CKVTApp& app);

    CPatientInfoDlg* PatientBar() const { return m_pPatientBar; }
    CViewerListener* Listener() const { return m_pListener; }

    // Message 10001 from the viewer: accepted, no effect; returns 0 for any wParam.
    long long OnViewerSaved(long long wParam);

    // Shows the window where it was last closed (settings section "WINDOW": "MAX", "POS_X",
    // "POS_Y", "POS_CX", "POS_CY"); on a first start maximised on a screen smaller than
    // 1600 × 1000, else at 1400 × 900 in the middle of it. Closing the program saves it.
    void ShowAtSavedPlacement();

    // The window menu as it opens: cascade, tile, next and previous window, and the list of
    // the open windows, the active one checked; choosing one activates it.
    void FillWindowMenu(QMenu* menu);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CKVTApp& m_app;
    CPatientInfoDlg* m_pPatientBar;
    CViewerListener* m_pListener;
};
