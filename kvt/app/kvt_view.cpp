/*
 * Shows the movie of an analysis with its marker paths, plays it, and lets the user turn, track
 * and calibrate it. m_nViewMode decides what is drawn, which commands are enabled and how the
 * controls are laid out, so it is set before the controls are refreshed. Changes of the document
 * arrive in OnDocumentChanged, while Scene gathers the view's own state for drawing. Playback
 * works on a movie of its own and posts its pictures back to the window, marked with a generation
 * number so that late ones can be dropped. Actions that change the frame, the rotation or the mode
 * stop playback first.
 */
#include "kvt/app/kvt_view.h"

#include "framework/ask.h"
#include "framework/controls.h"
#include "framework/wait_cursor.h"
#include "kvt/app/analysis_document.h"
#include "kvt/app/app_strings.h"
#include "kvt/app/child_frame.h"
#include "kvt/app/kvt_app.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/set_calib_dlg.h"
#include "kvt/app/toolbar_icons.h"
#include "common/plausible_values.h"
#include "kvt/appcore/qt_strings.h"
#include "kvt/document/movie_scene.h"
#include "kvt/document/slots.h"
#include "kvt/video/playback_loop.h"
#include "outside/tool.h"
#include "outside/tools_draw.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

using namespace kvtid;
using namespace movieview;

namespace {

// Height kept free below the picture. PictureRect subtracts it, and LayoutControls places the
// scroll bar and the counter row in it.
constexpr int kBottomBand = 40;
constexpr int kCtlPicture = 1000;
constexpr int kCtlCounter = 1002;
constexpr int kCtlCounterCaption = 1007;
constexpr int kCtlFrameScroll = 1053;
// Deliveries the worker may have queued before it waits for the window to catch up.
constexpr int kMaxPendingFrames = 2;
// Cursor ids besides the hand cursors 166 and 167: two points (resource 143), none.
constexpr int kCursorTwoPoints = 6;
// Also serves as a state: mouseReleaseEvent takes this id as the sign that a line was being drawn.
constexpr int kCursorNone = -100;

} // namespace

// Builds the controls only. The document is not read until OnInitialUpdate, so the scroll range
// stays 0 to 0 until then.
CKVTView::CKVTView(CAnalysisDocument* doc)
    : fw::View(doc),
      m_pScroll(fw::SetControlId(new QScrollBar(Qt::Horizontal, this), kCtlFrameScroll)),
      m_pCounter(fw::SetControlId(new QLabel(this), kCtlCounter)),
      m_pCounterCaption(
          fw::SetControlId(new QLabel(QStringLiteral("コマ位置"), this), kCtlCounterCaption)),
      m_pCalibH(new QScrollBar(Qt::Horizontal, this)),
      m_pCalibV(new QScrollBar(Qt::Vertical, this)) {
    setObjectName(QStringLiteral("view_%1").arg(kCtlPicture));
    setMinimumSize(320, 240);
    // Without tracking, Qt sends move events only while a button is held, and the calibration
    // cursor could not follow the plain mouse.
    setMouseTracking(true);
    m_font = QFont(QString::fromUtf8(kUiFontFamily));
    m_font.setPixelSize(12);
    m_pScroll->setRange(0, 0);
    m_pScroll->setSingleStep(1);
    m_pScroll->setPageStep(10);
    connect(m_pScroll, &QScrollBar::valueChanged, this, &CKVTView::ScrollTo);
    m_pCalibH->hide();
    m_pCalibV->hide();
    // Runs for the user's moves of the bar. UpdateCalibrationScrollBars blocks the signal while it
    // sets the bars from m_scroll itself.
    connect(m_pCalibH, &QScrollBar::valueChanged, this, [this](int v) {
        m_scroll.setX(v);
        update();
    });
    connect(m_pCalibV, &QScrollBar::valueChanged, this, [this](int v) {
        m_scroll.setY(v);
        update();
    });
    BindCommands();
}

// The connection goes first, so a change announced while the worker is being joined no longer
// reaches a view that is going away. The join must follow because the worker's callbacks use this
// object.
CKVTView::~CKVTView() {
    disconnect(m_coreConnection);
    StopAndJoin();
}

void CKVTView::StopAndJoin() {
    StopPlayback(1);
}

CAnalysisDocument* CKVTView::Analysis() const {
    return qobject_cast<CAnalysisDocument*>(GetDocument());
}

CKVTDoc* CKVTView::Core() const {
    CAnalysisDocument* doc = Analysis();
    return doc ? &doc->Doc() : nullptr;
}

bool CKVTView::HasMovie() const {
    CKVTDoc* core = Core();
    return core && core->IsMovieOpen();
}

