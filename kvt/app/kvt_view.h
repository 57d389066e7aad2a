#pragma once
// The movie view of an analysis window: the current frame with the tracked markers over
// it, playback on a worker thread, the frame scroll bar with its counter, the paths of all
// frames, rotation, the millimetre grid and the two-point calibration that gives the
// document its scale. The picture is drawn by DrawMovieScene (kvt/video/movie_draw.h).
//
// Playback: one worker at a time (CPlaybackController) reads frames from a movie source of
// its own, opened from the document's movie, renders each into an off-screen image and hands
// it to the view through a queued call; the document's movie is read on this thread only.
// Stopping joins the worker, which ends within one frame's decoding; closing the view stops
// it.

#include "framework/view.h"
#include "kvt/video/movie_draw.h"
#include "kvt/video/playback_controller.h"
#include "kvt/video/playback_loop.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <memory>

class CAnalysisDocument;
class CKVTDoc;
class QLabel;
class QScrollBar;

class CKVTView : public fw::View {
    Q_OBJECT
public:
    explicit CKVTView(CAnalysisDocument* doc);
    ~CKVTView() override;

    CAnalysisDocument* Analysis() const;

    // Shows the document's date, comment and plane in the frame's analysis bar and frame 0.
    // A new analysis whose movie failed to open says why; a new analysis goes on to the
    // tracking screen, a loaded one is analysed (also without its movie) and titled. From
    // then on the view follows the document's changes: the title its plane, date and
    // analysis state; the scroll range and the current frame its rotation; the reference
    // point its track records; the picture everything.
    void OnInitialUpdate() override;
    void OnUpdate(fw::View* sender) override;

    // Reads frame `index` into the current image, updates the counter and redraws; no image
    // when the movie cannot deliver it.
    void LoadFrame(int index);
    int CurrentFrame() const { return m_nCurrentFrame; }
    int LastFrame() const { return m_nLastFrame; }
    const QImage& CurrentImage() const { return m_image; }
    QString CounterText() const;

    // "%s [%dy%dm]" with the plane name and the patient's age at the shooting date, or
    // "%s : %s " with the plane name and string 222 for a new analysis; given to the frame
    // and as the document title.
    void UpdateTitle();
    // Stops playback and takes rotation `code` into the document, which turns the movie,
    // takes the new frame size and marks itself modified; the current frame is read anew.
    void ApplyRotation(int32_t code);

    // Stops the playback worker with `reason` (0 user, 1 closing) and joins it; pictures it
    // queued before are ignored. Afterwards IsPlaybackStopped is true.
    void StopPlayback(int reason);
    bool IsPlaybackStopped() const { return !m_playback.IsRunning(); }
    // From play until the worker was joined (by a stop or when its end notice is handled).
    bool IsPlaying() const { return m_playback.IsRunning(); }
    // StopPlayback with reason 1 (closing).
    void StopAndJoin();

    // View state.
    int ViewMode() const { return m_nViewMode; }
    int PathDisplay() const { return m_control.pathDisplay.load(); }
    bool GridShown() const { return m_bGrid != 0; }
    bool FitDisplay() const { return m_control.fit.load() != 0; }
    PointI Reference() const { return PlaybackControl::UnpackPoint(m_control.reference.load()); }
    int StopReason() const { return m_nStopReason.load(); }
    int CalibrationTool() const { return m_nCalibTool; }
    double CalibrationZoom() const { return m_dZoom; }
    bool CalibrationFit() const { return m_bZoomFit != 0; }
    PointI CalibrationPoint(int which) const { return which == 1 ? m_ptCalib1 : m_ptCalib2; }
    QPoint ScrollPosition() const { return m_scroll; }
    // The cursor shown over the picture: 6 (two points), 166/167 (move image), -100 none,
    // 0 the arrow.
    int CursorId() const { return m_nCursorId; }

    // The picture area: the client area less 40 pixels at the bottom; the whole client area
    // (less the scroll bars shown) in calibration.
    QRect PictureRect() const;
    // The scene as the picture shows it now.
    MovieScene Scene() const;
    // Frame pixel under client point `p` in calibration, (-1, -1) outside the frame.
    PointI CalibrationPointAt(const QPoint& p) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Rotation and the display switches.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void FirstUpdate();
    void OnDocumentChanged(unsigned what);
    void BindCommands();
    bool HasMovie() const;
    CKVTDoc* Core() const;
    void LayoutControls();
    void SyncScrollRange();
    void SetCounter(int shown);
    void RecomputeReference();
    void Rewind();
    void ScrollTo(int index);
    void SetCursorId(int id);

    // Commands.
    void OnPlay();
    void OnPause();
    void OnStop();
    void OnStandBy();
    void OnAllPaths();
    void OnCorrection();
    void OnImage();
    void OnCorrectedPath();
    void OnRotate(int code);
    void OnTracking();
    void OnCalibration();
    void OnCalibrationOk();
    void OnCalibrationCancel();
    void OnZoomSelected(int index);
    void LeaveCalibration();
    void UpdateCalibrationScrollBars();

    // Playback.
    void OnPlaybackFrame(int generation, int index, const QImage& frame, const QImage& picture);
    void OnPlaybackEnded(int generation);
    void JoinWorker();
    std::unique_ptr<IFrameSource> MakePlaybackMovie() const;

    QMetaObject::Connection m_coreConnection;
    bool m_bTakingFrameSize = false; // the document takes the turned frame size from the view
    QImage m_image;
    int m_nCurrentFrame = 0;
    int m_nLastFrame = -1;
    QFont m_font;
    QScrollBar* m_pScroll;
    QLabel* m_pCounter;
    QLabel* m_pCounterCaption; // "コマ位置" before the counter
    QScrollBar* m_pCalibH;
    QScrollBar* m_pCalibV;

    // Playback state shared with the worker: the stop request and the live display
    // settings (path display, grid, fit, reference, picture size) in m_control.
    std::atomic<int> m_nStopReason{0};
    PlaybackControl m_control;
    CPlaybackController m_playback{m_control, [this] { return MakePlaybackMovie(); }};
    int m_nGeneration = 0;    // of the current playback; a stop moves it on
    QImage m_playbackPicture; // the worker's last picture, shown while it runs

    int16_t m_bGrid = 0;
    int16_t m_nViewMode = movieview::kStandBy;
    int m_nCursorId = 0;

    // Calibration.
    PointI m_ptCalib1{-1, -1};
    PointI m_ptCalib2{-1, -1};
    double m_dZoom = 1.5;
    int m_bZoomFit = 1;
    int m_nCalibTool = 0; // -1 move image, 0 two points
    QPoint m_imageOffset;
    QPoint m_lastDrag;
    QPoint m_scroll;
    QSize m_scrollSize; // zoom × frame size; empty when not scrolling
    bool m_bDragging = false;
};
