/*
 * Lets the user draw marker samples or search ranges on a movie frame and stores them in the
 * document. The preview area turns mouse positions into frame pixels and feeds them to the
 * rectangle editor m_edit; the slot that a drag changed is copied into the working list m_samples
 * or m_ranges, which reaches the document on Commit. The dialog around it owns the current frame
 * index, which the preview reads through a pointer, and passes slider, zoom and rotation changes
 * on to it. Rotation is written to the document at once. In closed/open mode two commits in a
 * fixed order come before the OK command is enabled.
 */
#include "kvt/tracking/set_marker_dlg.h"

#include "framework/ask.h"
#include "framework/controls.h"
#include "kvt/appcore/qt_strings.h"
#include "kvt/appcore/strings.h"
#include "kvt/document/kvt_doc.h"
#include "kvt/tracking/colour_model.h"
#include "kvt/tracking/screen_cursors.h"
#include "kvt/tracking/screen_draw.h"
#include "kvt/tracking/screen_ids.h"
#include "kvt/tracking/track_point_sample.h"
#include "kvt/video/movie_draw.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace setmarkerid;

namespace {

constexpr int kLineStep = 10;
constexpr int kPageStep = 60;
constexpr int kSliderWidth = 320;

} // namespace

// ---- drawing area ----

CSetMarkerPreviewDlg::CSetMarkerPreviewDlg(CKVTDoc& doc, int purpose, const int* currentFrame,
                                           QWidget* parent)
    : QAbstractScrollArea(parent), m_doc(doc), m_nPurpose(purpose),
      m_pCurrentFrame(currentFrame) {
    fw::SetControlId(this, kPreview);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // follow the hit kind on hover.
    viewport()->setMouseTracking(true);
    horizontalScrollBar()->setSingleStep(kLineStep);
    horizontalScrollBar()->setPageStep(kPageStep);
    verticalScrollBar()->setSingleStep(kLineStep);
    verticalScrollBar()->setPageStep(kPageStep);
    const size_t slotCount = static_cast<size_t>(std::max<int>(0, doc.SlotCount()));
    // The working lists get one entry per slot here, so a slot number from the editor can index
    // them directly.
    m_ranges.assign(slotCount, RectI());
    if (SamplePurpose()) {
        m_samples = doc.Samples();
        m_samples.resize(slotCount);
    }
    // Must follow the filling of m_samples: for samples, SetRanges ignores its argument and takes
    // the rectangles from there.
    SetRanges(doc.SearchRects());
}

void CSetMarkerPreviewDlg::SetRanges(const std::vector<RectI>& ranges) {
    std::vector<RectI> rects(m_ranges.size());
    if (SamplePurpose()) {
        for (size_t i = 0; i < rects.size(); ++i)
            rects[i] = m_samples[i].rcSample;
    } else {
        // Surplus entries in `ranges` are dropped, and slots it does not reach keep their present
        // range.
        for (size_t i = 0; i < rects.size() && i < ranges.size(); ++i)
            m_ranges[i] = ranges[i];
        rects = m_ranges;
    }
    // The editor is told how many slots already hold a rectangle: three slots with the first two
    // filled give 2.
    const int drawn = static_cast<int>(
        std::count_if(rects.begin(), rects.end(), [](const RectI& r) { return !r.isEmpty(); }));
    m_edit.Reset(std::move(rects), drawn, m_frame.width, m_frame.height);
    viewport()->update();
}

bool CSetMarkerPreviewDlg::ReadFrame(int index) {
    IFrameSource* movie = m_doc.Movie();
    std::optional<FrameImage> frame =
        movie && movie->IsOpen() ? movie->GetFrameImage(index) : std::nullopt;
    // On failure the previous frame, its image and the editor's frame size all stay as they were,
    // so they still match each other.
    if (!frame || !frame->IsValid())
        return false;
    m_frame = std::move(*frame);
    m_image = ImageFromFrame(m_frame);
    // The editor needs the new size before the next mouse event, since a rotation can swap width
    // and height.
    m_edit.SetFrameSize(m_frame.width, m_frame.height);
    UpdateScrollBars(false);
    viewport()->update();
    return true;
}

void CSetMarkerPreviewDlg::SetZoomValue(int percent) {
    // 0 means fit to the window; any other value is a percentage, so 150 gives a zoom of 1.5.
    // Choosing fit leaves m_dZoom untouched.
    m_bFit = percent == 0 ? 1 : 0;
    if (percent != 0)
        m_dZoom = percent / 100.0;
    UpdateScrollBars(true);
    viewport()->update();
}