// Pairs commands with a handler and, where the state matters, a function that sets enabled and
// checked from the current mode. Correction works only in the two all-paths modes, the image and
// corrected-path switches only outside them.
void CKVTView::BindCommands() {
    auto withMovie = [this](fw::CommandUi& ui) { ui.enabled = HasMovie(); };
    auto notAllPaths = [this] { return m_nViewMode != kAllCorrected && m_nViewMode != kAllRaw; };
    OnCommand(
        kCmdPlay, [this] { OnPlay(); },
        [this](fw::CommandUi& ui) {
            ui.enabled = HasMovie();
            ui.checked = m_nViewMode == kPlaying;
        });
    OnCommand(
        kCmdPause, [this] { OnPause(); },
        [this](fw::CommandUi& ui) {
            ui.enabled = HasMovie();
            ui.checked = m_nViewMode == kPaused;
        });
    OnCommand(
        kCmdStop, [this] { OnStop(); }, withMovie);
    OnCommand(
        kCmdStandBy, [this] { OnStandBy(); },
        [this](fw::CommandUi& ui) {
            ui.enabled = HasMovie();
            ui.checked = m_nViewMode == kStandBy;
        });
    OnCommand(
        kCmdAllPaths, [this] { OnAllPaths(); },
        [this, notAllPaths](fw::CommandUi& ui) {
            ui.enabled = HasMovie();
            ui.checked = !notAllPaths();
        });
    OnCommand(
        kCmdCorrection, [this] { OnCorrection(); },
        [this, notAllPaths](fw::CommandUi& ui) {
            ui.enabled = HasMovie() && !notAllPaths();
            ui.checked = m_nViewMode == kAllCorrected;
        });
    OnCommand(
        kCmdImage, [this] { OnImage(); },
        [this, notAllPaths](fw::CommandUi& ui) {
            ui.enabled = HasMovie() && notAllPaths();
            ui.checked = m_control.pathDisplay.load() == kPathNone;
        });
    OnCommand(
        kCmdCorrectedPath, [this] { OnCorrectedPath(); },
        [this, notAllPaths](fw::CommandUi& ui) {
            ui.enabled = HasMovie() && notAllPaths();
            ui.checked = m_control.pathDisplay.load() == kPathCorrected;
        });
    OnCommand(
        kCmdTracking, [this] { OnTracking(); }, withMovie);
    OnCommand(
        kCmdCalibration, [this] { OnCalibration(); }, withMovie);
    OnCommand(kCmdCalibOk, [this] { OnCalibrationOk(); });
    OnCommand(kCmdCalibCancel, [this] { OnCalibrationCancel(); });
    // Tool -1 drags the image and tool 0 sets the two points; the mouse handlers branch on these
    // two values.
    OnCommand(
        kCmdMoveImage, [this] { m_nCalibTool = -1; },
        [this](fw::CommandUi& ui) { ui.checked = m_nCalibTool == -1; });
    OnCommand(
        kCmdTwoPoints, [this] { m_nCalibTool = 0; },
        [this](fw::CommandUi& ui) { ui.checked = m_nCalibTool == 0; });
    OnCommand(
        kCmdFitWindow,
        [this] {
            m_control.fit = m_control.fit.load() ? 0 : 1;
            update();
        },
        [this](fw::CommandUi& ui) {
            ui.enabled = HasMovie();
            ui.checked = m_control.fit.load() != 0;
        });
    OnCommand(
        kCmdGrid,
        [this] {
            // The flag is kept twice: Scene reads m_bGrid, and m_control carries the copy for
            // playback. Both must change together.
            m_bGrid = m_bGrid ? 0 : 1;
            m_control.grid = m_bGrid;
            update();
        },
        [this](fw::CommandUi& ui) {
            CKVTDoc* core = Core();
            // The grid needs a scale, so it stays disabled until the analysis is calibrated.
            // HasMovie is tested first because it also makes sure that core is not null.
            ui.enabled = HasMovie() && core->PixelsPerMM() != 0;
            ui.checked = m_bGrid != 0;
        });
    struct Rotation {
        int id;
        int code;
    };
    for (Rotation r : {Rotation{kCmdRotateCw, 1}, Rotation{kCmdRotateCcw, -1},
                       Rotation{kCmdRotateNone, 0}, Rotation{kCmdMirror, 2}}) {
        // The entry r is captured by value, since the loop variable is gone by the time the
        // command runs.
        OnCommand(
            r.id, [this, r] { OnRotate(r.code); },
            [this, r](fw::CommandUi& ui) {
                ui.enabled = HasMovie() && !IsPlaying();
                ui.checked = Core() && Core()->Rotation() == r.code;
            });
    }
}

// ---- initial update, frames, title ----

void CKVTView::OnInitialUpdate() {
    // Runs before the connection below, so changes made while loading and analysing do not come
    // back through OnDocumentChanged. The test of m_coreConnection keeps a second call from
    // connecting twice.
    FirstUpdate();
    // From here on the view follows every change of its document.
    if (CAnalysisDocument* doc = Analysis(); doc && !m_coreConnection)
        m_coreConnection =
            connect(doc, &CAnalysisDocument::coreChanged, this, &CKVTView::OnDocumentChanged);
}

// One call can carry several change bits, so each is tested by itself. The rotation comes first
// because it replaces the picture and the frame range.
void CKVTView::OnDocumentChanged(unsigned what) {
    // SetFrameSize below can lead back into this method; the flag keeps such a nested call from
    // loading the frame again.
    if ((what & kChangeRotation) != 0 && !m_bTakingFrameSize) {
        // The movie was turned (or opened anew): its frame count and the current frame in
        // its new form.
        SyncScrollRange();
        // Emptied first, so that a frame that cannot be read leaves no old picture whose size
        // would be passed to the document below.
        m_image = QImage();
        // Frame 120 becomes 99 when the last frame is now 99. Without a movie m_nLastFrame is -1,
        // and the inner maximum keeps the upper limit at 0, as std::clamp needs.
        LoadFrame(std::clamp(m_nCurrentFrame, 0, std::max(0, m_nLastFrame)));
        // The movie knows its turned size once it delivered a turned frame: the document
        // takes it from here.
        CKVTDoc* core = Core();
        // A 640x480 movie turned by a quarter delivers 480x640, which differs from the stored size
        // and is passed on. An equal size is not announced again.
        if (core && !m_image.isNull() &&
            (m_image.width() != core->FrameWidth() || m_image.height() != core->FrameHeight())) {
            m_bTakingFrameSize = true;
            core->SetFrameSize(m_image.width(), m_image.height());
            m_bTakingFrameSize = false;
        }
    }
    if ((what & kChangeTrack) != 0)
        RecomputeReference();
    if ((what & kChangeIdentity) != 0)
        UpdateTitle();
    update();
}

