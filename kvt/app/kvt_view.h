#pragma once
// The movie view of an analysis window: the current movie frame scaled to fit the picture
// area, a frame scroll bar with its counter, or string 229 while there is no frame. The
// window title names the plane and the patient's age at the shooting date.

#include "framework/view.h"

#include <QImage>

class CAnalysisDocument;
class QLabel;
class QScrollBar;

class CKVTView : public fw::View {
    Q_OBJECT
public:
    explicit CKVTView(CAnalysisDocument* doc);

    CAnalysisDocument* Analysis() const;

    // Opens the movie of a loaded analysis, shows the document's date, comment and plane
    // in the frame's analysis bar, analyses a loaded analysis, sets the title and shows
    // frame 0.
    void OnInitialUpdate() override;
    void OnUpdate(fw::View* sender) override;

    // Reads frame `index` into the current image and redraws; no image when the movie
    // cannot deliver it.
    void LoadFrame(int index);
    int CurrentFrame() const { return m_nCurrentFrame; }
    const QImage& CurrentImage() const { return m_image; }

    // "%s [%dy%dm]" with the plane name and the patient's age at the shooting date, or
    // "%s : %s " with the plane name and string 222 for a new analysis; given to the frame
    // and as the document title.
    void UpdateTitle();

    // Playback control used by the frame before it closes (no playback yet: always
    // stopped).
    void StopPlayback(int reason);
    bool IsPlaybackStopped() const { return true; }

    // The picture area: the client area less 40 pixels at the bottom.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutControls();
    void SyncScrollRange();

    QImage m_image;
    int m_nCurrentFrame = 0;
    int m_nLastFrame = -1;
    QScrollBar* m_pScroll;
    QLabel* m_pCounter;
};

// A frame image of the movie source as a QImage (top-down); null for an empty image.
QImage ImageFromFrame(const struct FrameImage& frame);