// The fit scale is worked out from the view's size at each call, so it follows a resize without
// being stored. With no frame there is nothing to fit, and m_dZoom is returned.
double CSetMarkerPreviewDlg::Zoom() const {
    if (!m_bFit || m_frame.width <= 0 || m_frame.height <= 0)
        return m_dZoom;
    return FrameViewport::FitScale(viewport()->size(), QSize(m_frame.width, m_frame.height));
}

QPoint CSetMarkerPreviewDlg::ScrollPosition() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void CSetMarkerPreviewDlg::UpdateScrollBars(bool keepCentre) {
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    if (m_bFit || m_frame.width <= 0) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // An empty range also forces the scroll values to 0.
        h->setRange(0, 0);
        v->setRange(0, 0);
        return;
    }
    // The frame point at the centre of the view stays there.
    const QSize client = viewport()->size();
    // Read before the policies and ranges change, because setRange clamps the value. -1 marks an
    // axis that did not scroll; it is centred at 0.5 below.
    const double oldCentreX = h->maximum() > 0 ? (h->value() + client.width() / 2.0) : -1;
    const double oldCentreY = v->maximum() > 0 ? (v->value() + client.height() / 2.0) : -1;
    // The maximum was set to the scaled frame size less the view size, so adding the view size
    // back gives the old scaled size.
    const double oldW = h->maximum() + client.width();
    const double oldH = v->maximum() + client.height();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const int w = static_cast<int>(std::lround(m_dZoom * m_frame.width));
    const int hh = static_cast<int>(std::lround(m_dZoom * m_frame.height));
    // The view size is read again, as the change of policy may have altered it.
    h->setRange(0, std::max(0, w - viewport()->width()));
    v->setRange(0, std::max(0, hh - viewport()->height()));
    if (keepCentre) {
        // The centre is carried over as a fraction of the frame. In a view 800 wide with maximum
        // 800 and value 200, the centre is 600 of 1600, or 0.375; at double zoom the new value is
        // 0.375 * 3200 - 400 = 800. setValue clamps results outside the range.
        const double fx = oldCentreX >= 0 ? oldCentreX / oldW : 0.5;
        const double fy = oldCentreY >= 0 ? oldCentreY / oldH : 0.5;
        h->setValue(static_cast<int>(std::lround(fx * w - viewport()->width() / 2.0)));
        v->setValue(static_cast<int>(std::lround(fy * hh - viewport()->height() / 2.0)));
    }
}

// Gives the view position of frame pixel (0, 0), with the two axes decided separately. In a view
// 800 wide, a frame scaled to 320 starts at 240, while one scaled to 1600 starts at minus the
// scroll value.
QPoint CSetMarkerPreviewDlg::Origin() const {
    const double zoom = Zoom();
    const QSize client = viewport()->size();
    const int w = static_cast<int>(std::lround(zoom * m_frame.width));
    const int h = static_cast<int>(std::lround(zoom * m_frame.height));
    const QPoint scroll = ScrollPosition();
    // A frame smaller than the area is centred in it; a larger one scrolls.
    return QPoint(w < client.width() ? (client.width() - w) / 2 : -scroll.x(),
                  h < client.height() ? (client.height() - h) / 2 : -scroll.y());
}

// Uses the same zoom and origin that Draw puts into the scene, so a click lands on the frame pixel
// seen under the cursor.
FrameViewport CSetMarkerPreviewDlg::Viewport() const {
    return {QSize(m_frame.width, m_frame.height), Zoom(), Origin()};
}

QPoint CSetMarkerPreviewDlg::ClientPointOf(PointI p) const {
    return Viewport().PixelCentre(p);
}

PointI CSetMarkerPreviewDlg::FramePointAt(const QPoint& client) const {
    return Viewport().ScreenToFrame(client);
}

void CSetMarkerPreviewDlg::ApplyRotation(int32_t code) {
    m_doc.SetRotation(code);
    if (IFrameSource* movie = m_doc.Movie()) {
        // Read after the document has the new rotation and before the size is queried. Without a
        // frame pointer, frame 0 is used.
        ReadFrame(m_pCurrentFrame ? *m_pCurrentFrame : 0);
        // The movie may report the turned size only once it delivered a turned frame.
        int32_t w = 0;
        int32_t h = 0;
        movie->GetFrameSize(w, h);
        if (w > 0 && h > 0 && (w != m_doc.FrameWidth() || h != m_doc.FrameHeight()))
            m_doc.SetFrameSize(w, h);
    }
}