// A new analysis already had its movie opened and goes on to the tracking screen. A stored one
// opens its movie here and is analysed even when that fails, because its paths do not depend on
// the pictures.
void CKVTView::FirstUpdate() {
    CAnalysisDocument* doc = Analysis();
    if (!doc)
        return;
    CKVTDoc& core = doc->Doc();
    QString message;
    if (core.IsNewAnalysis()) {
        // The movie of a new analysis was opened with the document; say why it failed.
        if (core.GetMovieState() == MovieState::Missing) {
            // The movie's own error text is preferred; the document's general message stands in
            // when there is none.
            const std::string why = core.Movie() ? core.Movie()->LastError() : std::string();
            message = Q(why.empty() ? core.MovieMessage() : why);
        }
    } else if (!core.OpenMovie()) {
        message = Q(core.MovieMessage());
    }
    auto* frame = qobject_cast<CChildFrame*>(Frame());
    if (frame) {
        frame->ShowDocumentValues(core);
        if (QComboBox* zoom = frame->DisplaySize())
            connect(zoom, &QComboBox::activated, this, &CKVTView::OnZoomSelected);
    }
    // The range must be known before the frame is loaded, since LoadFrame checks its index against
    // m_nLastFrame.
    SyncScrollRange();
    LoadFrame(0);

    if (core.IsNewAnalysis()) {
        if (!message.isEmpty())
            fw::Ask(message, fw::kOk | fw::kIconWarning);
        // The tracking screen comes once the window is on screen.
        if (HasMovie())
            QTimer::singleShot(0, this, [this] { OnTracking(); });
        UpdateTitle();
        return;
    }
    {
        // Paths and cycles need only the track records; velocities need the frame rate.
        fw::WaitCursor wait;
        core.Analyse();
    }
    if (!message.isEmpty()) {
        // The remark about missing velocities is added only when cycles were found; without cycles
        // it would say nothing useful.
        if (core.CycleCount() > 0)
            message += QStringLiteral("\n\n") + Res(kStrNoVelocity);
        fw::Ask(message, fw::kOk | fw::kIconWarning);
    }
    // Set by hand, because on the first update the view is not yet connected to the document's
    // changes.
    UpdateTitle();
    if (doc->App().State().exportMode) {
        core.ExportComparisonFile();
        if (frame) {
            frame->showMinimized();
            // Closed from the event loop, because closing here could destroy the view while this
            // method is still running. With the frame as context, the call is dropped if the frame
            // goes first.
            QTimer::singleShot(0, frame, [frame] { frame->close(); });
        }
    }
}

void CKVTView::OnUpdate(fw::View* /*sender*/) {
    SyncScrollRange();
    update();
}

// A movie of 100 frames gives a last frame of 99, and no open movie gives -1. The bar is disabled
// in the all-paths modes, so callers change the mode first. Signals are blocked because a value
// moved by the new range would otherwise call ScrollTo and stop playback.
void CKVTView::SyncScrollRange() {
    CKVTDoc* core = Core();
    IFrameSource* movie = core ? core->Movie() : nullptr;
    m_nLastFrame = movie && movie->IsOpen() ? movie->GetFrameCount() - 1 : -1;
    QSignalBlocker block(m_pScroll);
    m_pScroll->setRange(0, std::max(0, m_nLastFrame));
    m_pScroll->setEnabled(m_nLastFrame > 0 && m_nViewMode != kAllCorrected &&
                          m_nViewMode != kAllRaw);
}

QString CKVTView::CounterText() const {
    return m_pCounter->text();
}

// Takes the number counted from 1: the first of 100 frames reads 1/100. Without a movie the
// counter is empty.
void CKVTView::SetCounter(int shown) {
    m_pCounter->setText(m_nLastFrame >= 0 ? QStringLiteral("%1/%2").arg(shown).arg(m_nLastFrame + 1)
                                          : QString());
}

// A valid index becomes the current frame even if its picture cannot be read, and the picture is
// then empty. An index outside an open movie keeps the current frame and picture; without a movie
// the picture is cleared.
void CKVTView::LoadFrame(int index) {
    CKVTDoc* core = Core();
    IFrameSource* movie = core ? core->Movie() : nullptr;
    if (movie && movie->IsOpen() && index >= 0 && index <= m_nLastFrame) {
        m_nCurrentFrame = index;
        m_image = QImage();
        if (std::optional<FrameImage> frame = movie->GetFrameImage(index))
            m_image = ImageFromFrame(*frame);
    } else if (!HasMovie()) {
        m_image = QImage();
    }
    SetCounter(m_nCurrentFrame + 1);
    if (m_pScroll->value() != m_nCurrentFrame) {
        // The bar only follows here. Unblocked, it would call ScrollTo, which loads the frame
        // again.
        QSignalBlocker block(m_pScroll);
        m_pScroll->setValue(m_nCurrentFrame);
    }
    update();
}

