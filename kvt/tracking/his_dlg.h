#pragma once
// The marker setting and tracking screen: the user sets marker samples and detection
// ranges, chooses the detection mode and its tolerances, tests the detection on one frame,
// tracks a frame range on the engine's worker thread, inspects and corrects the per-frame
// results in a list and on the picture, and commits everything to the analysis (OK) or
// discards it (Cancel). Marker drags and the two clear commands can be undone and redone.
//
// The working state lives in a CTrackingSession; the window shows it and hands the user's
// actions to it. While a run is active the run owns the session's data and the movie; the
// window shows the run's reports, which reach it through queued calls, and keeps only the
// stop button enabled.

#include "common/track_object.h"
#include "kvt/tracking/screen_draw.h"
#include "kvt/tracking/tracking_session.h"
#include "kvt/video/frame_viewport.h"

#include <QDialog>
#include <QImage>

#include <memory>
#include <optional>
#include <vector>

class CKVTDoc;
class CTrackedListCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class CHisPicture;

namespace hisid {
// The check box of sub-pixel marker centres.
inline constexpr int kSubpixel = 1203;
} // namespace hisid

class CHisDlg : public QDialog {
    Q_OBJECT
public:
    // `frameShown`: the movie view shows a frame; only then are the list, the frame and the
    // range set up.
    CHisDlg(CKVTDoc& doc, bool frameShown, QWidget* parent = nullptr);
    // Stops and joins a run that is still active.
    ~CHisDlg() override;

    // Runs the screen modally: fw::kIdOk when the document took the results.
    int DoModal();

    // ---- state ----
    const CTrackingSession& Session() const { return *m_session; }
    const std::vector<CTrackObject>& WorkingRecords() const { return m_session->Records(); }
    const std::vector<RectI>& WorkingRanges() const { return m_session->Ranges(); }
    int SlotCount() const { return m_nSlotCount; }
    int CurrentFrame() const { return m_nCurrentFrame; }
    int LastFrame() const { return m_nLastFrame; }
    double Zoom() const { return m_dZoom; }
    QPoint PictureOffset() const { return m_offset; }
    int DisplayMode() const { return m_nDisplayMode; }
    bool IsRunning() const { return m_session->IsRunning(); }
    bool IsChanged() const { return m_session->IsChanged(); }
    int SelectedSlot() const { return m_nSelectedSlot; }
    PointI SlotPosition(int slot) const;
    QString ResultText() const;
    QString CounterText() const;
    int CursorId() const { return m_nCursorId; }
    CTrackedListCtrl* List() const { return m_pList; }
    QWidget* Picture() const;
    // Position in the picture widget of frame pixel `p`.
    QPoint PicturePointOf(PointI p) const;
    // The picture as the screen shows it now.
    QImage RenderPicture() const;
    // The result text of a rate ("-1" for none) and an error count.
    static QString ResultTextFor(double rate, int errors, bool none);
    static QString ResultTextFor(const TrackingResultState& result);

    // ---- commands ----
    void OnMarkerSetting();
    void OnRangeSetting();
    void OnClosedOpenSetting();
    void OnClearCurrent();
    void OnClearAll();
    void OnNextError();
    void OnUndo();
    void OnRedo();
    void OnTest();
    void OnRun();
    void OnStop();
    void OnResetPercentages();
    void SetDisplayMode(int mode);
    // Shows frame `index` (the slider's handler).
    void ShowFrame(int index);

    void accept() override;
    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class CHisPicture;
    struct RunFeed;

    void BuildControls();
    void FillList();
    void SetRowCells(int row);
    // Cells and colour of `row` from the session.
    void RefreshRow(int row);
    void RefreshRows(const std::vector<int>& rows);
    bool ReadFrame(int index);
    void ComputeZoom();
    void UpdatePicture();
    void TakeSlotPositions(int index, bool placeUnsetAtBottom);
    void SyncEnabling();
    void ShowResult();
    HisPictureScene Scene() const;
    std::optional<int32_t> ToleranceField() const;
    void ApplySettings();
    bool PrepareEngine(bool frameShown);
    int StartNumber() const;
    int EndNumber() const;
    void StepField(QLineEdit* field, int delta);
    void SelectRow(int row);
    int FirstSelectedRow() const;
    void CommitToDocument(bool everything);

    // Picture mouse handling.
    void PicturePress(QMouseEvent* event);
    void PictureMove(QMouseEvent* event);
    void PictureRelease(QMouseEvent* event);
    PointI FramePointAt(const QPoint& pos) const;
    // Where the shown frame lies in the picture widget.
    FrameViewport Viewport() const;
    void SetCursorId(int id);

    // Run reports arrive here on the UI thread.
    void DrainRun();
    void OnRunFinished(TrackingSummary summary);

    CKVTDoc& m_doc;
    bool m_bFrameShown;
    int m_nSlotCount = 0;
    bool m_bChaseHorz = false;
    std::unique_ptr<CTrackingSession> m_session;
    std::shared_ptr<RunFeed> m_feed;

    int m_nCurrentFrame = 0;
    int m_nLastFrame = -1;
    FrameImage m_frame;
    QImage m_image;
    double m_dZoom = 1.0;
    QPoint m_offset;
    int m_nDisplayMode = 0;
    int16_t m_nSelectedSlot = -1;
    bool m_bFirstPaint = true;
    int m_nCursorId = 0;
    // The run's last report, drawn while it runs.
    std::optional<TrackingFrameReport> m_lastReport;
    QImage m_runImage;
    int m_nLastRunFrame = -1;

    CHisPicture* m_pPicture;
    CTrackedListCtrl* m_pList;
    QScrollBar* m_pSlider;
    QLineEdit* m_pStart;
    QLabel* m_pCounter;
    QLineEdit* m_pEnd;
    QComboBox* m_pMode;
    QLineEdit* m_pTolerance;
    QLineEdit* m_pRate;
    QCheckBox* m_pModeC;
    QCheckBox* m_pSubpixel;
    QLineEdit* m_pHue;
    QLineEdit* m_pSaturation;
    QLineEdit* m_pLightness;
    QLabel* m_pResult;
    QPushButton* m_pStop;
    QPushButton* m_pUndoButton;
    QPushButton* m_pRedoButton;
    // Controls disabled while a run is active (all but the stop button and the picture).
    std::vector<QWidget*> m_idleControls;
    // The mode C controls: enabled in mode C with the check box set and no run active.
    std::vector<QWidget*> m_modeCControls;
};