// Starts from the document's current list and overwrites the slots that both lists have, so the
// document's list keeps its length. Samples are stored together with the index of the frame on
// show.
void CSetMarkerPreviewDlg::Commit() {
    if (SamplePurpose()) {
        std::vector<tagTrackPoint> samples = m_doc.Samples();
        for (size_t i = 0; i < m_samples.size() && i < samples.size(); ++i)
            samples[i] = m_samples[i];
        m_doc.SetMarkerSamples(m_pCurrentFrame ? *m_pCurrentFrame : 0, std::move(samples));
    } else {
        std::vector<RectI> rects = m_doc.SearchRects();
        for (size_t i = 0; i < m_ranges.size() && i < rects.size(); ++i)
            rects[i] = m_ranges[i];
        m_doc.SetSearchRects(std::move(rects));
    }
}

void CSetMarkerPreviewDlg::RestartDrawing() {
    // Only the editor starts over; m_samples and m_ranges keep their entries until a drag replaces
    // them.
    m_edit.RestartDrawing();
    viewport()->update();
}

void CSetMarkerPreviewDlg::SetCursorKind(int16_t kind) {
    m_nCursorKind = kind;
    viewport()->setCursor(RectHitCursor(kind));
}

void CSetMarkerPreviewDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const PointI p = FramePointAt(event->position().toPoint());
    // An unset point means that the position gives no frame pixel; the press is then ignored.
    if (!p.isSet())
        return;
    SetCursorKind(m_edit.Press(p));
    viewport()->update();
}

void CSetMarkerPreviewDlg::mouseMoveEvent(QMouseEvent* event) {
    const PointI p = FramePointAt(event->position().toPoint());
    // The same test during a drag leaves the rectangle at its last good position.
    if (!p.isSet())
        return;
    // With no left button down, the move just updates the cursor and changes no data.
    if (!(event->buttons() & Qt::LeftButton)) {
        SetCursorKind(m_edit.KindAt(p));
        return;
    }
    // A negative slot means that the drag changed no rectangle, so there is nothing to copy or
    // repaint.
    const int slot = m_edit.Drag(p);
    if (slot < 0)
        return;
    // The rectangle is read back from the editor, which decides the result of the drag, and not
    // computed from the mouse point.
    const RectI rc = m_edit.Rect(slot);
    if (SamplePurpose()) {
        // The sample is taken at once; a circle that leaves the frame keeps the old image.
        tagTrackPoint& sample = m_samples[static_cast<size_t>(slot)];
        // Set first, because CaptureSample is given no other rectangle.
        sample.rcSample = rc;
        CaptureSample(m_frame, sample);
    } else {
        m_ranges[static_cast<size_t>(slot)] = rc;
    }
    // Set by a drag that reached a slot, not by a mere press. OnCancel asks about saving when the
    // preview reports a change.
    m_bChanged = 1;
    viewport()->update();
}

void CSetMarkerPreviewDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_edit.Release();
}

void CSetMarkerPreviewDlg::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new view size changes how far the bars may run; in fit mode the zoom itself follows the
    // size.
    UpdateScrollBars(true);
}

void CSetMarkerPreviewDlg::scrollContentsBy(int, int) {
    // No pixels are shifted: the repaint picks up the new bar values through Origin.
    viewport()->update();
}

void CSetMarkerPreviewDlg::Draw(QPainter& dc) const {
    MarkerPreviewScene scene;
    scene.frame = m_image;
    scene.zoom = Zoom();
    scene.origin = Origin();
    scene.samplePurpose = SamplePurpose();
    // Rectangles, count and selection all come from the editor, so they describe the same moment
    // of a drag.
    scene.rects = m_edit.Rects();
    scene.drawn = m_edit.Drawn();
    scene.selected = m_edit.Selected();
    // One label per slot, drawn or not, so that labels and rectangles share their index.
    for (int i = 0; i < m_edit.SlotCount(); ++i)
        scene.labels.push_back(Label(i));
    if (SamplePurpose())
        for (const tagTrackPoint& s : m_samples)
            scene.samples.push_back(SampleImage(s));
    // The area starts at (0, 0), so Origin is already in the scene's coordinates.
    DrawMarkerPreview(dc, QRect(QPoint(0, 0), viewport()->size()), scene);
}