void CKVTView::UpdateTitle() {
    CAnalysisDocument* doc = Analysis();
    if (!doc)
        return;
    const CKVTDoc& core = doc->Doc();
    const QString plane = Q(PlaneName(core.Direction()));
    QString title;
    if (core.IsNewAnalysis()) {
        title = QStringLiteral("%1 : %2 ").arg(plane, Res(kStrNewAnalysis));
    } else {
        int years = 0;
        int months = 0;
        // The age is counted up to the date of the analysis, not today. Six years and four months
        // appear as [6y4m] after the name of the plane.
        CaclAge(doc->App().State().m_patient.m_strBirthDate, core.Date(), &years, &months);
        title = QStringLiteral("%1 [%2y%3m]").arg(plane).arg(years).arg(months);
    }
    doc->SetTitle(title);
    if (fw::ChildFrame* frame = Frame())
        frame->UpdateFrameTitle(title);
}

void CKVTView::ApplyRotation(int32_t code) {
    CAnalysisDocument* doc = Analysis();
    if (!doc)
        return;
    // The playback movie was prepared with the old rotation, so it cannot go on after the turn.
    StopPlayback(0);
    // The document turns its movie, takes the turned frame size and marks itself modified;
    // the view reads the current frame anew when it hears of the change.
    doc->Doc().SetRotation(code);
}

// Collects the view's state by value. paintEvent draws from it, and OnPlay hands such a scene to
// playback. Without a document the scene is made from the options alone.
MovieScene CKVTView::Scene() const {
    MovieSceneOptions options;
    options.frame = m_image;
    options.currentFrame = m_nCurrentFrame;
    options.mode = m_nViewMode;
    options.pathDisplay = m_control.pathDisplay.load();
    options.grid = m_bGrid != 0;
    options.fit = m_control.fit.load() != 0;
    CAnalysisDocument* doc = Analysis();
    MovieScene s =
        doc ? MovieSceneOf(doc->Doc(), doc->App().State(), options) : MovieSceneOf(options);
    s.reference = Reference();
    s.zoom = m_dZoom;
    s.calibFit = m_bZoomFit != 0;
    s.scroll = m_scroll;
    s.calib1 = m_ptCalib1;
    s.calib2 = m_ptCalib2;
    return s;
}

// Must run again when the track changes. Both coordinates are packed into one value, so they are
// replaced together; without a document the point is (-1, -1), which is unset.
void CKVTView::RecomputeReference() {
    CKVTDoc* core = Core();
    m_control.reference =
        PlaybackControl::Pack(core ? UpperReference(core->Track()) : PointI(-1, -1));
}

// ---- layout and drawing ----

QRect CKVTView::PictureRect() const {
    // In calibration the picture takes the whole window except for visible scroll bars. In the
    // other modes it gives up the bottom band: a 640x480 window has a 640x440 picture, and a
    // window lower than the band has height 0.
    if (m_nViewMode == kCalibration) {
        return QRect(0, 0, width() - (m_pCalibV->isVisible() ? m_pCalibV->width() : 0),
                     height() - (m_pCalibH->isVisible() ? m_pCalibH->height() : 0));
    }
    return QRect(0, 0, width(), std::max(0, height() - kBottomBand));
}

// Places the controls by mode, so the mode must be set before the call. With a picture 440 high
// and a scroll bar of 16, the counter row starts at 459 and is 21 high, which ends exactly at 480.
void CKVTView::LayoutControls() {
    const bool calibration = m_nViewMode == kCalibration;
    m_pScroll->setVisible(!calibration);
    m_pCounter->setVisible(!calibration);
    m_pCounterCaption->setVisible(!calibration);
    const QRect pic = PictureRect();
    const int barHeight = m_pScroll->sizeHint().height();
    m_pScroll->setGeometry(0, pic.bottom() + 1, width(), barHeight);
    // The caption, then the counter after it.
    const int rowTop = pic.bottom() + 1 + barHeight + 3;
    const int rowHeight = std::max(0, kBottomBand - barHeight - 3);
    const int captionWidth = m_pCounterCaption->sizeHint().width();
    m_pCounterCaption->setGeometry(4, rowTop, captionWidth, rowHeight);
    m_pCounter->setGeometry(4 + captionWidth + 8, rowTop, 160, rowHeight);
    // Keeps playback informed of the size at which pictures are wanted after a resize or a change
    // of mode.
    m_control.pictureSize = PlaybackControl::Pack(pic.size());
    if (calibration)
        UpdateCalibrationScrollBars();
    else {
        m_pCalibH->hide();
        m_pCalibV->hide();
    }
}

void CKVTView::resizeEvent(QResizeEvent* event) {
    fw::View::resizeEvent(event);
    LayoutControls();
}

void CKVTView::paintEvent(QPaintEvent* /*event*/) {
    QPainter dc(this);
    dc.fillRect(rect(), palette().button());
    const QRect pic = PictureRect();
    // A delivered picture is used only if its size still fits. After a resize the scene is drawn
    // directly until a picture of the new size arrives.
    if (IsPlaying() && m_nViewMode == kPlaying && m_playbackPicture.size() == pic.size()) {
        dc.drawImage(pic.topLeft(), m_playbackPicture);
        return;
    }
    const MovieScene scene = Scene();
    if (m_nViewMode == kCalibration)
        m_imageOffset =
            CalibrationLayout(pic.size(), scene.FrameSize(), m_dZoom, m_bZoomFit).offset;
    DrawMovieScene(dc, pic, scene);
}

// ---- playback ----

