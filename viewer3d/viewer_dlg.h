#pragma once
// The viewer's main dialog: toolbar, patient header and the four scene panes, playback on
// a precise timer of the UI thread, mouse rotation of pane 0, toggles, settings and save.

#include "viewer3d/qn3d_data.h"
#include "viewer3d/scene_draw.h"
#include "viewer3d/viewer_settings.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <functional>
#include <map>

class QAction;
class QPainter;
class QLineEdit;
class QToolBar;
class CPaneArea;

// Command and control ids of dialog 102.
namespace viewer3d {
enum : int {
    kIdClose = 2,
    kIdPlay = 32771,
    kIdPause = 32772,
    kIdStop = 32773,
    kIdShowMean = 32774,
    kIdShowActual = 32775,
    kIdShowScale = 32776,
    kIdSettings = 32777,
    kIdSave = 32778,
    kIdFit = 32779,
    kCtlToolbar = 1002,
    kCtlPatientId = 1003,
    kCtlPatientName = 1004,
    kCtlSex = 1005,
    kCtlBirth = 1006,
    kCtlComment = 1007,
    kCtlShootingDate = 1008,
    kCtlAge = 1009,
    kCtlYear = 1011,
    kCtlMonth = 1012,
    kCtlDay = 1013,
    kCtlPane0 = 1081,
};
} // namespace viewer3d

class CQN3DViewerDlg : public QDialog {
    Q_OBJECT
public:
    // `data` is loaded; `profile` holds the settings the settings window edits.
    CQN3DViewerDlg(CQn3DData& dataSet, ViewerSettings settings, CProfile profile,
                   QWidget* parent = nullptr);
    ~CQN3DViewerDlg() override;

    // Runs a toolbar command as its button would.
    void OnCommand(int id);
    QAction* Action(int id) const;

    // One timer tick: the next frame in all panes.
    void OnTick();

    int PlayState() const { return m_nPlayState; } // 0 stopped, 1 playing, 2 paused
    int CurrentFrame() const { return m_nCurrentFrame; }
    const Scenes& GetScenes() const { return m_scenes; }
    const QTimer& Timer() const { return m_timer; }
    // Mouse rotation of pane 0 (press, move, release), positions in pane coordinates.
    void BeginRotate(const QPoint& pos);
    void Rotate(const QPoint& pos);
    void EndRotate();
    // The wheel over a pane: `steps` notches (positive away from the user) zoom that pane in
    // about the pointer.
    void ZoomPane(const QPoint& pos, double steps);
    // Right-button dragging of a pane (press, move, release).
    void BeginPan(const QPoint& pos);
    void Pan(const QPoint& pos);
    void EndPan();
    // Every pane magnified to show all of the data; done on opening and by the fit button.
    void FitPanes();

    // The settings window; replaceable so that tests answer it (returns 1 on OK).
    std::function<int(QWidget*)> m_openSettings;
    // Called after a successful save (sends message 10001 by default).
    std::function<void()> m_notify;

    // Draws the four panes into `area` of the pane widget; a pane that cannot be drawn
    // shows string 108 once and ends the dialog.
    void PaintPanes(QPainter& painter, const QRect& area);
    // The pane area's widget (its rectangles are PaneRects of its own rectangle).
    QWidget* PaneArea() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int r) override;

private:
    void BuildToolbar(QToolBar* bar);
    QWidget* BuildHeader();
    void ShowHeader();
    void Play();
    void Pause();
    void Stop();
    void Toggle(int id);
    void OpenSettings();
    // Saves into the patient's data folder and says where, or why not.
    void Save();
    // The window title: the caption and the path the data set is saved to.
    void ShowSavePath();
    void UpdatePanes();
    void SetPlayState(int state);

    CQn3DData& m_data;
    ViewerSettings m_settings;
    CProfile m_profile;
    Scenes m_scenes;
    CPaneArea* m_pPanes = nullptr;
    std::map<int, QAction*> m_actions;
    QTimer m_timer;
    int m_nPlayState = 0;
    int m_nCurrentFrame = -1;
    bool m_bRotating = false;
    QPoint m_ptLast;
    int m_nPanPane = -1; // the pane being dragged, -1 none
    QPoint m_ptPanLast;
    // The panes follow the data until the user zooms or pans; m_fitArea is the pane area
    // they were last fitted to.
    bool m_bAutoFit = true;
    QRect m_fitArea;
    bool m_bFailed = false;
    QLineEdit* m_pComment = nullptr;
    QLineEdit* m_pYear = nullptr;
    QLineEdit* m_pMonth = nullptr;
    QLineEdit* m_pDay = nullptr;
};