QString CSetMarkerPreviewDlg::Label(int slot) const {
    QString label = QString::fromStdString(m_doc.SlotLabel(slot));
    if (!SamplePurpose())
        label += Res(kStrRangeSuffix);
    return label;
}

void CSetMarkerPreviewDlg::paintEvent(QPaintEvent*) {
    // Drawn into an image first, then copied, so the picture never flickers.
    QImage image = Render();
    QPainter dc(viewport());
    dc.drawImage(0, 0, image);
}

QImage CSetMarkerPreviewDlg::Render() const {
    // At least 1 by 1, because an image of size zero is null and cannot be painted on.
    QImage image(viewport()->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter dc(&image);
    Draw(dc);
    return image;
}

// ---- dialog ----

CSetMarkerDlg::CSetMarkerDlg(CKVTDoc& doc, int mode, int startFrame, QWidget* parent,
                             const std::vector<RectI>* ranges)
    : QDialog(parent), m_doc(doc), m_nMode(mode) {
    fw::SetControlId(this, kDialog);
    setWindowTitle(mode == kModeRanges      ? Res(kStrRangeCaption)
                   : mode == kModeClosedOpen ? Res(kStrClosedOpenCaption)
                                             : QStringLiteral("マーカー設定"));
    setSizeGripEnabled(true);
    IFrameSource* movie = doc.Movie();
    // Without an open movie, or with a frame count of 0, the last index is 0. This keeps the
    // bounds of the clamp below in order.
    m_nLastFrame = movie && movie->IsOpen() ? std::max(0, movie->GetFrameCount() - 1) : 0;
    m_nCurrentFrame = std::clamp(startFrame, 0, m_nLastFrame);

    // Toolbar: OK, Cancel, rotate left, rotate right, mirror.
    m_pToolBar = new QToolBar(this);
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const QStringList captions = Res(kStrMarkerToolbar).split(QLatin1Char(','));
    const QString tips[] = {QStringLiteral("設定を確定します"), QStringLiteral("設定を取り消します"),
                            QStringLiteral("左に回転します"), QStringLiteral("右に回転します"),
                            QStringLiteral("左右反転します")};
    const int ids[] = {kCmdOk, kCmdCancel, kCmdRotateLeft, kCmdRotateRight, kCmdMirror};
    for (int i = 0; i < 5; ++i) {
        // value() returns an empty string when the resource holds fewer than five captions.
        QAction* action = m_pToolBar->addAction(captions.value(i));
        // Command() finds the action by this name, so it must be set before the connections below.
        action->setObjectName(QStringLiteral("cmd_%1").arg(ids[i]));
        action->setData(ids[i]);
        action->setToolTip(tips[i]);
        if (i == 0)
            action->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
        if (i == 1)
            action->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
        if (i >= 2)
            action->setCheckable(true);
        if (i == 1)
            m_pToolBar->addSeparator();
    }
    connect(Command(kCmdOk), &QAction::triggered, this, &CSetMarkerDlg::OnOk);
    connect(Command(kCmdCancel), &QAction::triggered, this, &CSetMarkerDlg::OnCancel);
    for (int id : {kCmdRotateLeft, kCmdRotateRight, kCmdMirror})
        connect(Command(id), &QAction::triggered, this, [this, id] { OnRotate(id); });

    // The preview keeps the address of m_nCurrentFrame, so frame changes made here reach Commit
    // and ApplyRotation without being passed on.
    m_pPreview = new CSetMarkerPreviewDlg(doc, mode, &m_nCurrentFrame, this);
    // Replaces the document's rectangles, which the preview's constructor has just loaded.
    if (mode == kModeRanges && ranges)
        m_pPreview->SetRanges(*ranges);

    m_pBand = new QWidget(this);
    m_pSlider = fw::SetControlId(new QScrollBar(Qt::Horizontal, m_pBand), kSlider);
    m_pSlider->setRange(0, m_nLastFrame);
    m_pSlider->setSingleStep(1);
    m_pSlider->setPageStep(30);
    m_pSlider->setFixedWidth(kSliderWidth);
    m_pCounter = fw::SetControlId(new QLabel(m_pBand), kCounter);
    m_pCounter->setAlignment(Qt::AlignCenter);
    // The display size list stands at the toolbar's right end.
    auto* spacer = new QWidget(m_pToolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_pToolBar->addWidget(spacer);
    m_pZoomLabel = new QLabel(QStringLiteral("表示サイズ "), m_pToolBar);
    m_pToolBar->addWidget(m_pZoomLabel);
    m_pZoom = fw::SetControlId(new QComboBox(m_pToolBar), kZoomList);
    m_pToolBar->addWidget(m_pZoom);
    for (const char* entry : {"画面合わせ", "50%", "75%", "100%", "150%", "200%", "300%", "400%",
                              "500%", "600%"})
        m_pZoom->addItem(QString::fromUtf8(entry));
    if (mode == kModeClosedOpen) {
        m_pClosedOk = fw::SetControlId(new QPushButton(QStringLiteral("閉口時OK"), m_pBand), kClosedOk);
        m_pOpenOk = fw::SetControlId(new QPushButton(QStringLiteral("開口時OK"), m_pBand), kOpenOk);
        m_pInstruction = fw::SetControlId(new QLabel(Res(kStrSetClosed), m_pBand), kInstruction);
        m_pOpenOk->setEnabled(false);
        // OK stays off until OnOpenOk has stored the second set; OnOk tests the same state, which
        // also covers the Enter key.
        Command(kCmdOk)->setEnabled(false);
        connect(m_pClosedOk, &QPushButton::clicked, this, &CSetMarkerDlg::OnClosedOk);
        connect(m_pOpenOk, &QPushButton::clicked, this, &CSetMarkerDlg::OnOpenOk);
    }
    // LayoutBand needs the slider's height plus 17: 3 above it, a gap of 2 and 12 for the counter.
    const int band = m_pSlider->sizeHint().height() + 20;
    m_pBand->setFixedHeight(std::max(band, 36));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pToolBar);
    layout->addWidget(m_pPreview, 1);
    layout->addWidget(m_pBand);

    connect(m_pSlider, &QScrollBar::valueChanged, this, &CSetMarkerDlg::ShowFrame);
    connect(m_pZoom, &QComboBox::currentIndexChanged, this, [this](int) {
        // "画面合わせ" reads as 0, the others as their percentage.
        m_pPreview->SetZoomValue(m_pZoom->currentText().remove(QLatin1Char('%')).toInt());
    });

    resize(900, 700);
    m_pPreview->ReadFrame(m_nCurrentFrame);
    // The frame has just been read; with signals on, a start frame other than 0 would run
    // ShowFrame and read it again.
    m_pSlider->blockSignals(true);
    m_pSlider->setValue(m_nCurrentFrame);
    m_pSlider->blockSignals(false);
    m_pZoom->setCurrentIndex(0);
    // Called directly because the list already stands at index 0 since its first entry was added,
    // so setCurrentIndex(0) sends no signal.
    m_pPreview->SetZoomValue(0);
    m_pCounter->setText(CounterText());
    SyncRotationButtons();
}

QAction* CSetMarkerDlg::Command(int id) const {
    // Works because the toolbar is the parent of the actions it creates. An id other than the five
    // toolbar commands gives null, and the callers do not test for that.
    return m_pToolBar->findChild<QAction*>(QStringLiteral("cmd_%1").arg(id));
}

QString CSetMarkerDlg::CounterText() const {
    // Shown counting from 1: index 0 of 300 frames reads "1/300".
    return QStringLiteral("%1/%2").arg(m_nCurrentFrame + 1).arg(m_nLastFrame + 1);
}

int CSetMarkerDlg::DoModal() {
    return exec() == QDialog::Accepted ? fw::kIdOk : fw::kIdCancel;
}

// Reached from the slider's signal and directly from OnClosedOk. The slider is moved with its
// signals blocked, so that setting it does not call this method again.
void CSetMarkerDlg::ShowFrame(int index) {
    m_nCurrentFrame = std::clamp(index, 0, m_nLastFrame);
    m_pPreview->ReadFrame(m_nCurrentFrame);
    if (m_pSlider->value() != m_nCurrentFrame) {
        m_pSlider->blockSignals(true);
        m_pSlider->setValue(m_nCurrentFrame);
        m_pSlider->blockSignals(false);
    }
    m_pCounter->setText(CounterText());
}

// Makes the three checkable buttons mirror the document, so at most one is down, whatever a click
// toggled. setChecked does not emit triggered, so OnRotate is not called again.
void CSetMarkerDlg::SyncRotationButtons() {
    const int32_t rotation = m_doc.Rotation();
    Command(kCmdRotateLeft)->setChecked(rotation == -1);
    Command(kCmdRotateRight)->setChecked(rotation == 1);
    Command(kCmdMirror)->setChecked(rotation == 2);
}

void CSetMarkerDlg::OnRotate(int command) {
    const int32_t code = command == kCmdRotateLeft ? -1 : command == kCmdRotateRight ? 1 : 2;
    // Pressing the command already in force turns it off: with rotation -1, left gives 0 and right
    // gives 1.
    m_pPreview->ApplyRotation(m_doc.Rotation() == code ? 0 : code);
    SyncRotationButtons();
}

void CSetMarkerDlg::OnOk() {
    // The Enter key calls this method directly, past the disabled toolbar action.
    if (!Command(kCmdOk)->isEnabled())
        return;
    m_pPreview->Commit();
    accept();
}

void CSetMarkerDlg::OnCancel() {
    // Yes stores and closes as OK; No closes without a further commit, and does not take back a
    // rotation or an earlier commit. Any other answer keeps the dialog open with the working lists
    // intact.
    if (m_pPreview->IsChanged()) {
        switch (fw::Ask(Res(kStrSaveMarkerSettings), fw::kYesNoCancel | fw::kIconQuestion, this)) {
        case fw::kIdYes:
            m_pPreview->Commit();
            accept();
            return;
        case fw::kIdNo:
            break;
        default:
            return; // the dialog stays open
        }
    }
    QDialog::reject();
}

void CSetMarkerDlg::OnClosedOk() {
    if (!m_pClosedOk || !m_pClosedOk->isEnabled())
        return;
    // The closed set is stored before the drawing restarts, because the second round works on the
    // same slots and lists.
    m_pPreview->Commit();
    m_pInstruction->setText(Res(kStrSetOpen));
    m_pClosedOk->setEnabled(false);
    m_pOpenOk->setEnabled(true);
    m_pPreview->RestartDrawing();
    // The frame again in the document's rotation, with slider and counter.
    if (IFrameSource* movie = m_doc.Movie())
        movie->SetRotation(m_doc.Rotation());
    ShowFrame(m_nCurrentFrame);
}

void CSetMarkerDlg::OnOpenOk() {
    if (!m_pOpenOk || !m_pOpenOk->isEnabled())
        return;
    // Stores the second set through the same Commit, then leaves OK as the step that closes the
    // dialog; OnOk commits once more.
    m_pPreview->Commit();
    m_pInstruction->setText(Res(kStrMarkersDone));
    m_pClosedOk->setEnabled(false);
    m_pOpenOk->setEnabled(false);
    Command(kCmdOk)->setEnabled(true);
}

void CSetMarkerDlg::keyPressEvent(QKeyEvent* event) {
    // These keys are not handed to QDialog, which would press a default button on Enter and reject
    // on Escape without the question in OnCancel.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnOk();
        return;
    case Qt::Key_Escape:
        OnCancel();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CSetMarkerDlg::resizeEvent(QResizeEvent* event) {
    // The base class goes first; the band's children have no layout of their own and are placed by
    // hand afterwards.
    QDialog::resizeEvent(event);
    LayoutBand();
}

void CSetMarkerDlg::LayoutBand() {
    const int width = m_pBand->width();
    const int sliderH = m_pSlider->sizeHint().height();
    // The slider keeps its width unless the window is too narrow for it.
    m_pSlider->setFixedWidth(std::clamp(width - 2 * 131, 100, kSliderWidth));
    // 131 pixels are kept free on both sides while the slider can shrink. A band 900 wide gives a
    // slider of 320 at 290; one 500 wide gives 238 at 131.
    int left = (width - m_pSlider->width()) / 2;
    if (m_nMode == kModeClosedOpen)
        left = std::max(left, 131);
    m_pSlider->move(left, 3);
    m_pCounter->setGeometry(left, 3 + sliderH + 2, m_pSlider->width(), 12);
    if (m_pClosedOk) {
        m_pClosedOk->setGeometry(3, 3, 62, 22);
        m_pOpenOk->setGeometry(67, 3, 62, 22);
        const int x = left + m_pSlider->width() + 20;
        // The instruction takes the room to the right of the slider, and its width stops at 0 when
        // none is left.
        m_pInstruction->setGeometry(x, 0, std::max(0, width - x - 4), m_pBand->height());
    }
}