void CKVTView::OnPlay() {
    // Joins an old worker, prepares the playback movie, settles the range and the scene, and only
    // then changes the mode. A movie that cannot be prepared therefore leaves mode and picture as
    // they were.
    CKVTDoc* core = Core();
    if (!core || !HasMovie() || m_nViewMode == kCalibration)
        return;
    if (m_playback.IsActive())
        return; // already playing
    JoinWorker();
    // Playback reads a movie of its own; without one the view stays as it is.
    if (!m_playback.Prepare(core->MoviePath(), core->Rotation(),
                            Analysis()->App().State().m_bQuickTime))
        return;
    PlaybackRange range;
    range.last = m_nLastFrame;
    // A range not set yet (a new analysis) plays to the end.
    range.end = core->EndFrame() > core->StartFrame() ? core->EndFrame() : m_nLastFrame;
    // Playback starts at the current frame, held within the range. With a range of 10 to 90, frame
    // 30 starts at 30, frame 0 at 10 and frame 95 at 90.
    range.start = std::min(std::max(m_nCurrentFrame, core->StartFrame()), range.end);
    const double rate = m_playback.FrameRate();
    // At 30 frames a second the period is 33 ms, cut to a whole number. A rate that is zero,
    // negative or not finite gives 0.
    range.periodMs = rate > 0 && std::isfinite(rate) ? static_cast<int>(1000.0 / rate) : 0;
    // The callbacks below keep this number. Once the member has moved on, their pictures and end
    // notice are recognised as late.
    const int generation = ++m_nGeneration;
    MovieScene scene = Scene();
    scene.mode = kPlaying;
    scene.frameSize = scene.FrameSize();

    // Cleared before the start, because a reason left from an earlier stop would keep
    // OnPlaybackEnded from returning to the first frame.
    m_nStopReason = 0;
    m_nViewMode = kPlaying;
    // Raw paths are not taken into playback; the display changes to the corrected path, while no
    // path stays no path.
    if (m_control.pathDisplay.load() == kPathRaw)
        m_control.pathDisplay = kPathCorrected;
    RecomputeReference();
    m_control.pictureSize = PlaybackControl::Pack(PictureRect().size());
    m_playbackPicture = QImage();

    // Both callbacks only post to the window's thread, because widgets must not be touched from a
    // worker. Images are captured by value, so they stay valid until the posted call runs, and Qt
    // drops calls still queued when the view is destroyed.
    m_playback.Start(
        scene, core->Track(), range, kMaxPendingFrames,
        [this, generation](int index, const QImage& frame, const QImage& picture) {
            QMetaObject::invokeMethod(
                this,
                [this, generation, index, frame, picture] {
                    OnPlaybackFrame(generation, index, frame, picture);
                },
                Qt::QueuedConnection);
        },
        [this, generation] {
            QMetaObject::invokeMethod(
                this, [this, generation] { OnPlaybackEnded(generation); }, Qt::QueuedConnection);
        });
    update();
}

void CKVTView::OnPlaybackFrame(int generation, int index, const QImage& frame,
                               const QImage& picture) {
    if (generation != m_nGeneration)
        return; // a stopped playback's late picture
    // Reports the picture as taken, which makes room among the deliveries limited by
    // kMaxPendingFrames.
    m_playback.FrameShown();
    m_nCurrentFrame = index;
    if (!frame.isNull())
        m_image = frame;
    m_playbackPicture = picture;
    SetCounter(index + 1);
    // Without the block, moving the bar would call ScrollTo and pause the playback that delivered
    // this frame.
    QSignalBlocker block(m_pScroll);
    m_pScroll->setValue(index);
    update();
}

// After a playback that ran to its end, the view returns to standing by at the first frame. If the
// mode was changed or a stop reason was set meanwhile, the frame stays where it is.
void CKVTView::OnPlaybackEnded(int generation) {
    if (generation != m_nGeneration)
        return;
    JoinWorker();
    if (m_nViewMode == kPlaying && m_nStopReason.load() == 0) {
        m_nViewMode = kStandBy;
        LoadFrame(0);
    }
    update();
}

// Dropping the last picture as well makes paintEvent draw the scene again instead of a stale
// playback picture.
void CKVTView::JoinWorker() {
    m_playback.Stop();
    m_playbackPicture = QImage();
}

std::unique_ptr<IFrameSource> CKVTView::MakePlaybackMovie() const {
    CAnalysisDocument* doc = Analysis();
    return doc ? doc->App().MakeMovie() : nullptr;
}

// Stops the worker but leaves m_nViewMode alone; callers set the mode that fits. The reason is
// stored before the join, and whether playback was running is asked before it, since it no longer
// is afterwards.
void CKVTView::StopPlayback(int reason) {
    m_nStopReason = reason;
    const bool running = m_playback.IsRunning();
    JoinWorker();
    // Pictures and the end notice still queued belong to the stopped playback.
    if (running)
        ++m_nGeneration;
}

// Keeps the last delivered frame as the current one, so OnPlay goes on from there.
void CKVTView::OnPause() {
    m_nViewMode = kPaused;
    StopPlayback(0);
    update();
}

void CKVTView::Rewind() {
    StopPlayback(0);
    m_nCurrentFrame = 0;
    LoadFrame(0);
}

// Returns to the first frame but keeps the path display, unlike OnStandBy, which also switches the
// paths off. The range comes last because the new mode enables the scroll bar again.
void CKVTView::OnStop() {
    m_nViewMode = kStandBy;
    Rewind();
    SyncScrollRange();
}

void CKVTView::OnStandBy() {
    Rewind();
    m_nViewMode = kStandBy;
    m_control.pathDisplay = kPathNone;
    SyncScrollRange();
    update();
}

// Reached when the user moves the scroll bar. Playback is stopped before loading, so its pictures
// cannot overwrite the chosen frame.
void CKVTView::ScrollTo(int index) {
    index = std::clamp(index, 0, std::max(0, m_nLastFrame));
    if (IsPlaying() && m_nViewMode == kPlaying)
        m_nViewMode = kPaused; // moving the frame by hand pauses playback
    StopPlayback(0);
    LoadFrame(index);
}

