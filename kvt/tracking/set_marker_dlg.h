#pragma once
// The marker setting dialog: on a chosen movie frame the user draws one rectangle per
// marker slot, for the marker samples, the detection ranges, or the closed-mouth and then
// open-mouth samples. The drawing area (CSetMarkerPreviewDlg) keeps a local copy of the
// samples or ranges; Commit is the only way they reach the document.

#include "kvt/document/track_point.h"
#include "kvt/tracking/marker_rect_edit.h"
#include "kvt/video/frame_source.h"
#include "kvt/video/frame_viewport.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QImage>

#include <cstdint>
#include <vector>

class CKVTDoc;
class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QToolBar;

class CSetMarkerPreviewDlg : public QAbstractScrollArea {
    Q_OBJECT
public:
    // `purpose`: 0 samples, 1 ranges, 2 closed/open samples. `currentFrame` is the owner's
    // current frame index (the sample frame on commit).
    CSetMarkerPreviewDlg(CKVTDoc& doc, int purpose, const int* currentFrame, QWidget* parent);

    int Purpose() const { return m_nPurpose; }
    // Purpose 1: the ranges to start from (the screen's working ranges).
    void SetRanges(const std::vector<RectI>& ranges);
    // Reads frame `index` of the document's movie; false when it cannot be read.
    bool ReadFrame(int index);
    // Display size: a percentage, or 0 to fit the frame into the area.
    void SetZoomValue(int percent);
    // Rotation code into the document and the movie; the current frame is read anew.
    void ApplyRotation(int32_t code);
    // Stores the local samples or ranges in the document (marked modified).
    void Commit();
    // Starts drawing the rectangles anew from slot 0.
    void RestartDrawing();

    bool IsChanged() const { return m_bChanged != 0; }
    const CMarkerRectEdit& Editor() const { return m_edit; }
    const std::vector<tagTrackPoint>& LocalSamples() const { return m_samples; }
    const std::vector<RectI>& LocalRanges() const { return m_ranges; }
    const QImage& FrameQImage() const { return m_image; }
    double Zoom() const;
    bool FitZoom() const { return m_bFit != 0; }
    QPoint ScrollPosition() const;
    // Client (viewport) position of frame pixel `p`, and the frame pixel under a client
    // point ((-1, -1) outside the frame).
    QPoint ClientPointOf(PointI p) const;
    PointI FramePointAt(const QPoint& client) const;
    // The label drawn above the rectangle of `slot`.
    QString Label(int slot) const;
    // The hit kind the cursor shows now (MarkerHit).
    int16_t CursorKind() const { return m_nCursorKind; }
    // The picture as the viewport shows it.
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool SamplePurpose() const { return m_nPurpose != 1; }
    QPoint Origin() const;
    // Where the frame lies in the viewport: the zoom and Origin().
    FrameViewport Viewport() const;
    void UpdateScrollBars(bool keepCentre);
    void SetCursorKind(int16_t kind);
    void Draw(QPainter& dc) const;

    CKVTDoc& m_doc;
    int m_nPurpose;
    const int* m_pCurrentFrame;
    std::vector<tagTrackPoint> m_samples;
    std::vector<RectI> m_ranges;
    CMarkerRectEdit m_edit;
    int m_bChanged = 0;
    FrameImage m_frame;
    QImage m_image;
    double m_dZoom = 1.0;
    int m_bFit = 1;
    int16_t m_nCursorKind = kHitNone;
};

class CSetMarkerDlg : public QDialog {
    Q_OBJECT
public:
    // `mode` as the preview's purpose; `startFrame` the frame shown first. Mode 1 starts
    // from `ranges` (the screen's working ranges).
    CSetMarkerDlg(CKVTDoc& doc, int mode, int startFrame, QWidget* parent = nullptr,
                  const std::vector<RectI>* ranges = nullptr);

    // Runs the dialog modally: fw::kIdOk or fw::kIdCancel.
    int DoModal();

    int Mode() const { return m_nMode; }
    int CurrentFrame() const { return m_nCurrentFrame; }
    int LastFrame() const { return m_nLastFrame; }
    CSetMarkerPreviewDlg* Preview() const { return m_pPreview; }
    // The toolbar action of command `id`.
    QAction* Command(int id) const;
    QString CounterText() const;

    // Toolbar commands and the closed/open buttons.
    void OnOk();
    void OnCancel();
    void OnRotate(int command);
    void OnClosedOk();
    void OnOpenOk();

    void reject() override { OnCancel(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowFrame(int index);
    void SyncRotationButtons();
    void LayoutBand();

    CKVTDoc& m_doc;
    int m_nMode;
    int m_nCurrentFrame = 0;
    int m_nLastFrame = 0;
    QToolBar* m_pToolBar;
    CSetMarkerPreviewDlg* m_pPreview;
    QWidget* m_pBand;
    QScrollBar* m_pSlider;
    QLabel* m_pCounter;
    QLabel* m_pZoomLabel;
    QComboBox* m_pZoom;
    QPushButton* m_pClosedOk = nullptr;
    QPushButton* m_pOpenOk = nullptr;
    QLabel* m_pInstruction = nullptr;
};