// Enters with the corrected paths and does nothing if all paths are already shown. OnCorrection
// then switches between the two forms.
void CKVTView::OnAllPaths() {
    if (m_nViewMode == kAllCorrected || m_nViewMode == kAllRaw)
        return;
    fw::WaitCursor wait;
    m_nViewMode = kAllCorrected;
    m_control.pathDisplay = kPathRaw;
    Rewind();
    RecomputeReference();
    SyncScrollRange();
    update();
}

void CKVTView::OnCorrection() {
    m_nViewMode = m_nViewMode == kAllCorrected ? kAllRaw : kAllCorrected;
    m_control.pathDisplay = kPathRaw;
    Rewind();
    RecomputeReference();
    SyncScrollRange();
    update();
}

// Switches between no path and the raw path; from the corrected path it goes to none. During
// playback only the display changes, otherwise the view also goes to stand-by.
void CKVTView::OnImage() {
    m_control.pathDisplay = m_control.pathDisplay.load() == kPathNone ? kPathRaw : kPathNone;
    if (!IsPlaying()) {
        m_nViewMode = kStandBy;
        SyncScrollRange();
    }
    update();
}

// Switches between the corrected and the raw path; from no path it goes to the corrected one.
void CKVTView::OnCorrectedPath() {
    m_control.pathDisplay =
        m_control.pathDisplay.load() == kPathCorrected ? kPathRaw : kPathCorrected;
    if (!IsPlaying()) {
        m_nViewMode = kStandBy;
        SyncScrollRange();
    }
    RecomputeReference();
    update();
}

void CKVTView::OnRotate(int code) {
    CKVTDoc* core = Core();
    if (!core)
        return;
    const int current = core->Rotation();
    // Codes replace each other and do not add up: choosing 1 while 1 is set goes back to 0, and
    // choosing 2 while 1 is set gives 2.
    ApplyRotation(code != 0 && current == code ? 0 : code);
}

// ---- tracking screen ----

void CKVTView::OnTracking() {
    CAnalysisDocument* doc = Analysis();
    if (!doc || m_image.isNull())
        return;
    StopPlayback(0);
    if (m_nViewMode == kPlaying)
        m_nViewMode = kPaused;
    CKVTDoc& core = doc->Doc();
    core.AdoptSlotConfiguration();
    // Remembered so that a turn made inside the screen is noticed even when the screen is
    // cancelled.
    const int32_t rotation = core.Rotation();
    const int answer = doc->App().RunTrackingScreen(*this);
    if (answer == fw::kIdOk) {
        ApplyRotation(core.Rotation());
        core.SetAnalysed(); // the title follows
        if (core.PixelsPerMM() == 0) {
            fw::Ask(Res(kStrNeedsCalibration), fw::kOk | fw::kIconWarning);
            // Queued, so that calibration begins after this method has returned.
            QTimer::singleShot(0, this, [this] { OnCalibration(); });
        }
    } else if (answer == fw::kIdCancel && core.IsNewAnalysis()) {
        // A new analysis whose tracking is cancelled has no result to show, so its window closes,
        // again from the event loop.
        if (fw::ChildFrame* frame = Frame())
            QTimer::singleShot(0, frame, [frame] { frame->close(); });
    } else if (core.Rotation() != rotation) {
        // The marker dialog turns the movie even when the screen is then cancelled.
        ApplyRotation(core.Rotation());
    }
}

// ---- context menu ----

void CKVTView::contextMenuEvent(QContextMenuEvent* event) {
    // No menu in calibration, where turning the movie or changing the mode would disturb the
    // measuring.
    fw::ChildFrame* frame = Frame();
    if (!frame || !frame->Main() || m_nViewMode == kCalibration)
        return;
    fw::CommandRegistry& commands = frame->Main()->Commands();
    const fw::ChainSource chain = [frame] { return frame->FullChain(); };
    struct Item {
        int id;
        const char* text;
    };
    // The rotation commands live here; the display switches repeat the toolbars'.
    const Item items[] = {{kCmdRotateCw, "時計回りに回転"},
                          {kCmdRotateCcw, "逆時計回りに 回転"},
                          {kCmdRotateNone, "回転なし"},
                          {kCmdMirror, "左右反転表示"},
                          {0, nullptr},
                          {kCmdFitWindow, "画面合わせ"},
                          {kCmdGrid, "ｸﾞﾘｯﾄﾞ"},
                          {kCmdImage, "画像表示"},
                          {kCmdCorrectedPath, "補正経路"},
                          {kCmdAllPaths, "全経路表示"},
                          {kCmdCorrection, "補正"}};
    QMenu menu(this);
    for (const Item& item : items) {
        if (item.id == 0)
            menu.addSeparator();
        else
            menu.addAction(
                commands.MakeAction(item.id, QString::fromUtf8(item.text), &menu, chain, this));
    }
    // Brings the enabled and checked states up to date just before the menu is shown.
    commands.UpdateAll();
    menu.exec(event->globalPos());
}

// ---- calibration ----

void CKVTView::OnCalibration() {
    if (!HasMovie())
        return;
    StopPlayback(0);
    auto* frame = qobject_cast<CChildFrame*>(Frame());
    if (frame)
        frame->SetCalibrationMode(true);
    m_nViewMode = kCalibration;
    m_dZoom = 0; // no earlier zoom: the first entry centres the frame
    LayoutControls();
    if (frame && frame->DisplaySize())
        frame->DisplaySize()->setCurrentIndex(0);
    // Called by hand, because QComboBox sends activated only for a choice by the user, not for
    // setCurrentIndex.
    OnZoomSelected(0);
    SetCursorId(m_nCalibTool == 0 ? kCursorTwoPoints : kCursorHandOpen);
}

// Turns the chosen entry into a zoom, 150% into 1.5, and works out a scroll position that keeps
// the same part of the frame in the middle. The old zoom is read before it is overwritten because
// that calculation needs both.
void CKVTView::OnZoomSelected(int index) {
    if (m_nViewMode != kCalibration)
        return;
    auto* frame = qobject_cast<CChildFrame*>(Frame());
    QString text =
        frame && frame->DisplaySize() ? frame->DisplaySize()->itemText(index) : QString();
    text.remove(QLatin1Char('%'));
    const int value = text.toInt(); // "画面合わせ" reads as 0
    const QSize frameSize = m_image.size();
    const QSize client = size();
    const double oldZoom = m_bZoomFit ? FitZoom(client, frameSize) : m_dZoom;
    const QSize oldScaled(static_cast<int>(frameSize.width() * oldZoom),
                          static_cast<int>(frameSize.height() * oldZoom));
    if (value != 0) {
        m_dZoom = value / 100.0;
        m_bZoomFit = 0;
        m_scrollSize = QSize(static_cast<int>(m_dZoom * frameSize.width()),
                             static_cast<int>(m_dZoom * frameSize.height()));
    } else {
        m_bZoomFit = 1;
        m_dZoom = FitZoom(client, frameSize);
        m_scrollSize = QSize();
    }
    // Keep the point at the centre of the client area in view.
    auto centre = [&](int clientLen, int frameLen, int oldScaledLen, int oldScroll) {
        if (m_dZoom <= 0)
            return 0.0;
        // On the first entry, or when the old picture was smaller than the window, the middle of
        // the frame is taken.
        if (oldZoom <= 0 || oldScaledLen < clientLen)
            return m_dZoom * frameLen / 2.0;
        return (clientLen / 2.0 + oldScroll) / oldZoom * m_dZoom;
    };
    // Going from zoom 1 to 2 with a window 400 wide, a frame 800 wide and a scroll of 200, the
    // centre moves from 400 to 800 and the new scroll is 600.
    const double cx = centre(client.width(), frameSize.width(), oldScaled.width(), m_scroll.x());
    const double cy = centre(client.height(), frameSize.height(), oldScaled.height(), m_scroll.y());
    m_scroll = QPoint(std::max(0, static_cast<int>(cx - client.width() / 2.0)),
                      std::max(0, static_cast<int>(cy - client.height() / 2.0)));
    if (m_bZoomFit)
        m_scroll = QPoint();
    // The scroll position is not yet limited on the far side; LayoutControls does that through
    // UpdateCalibrationScrollBars.
    LayoutControls();
    update();
}

// Decides which bars are needed and limits m_scroll to their range. A picture scaled to 1280x300
// in a 600x400 window with bars 16 thick gets only the horizontal bar, a visible area of 600x384
// and a largest x scroll of 680. Fitted to the window, m_scrollSize is empty and there are no
// bars.
void CKVTView::UpdateCalibrationScrollBars() {
    const QSize full = size();
    const bool h = !m_scrollSize.isEmpty() && m_scrollSize.width() > full.width();
    const bool v = !m_scrollSize.isEmpty() && m_scrollSize.height() > full.height();
    const int thick = m_pCalibV->sizeHint().width();
    const QSize client(full.width() - (v ? thick : 0), full.height() - (h ? thick : 0));
    m_imageOffset = CalibrationLayout(client, m_image.size(), m_dZoom, m_bZoomFit != 0).offset;
    const int maxX = h ? m_scrollSize.width() - client.width() : 0;
    const int maxY = v ? m_scrollSize.height() - client.height() : 0;
    m_scroll = QPoint(std::clamp(m_scroll.x(), 0, std::max(0, maxX)),
                      std::clamp(m_scroll.y(), 0, std::max(0, maxY)));
    // Setting a range can move a bar's value, and the connected handler would then overwrite the
    // m_scroll just worked out.
    QSignalBlocker bh(m_pCalibH);
    QSignalBlocker bv(m_pCalibV);
    m_pCalibH->setVisible(h);
    m_pCalibV->setVisible(v);
    m_pCalibH->setGeometry(0, full.height() - thick, client.width(), thick);
    m_pCalibV->setGeometry(full.width() - thick, 0, thick, client.height());
    m_pCalibH->setRange(0, std::max(0, maxX));
    m_pCalibH->setPageStep(client.width());
    m_pCalibH->setValue(m_scroll.x());
    m_pCalibV->setRange(0, std::max(0, maxY));
    m_pCalibV->setPageStep(client.height());
    m_pCalibV->setValue(m_scroll.y());
}

// Turns a window position into a frame pixel with the current zoom, fit and scroll. Callers must
// test isSet before they use the result.
PointI CKVTView::CalibrationPointAt(const QPoint& p) const {
    const QSize frameSize = m_image.size();
    return CalibrationLayout(PictureRect().size(), frameSize, m_dZoom, m_bZoomFit != 0)
        .Viewport(frameSize, m_scroll)
        .ScreenToFrame(p);
}

// The id is remembered because mouseReleaseEvent asks for it. An id not listed here, such as 0,
// gives the arrow.
void CKVTView::SetCursorId(int id) {
    m_nCursorId = id;
    if (id == kCursorNone)
        setCursor(Qt::BlankCursor);
    else if (id == kCursorTwoPoints)
        setCursor(CalibrationCursor(kCursorPickPoint));
    else if (id == kCursorHandOpen || id == kCursorHandClosed)
        setCursor(CalibrationCursor(id));
    else
        setCursor(Qt::ArrowCursor);
}

void CKVTView::mousePressEvent(QMouseEvent* event) {
    if (m_nViewMode != kCalibration || event->button() != Qt::LeftButton)
        return fw::View::mousePressEvent(event);
    const PointI at = CalibrationPointAt(event->position().toPoint());
    if (!at.isSet())
        return;
    if (m_nCalibTool == -1) {
        m_lastDrag = event->position().toPoint();
        m_bDragging = true;
    } else {
        // A press starts a new line and discards the old one. Until the mouse moves, both ends lie
        // on one pixel, a length that OnCalibrationOk refuses.
        m_ptCalib1 = at;
        m_ptCalib2 = at;
        update();
    }
}

// With the move tool a held button drags the picture; with the point tool it draws the second end
// of the line. Without a button only the cursor changes.
void CKVTView::mouseMoveEvent(QMouseEvent* event) {
    if (m_nViewMode != kCalibration)
        return fw::View::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    const PointI at = CalibrationPointAt(pos);
    const bool held = (event->buttons() & Qt::LeftButton) != 0;
    if (m_nCalibTool == -1 && held && m_bDragging) {
        if (!m_bZoomFit) {
            SetCursorId(kCursorHandClosed);
            // Last position minus new one: dragging 10 pixels to the left raises the scroll by 10,
            // so the picture follows the hand.
            const QPoint delta = m_lastDrag - pos;
            // Scroll along the axes the frame overfills (no centring offset there).
            if (m_imageOffset.x() == 0)
                m_scroll.rx() += delta.x();
            if (m_imageOffset.y() == 0)
                m_scroll.ry() += delta.y();
            m_lastDrag = pos;
            // Limits the new scroll position and sets the bars to it before the repaint.
            UpdateCalibrationScrollBars();
            update();
        }
        return;
    }
    // Off the frame the arrow is shown, and the second point keeps its last place inside.
    if (!at.isSet()) {
        SetCursorId(0);
        return;
    }
    if (m_nCalibTool == 0) {
        if (held) {
            m_ptCalib2 = at;
            SetCursorId(kCursorNone);
            update();
        } else {
            SetCursorId(kCursorTwoPoints);
        }
    } else {
        SetCursorId(kCursorHandOpen);
    }
}

void CKVTView::mouseReleaseEvent(QMouseEvent* event) {
    m_bDragging = false;
    if (m_nViewMode == kCalibration && m_nCursorId == kCursorNone)
        SetCursorId(kCursorTwoPoints);
    fw::View::mouseReleaseEvent(event);
}

// Turns the drawn line and the length typed for it into pixels per millimetre. A missing line or
// an implausible result keeps the user in calibration, while cancelling the length dialog leaves
// it with the old scale.
void CKVTView::OnCalibrationOk() {
    CAnalysisDocument* doc = Analysis();
    if (!doc)
        return;
    // The factor 1.0 leaves the length in pixels. An unset end counts as length 0 and is caught by
    // the test below.
    const double pixels = m_ptCalib1.isSet() && m_ptCalib2.isSet()
                              ? CCalcTool::Get_Length(m_ptCalib1, m_ptCalib2, 1.0)
                              : 0.0;
    if (pixels == 0) {
        // No line yet (or both points on one pixel): say what is missing; stay calibrating.
        fw::Ask(Res(kStrCalibrationNoLine), fw::kOk | fw::kIconWarning, this);
        return;
    }
    CSetCalibDlg dlg(this);
    if (dlg.exec() == QDialog::Accepted) {
        CKVTDoc& core = doc->Doc();
        // A line of 200 pixels entered as 50 mm gives 4 pixels per millimetre.
        const double scale = pixels / dlg.Millimetres();
        if (!IsPlausiblePixelsPerMM(scale)) {
            // The scale is kept; the user stays in calibration to correct the points.
            fw::Ask(QString::fromStdString(
                        FormatResourceString(kStrCalibrationRange, {PlausibleValueText(scale)})),
                    fw::kOk | fw::kIconWarning, this);
            return;
        }
        if (!IsPlausibleSpan(SlotSpanPixels(core.Track(), core.SlotCount(), core.ChaseHorz()),
                             scale)) {
            // Such an analysis could not be saved and read again: stay in calibration.
            fw::Ask(QString::fromStdString(
                        FormatResourceString(kStrCalibrationSpan, {PlausibleValueText(scale)})),
                    fw::kOk | fw::kIconWarning, this);
            return;
        }
        // Velocities anew; every window of the document follows.
        core.SetCalibration(scale);
    }
    LeaveCalibration();
}

void CKVTView::OnCalibrationCancel() {
    LeaveCalibration();
}

// Common end of OK and cancel. The mode is reset before the layout, which shows the normal
// controls again by mode, and the points are unset so that the next calibration starts without a
// line.
void CKVTView::LeaveCalibration() {
    if (auto* frame = qobject_cast<CChildFrame*>(Frame()))
        frame->SetCalibrationMode(false);
    SetCursorId(0);
    m_nViewMode = kStandBy;
    m_ptCalib1 = PointI(-1, -1);
    m_ptCalib2 = PointI(-1, -1);
    m_scrollSize = QSize();
    m_scroll = QPoint();
    LayoutControls();
    SyncScrollRange();
    update();
}
