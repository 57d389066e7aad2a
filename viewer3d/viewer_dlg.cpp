/*
 * Runs the viewer dialog: toolbar, patient header and a widget with four drawn panes. Toolbar
 * actions arrive as ids in OnCommand, while the pane widget passes its mouse, wheel and paint
 * events to the dialog. Handlers change the shared scenes and ask for a repaint; the drawing
 * itself happens later in PaintPanes, which also fits the paths to the panes while automatic
 * fitting is on. Playback is a timer that advances the current frame, and the play state decides
 * which actions are enabled.
 */
#include "viewer3d/viewer_dlg.h"

#include "framework/ask.h"
#include "framework/controls.h"
#include "framework/wait_cursor.h"
#include "outside/qn_setting_wnd.h"
#include "outside/tool.h"
#include "viewer3d/viewer_notify.h"
#include "viewer3d/viewer_strings.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

using namespace viewer3d;

// The four panes in one widget, drawn by the same routine as images and paper.
class CPaneArea : public QWidget {
public:
    explicit CPaneArea(CQN3DViewerDlg* dlg) : QWidget(dlg), m_pDlg(dlg) {
        setMinimumSize(640, 480);
        // Tells Qt that every pixel is painted here, so Qt no longer clears the background first;
        // paintEvent therefore has to fill the whole widget before the panes are drawn.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        m_pDlg->PaintPanes(painter, rect());
    }
    // The left button rotates only when pressed in pane 0, the perspective view; the right button
    // pans whichever pane lies under the pointer, which BeginPan works out.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && PaneRects(rect())[0].contains(e->pos())) {
            grabMouse();
            m_pDlg->BeginRotate(e->pos());
        } else if (e->button() == Qt::RightButton) {
            grabMouse();
            m_pDlg->BeginPan(e->pos());
        }
    }
    // Both calls are made for every move: each returns at once unless its own drag has begun, so
    // no button test is needed here.
    void mouseMoveEvent(QMouseEvent* e) override {
        m_pDlg->Rotate(e->pos());
        m_pDlg->Pan(e->pos());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            releaseMouse();
            m_pDlg->EndRotate();
        } else if (e->button() == Qt::RightButton) {
            releaseMouse();
            m_pDlg->EndPan();
        }
    }
    void wheelEvent(QWheelEvent* e) override {
        // Qt reports wheel turns in eighths of a degree, 120 for a usual notch. Finer wheels give
        // fractions: a delta of 60 becomes half a step.
        m_pDlg->ZoomPane(e->position().toPoint(), e->angleDelta().y() / 120.0);
        e->accept();
    }

private:
    CQN3DViewerDlg* m_pDlg;
};

CQN3DViewerDlg::CQN3DViewerDlg(CQn3DData& dataSet, ViewerSettings settings, CProfile profile,
                               QWidget* parent)
    : QDialog(parent), m_data(dataSet), m_settings(std::move(settings)),
      m_profile(std::move(profile)), m_scenes(MakeScenes()) {
    // Both calls to the outside are held as replaceable functions and tested before use, so an
    // empty one simply skips the step.
    m_openSettings = [](QWidget* owner) { return OpenQNSettingWnd(1, owner); };
    m_notify = [] { NotifyAnalysisProgram(); };
    ShowSavePath();
    resize(1160, 860);

    auto* layout = new QVBoxLayout(this);
    auto* bar = fw::SetControlId(new QToolBar(this), kCtlToolbar);
    BuildToolbar(bar);
    layout->addWidget(bar);
    layout->addWidget(BuildHeader());
    m_pPanes = new CPaneArea(this);
    fw::SetControlId(m_pPanes, kCtlPane0);
    layout->addWidget(m_pPanes, 1);

    // Qt's default coarse timer may be off by about 5 percent; frame periods of a few dozen
    // milliseconds or less need the precise type.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CQN3DViewerDlg::OnTick);
    // Must come after BuildHeader, because it looks the labels up by the ids given to them there.
    ShowHeader();
}

CQN3DViewerDlg::~CQN3DViewerDlg() {
    m_timer.stop();
}

void CQN3DViewerDlg::BuildToolbar(QToolBar* bar) {
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Captions are matched to the ids below by position, so the resource string and the array must
    // keep the same order. A missing entry gives an empty caption.
    const QStringList texts = LoadString(kStrToolbarTexts).split(QLatin1Char(','));
    const int ids[] = {kIdClose,    kIdSave,       kIdPlay,      kIdPause,   kIdStop,
                       kIdShowMean, kIdShowActual, kIdShowScale, kIdSettings};
    for (size_t i = 0; i < std::size(ids); ++i) {
        const int id = ids[i];
        QAction* a = bar->addAction(texts.value(static_cast<int>(i)));
        a->setToolTip(a->text());
        a->setData(id);
        // The toggles start checked to agree with the scenes, whose show flags default to true.
        if (id == kIdShowMean || id == kIdShowActual || id == kIdShowScale) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        // The triggered signal is not sent by setChecked, so Toggle can set the check mark without
        // calling itself again.
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_actions[id] = a;
        // Fit is added here rather than listed in ids, so its caption does not shift the positions
        // in the comma-separated string.
        if (id == kIdShowScale) {
            // The fit button sits with the display toggles.
            QAction* fit = bar->addAction(LoadString(kStrFit));
            fit->setToolTip(fit->text());
            fit->setData(kIdFit);
            connect(fit, &QAction::triggered, this, [this] { OnCommand(kIdFit); });
            m_actions[kIdFit] = fit;
        }
    }
    // Matches play state 0, in which there is nothing to pause or stop. SetPlayState takes over
    // these two from here on, but never touches the toggle for the actual path, which stays
    // disabled for mean-only data.
    m_actions[kIdPause]->setEnabled(false);
    m_actions[kIdStop]->setEnabled(false);
    m_actions[kIdShowActual]->setEnabled(!m_data.MeanOnly());
}

QWidget* CQN3DViewerDlg::BuildHeader() {
    auto* header = new QWidget(this);
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(0, 0, 0, 0);
    auto caption = [&](const char* text, int row, int col) {
        grid->addWidget(new QLabel(QString::fromUtf8(text), header), row, col);
    };
    auto value = [&](int id, int row, int col) {
        auto* label = fw::SetControlId(new QLabel(header), id);
        label->setMinimumWidth(120);
        grid->addWidget(label, row, col);
    };
    caption("患者ＩＤ", 0, 0);
    value(kCtlPatientId, 0, 1);
    caption("患者氏名", 0, 2);
    value(kCtlPatientName, 0, 3);
    caption("性別", 0, 4);
    value(kCtlSex, 0, 5);
    caption("生年月日", 1, 0);
    value(kCtlBirth, 1, 1);
    caption("年齢", 1, 2);
    value(kCtlAge, 1, 3);
    // Holds the undivided date string under its own id. It is in no layout and stays hidden; the
    // user sees and edits the three fields instead.
    auto* hidden = fw::SetControlId(new QLabel(header), kCtlShootingDate);
    hidden->hide();
    caption("撮影日", 1, 4);
    auto* date = new QWidget(header);
    auto* row = new QHBoxLayout(date);
    row->setContentsMargins(0, 0, 0, 0);
    m_pYear = fw::SetControlId(new QLineEdit(date), kCtlYear);
    m_pMonth = fw::SetControlId(new QLineEdit(date), kCtlMonth);
    m_pDay = fw::SetControlId(new QLineEdit(date), kCtlDay);
    m_pYear->setMaxLength(4);
    m_pMonth->setMaxLength(2);
    m_pDay->setMaxLength(2);
    m_pYear->setFixedWidth(50);
    m_pMonth->setFixedWidth(30);
    m_pDay->setFixedWidth(30);
    row->addWidget(m_pYear);
    row->addWidget(new QLabel(QStringLiteral("/"), date));
    row->addWidget(m_pMonth);
    row->addWidget(new QLabel(QStringLiteral("/"), date));
    row->addWidget(m_pDay);
    row->addStretch();
    grid->addWidget(date, 1, 5);
    caption("コメント", 2, 0);
    m_pComment = fw::SetControlId(new QLineEdit(header), kCtlComment);
    grid->addWidget(m_pComment, 2, 1, 1, 5);
    return header;
}

// Fills the controls from the loaded file. The date is cut by position: "20240315" gives 2024, 03
// and 15, and a shorter string leaves the later fields empty.
void CQN3DViewerDlg::ShowHeader() {
    const Qn3dFile& f = m_data.m_file;
    auto set = [this](int id, const std::string& text) {
        fw::FindControl<QLabel>(this, id)->setText(QString::fromStdString(text));
    };
    set(kCtlPatientId, f.patientId);
    set(kCtlPatientName, f.patientName);
    fw::FindControl<QLabel>(this, kCtlSex)->setText(LoadString(f.sex == 0 ? kStrMale : kStrFemale));
    set(kCtlBirth, MakeDate(f.birthDate));
    set(kCtlShootingDate, f.date);
    m_pComment->setText(QString::fromStdString(f.comment));
    const QString date = QString::fromStdString(f.date);
    m_pYear->setText(date.left(4));
    m_pMonth->setText(date.mid(4, 2));
    m_pDay->setText(date.mid(6, 2));
    int years = 0, months = 0;
    // Age is worked out against the file's date rather than today's, so it does not change when an
    // old file is opened again.
    CaclAge(f.birthDate, f.date, &years, &months);
    fw::FindControl<QLabel>(this, kCtlAge)
        ->setText(QStringLiteral("%1y%2m").arg(years).arg(months));
}

// Uses find rather than the index operator, so an unknown id returns null and adds no empty entry
// to the map.
QAction* CQN3DViewerDlg::Action(int id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

QWidget* CQN3DViewerDlg::PaneArea() const {
    return m_pPanes;
}

void CQN3DViewerDlg::OnCommand(int id) {
    switch (id) {
    case kIdClose:
        reject();
        break;
    case kIdSave:
        // The action is disabled during playback as well; this test also covers a command that
        // comes by another way.
        if (m_nPlayState != 1)
            Save();
        break;
    case kIdPlay:
        Play();
        break;
    case kIdPause:
        Pause();
        break;
    case kIdStop:
        Stop();
        break;
    case kIdShowMean:
    case kIdShowActual:
    case kIdShowScale:
        Toggle(id);
        break;
    case kIdSettings:
        OpenSettings();
        break;
    case kIdFit:
        FitPanes();
        break;
    default:
        break;
    }
}

// States are 0 stopped, 1 playing and 2 paused. Play, settings and save are available unless
// playing, pause only while playing, and stop in both other states, so a paused marker can still
// be cleared.
void CQN3DViewerDlg::SetPlayState(int state) {
    m_nPlayState = state;
    const bool playing = state == 1;
    m_actions[kIdPlay]->setEnabled(!playing);
    m_actions[kIdSettings]->setEnabled(!playing);
    m_actions[kIdSave]->setEnabled(!playing);
    m_actions[kIdPause]->setEnabled(playing);
    m_actions[kIdStop]->setEnabled(state != 0);
}

// Starts playback or resumes it. The current frame is left alone, so after a pause it goes on from
// the frame shown, and after a stop from frame 0.
void CQN3DViewerDlg::Play() {
    if (m_nPlayState == 1)
        return;
    // Without the movie's frame rate there is no time to play the frames at.
    if (!m_data.HasFrameRate()) {
        fw::Ask(LoadString(kStrNoFrameRate), fw::kOk | fw::kIconInformation, this);
        return;
    }
    const double rate = m_data.m_file.blocks[0].frameRate;
    // Whole milliseconds, rounded down: 25 frames per second give 40 ms, 30 give 33 ms. Rates
    // above 1000 are held at 1 ms, since a period of 0 would fire whenever the event loop is idle.
    const int period = std::max(1, static_cast<int>(1000 / std::min(rate, 1000.0)));
    m_timer.start(period);
    SetPlayState(1);
}

void CQN3DViewerDlg::Pause() {
    if (m_nPlayState != 1)
        return;
    m_timer.stop();
    SetPlayState(2);
}

// Frame -1 hides the marker in all panes, and the next tick turns it into frame 0.
void CQN3DViewerDlg::Stop() {
    m_timer.stop();
    m_nCurrentFrame = -1;
    for (Scene& s : m_scenes)
        s.currentFrame = -1;
    SetPlayState(0);
    UpdatePanes();
}

void CQN3DViewerDlg::OnTick() {
    const int n = m_data.PlayFrameCount();
    // Guards the remainder below against division by zero when there are no frames.
    if (n <= 0)
        return;
    // Playback loops: with 100 frames, 99 is followed by 0.
    m_nCurrentFrame = (m_nCurrentFrame + 1) % n;
    for (Scene& s : m_scenes)
        s.currentFrame = m_nCurrentFrame;
    UpdatePanes();
}

void CQN3DViewerDlg::Toggle(int id) {
    auto flag = [id](Scene& s) -> bool& {
        return id == kIdShowMean ? s.showMean : id == kIdShowActual ? s.showActual : s.showScale;
    };
    // Pane 0 supplies the old value and all four scenes receive its opposite, which keeps the
    // panes in agreement whatever they held before.
    const bool value = !flag(m_scenes[0]);
    for (Scene& s : m_scenes)
        flag(s) = value;
    m_actions[id]->setChecked(value);
    UpdatePanes();
}

void CQN3DViewerDlg::OpenSettings() {
    if (m_nPlayState == 1)
        return;
    // Only a result of 1 makes the drawing settings be read again from the profile; any other
    // result leaves the picture unchanged.
    if (m_openSettings && m_openSettings(this) == 1) {
        m_settings.ReadDrawing(m_profile);
        UpdatePanes();
    }
}

void CQN3DViewerDlg::Save() {
    const std::string date = (m_pYear->text() + m_pMonth->text() + m_pDay->text()).toStdString();
    bool saved = false;
    Qn3dProblem problem;
    {
        fw::WaitCursor wait;
        saved = m_data.SaveData(m_settings.dbDir, m_pComment->text().toStdString(), date, &problem);
    }
    if (!saved) {
        fw::Ask(ProblemText(problem), fw::kOk | fw::kIconStop, this);
        return;
    }
    // The title is refreshed after saving because it shows the data's save path. On failure the
    // function has already returned, so neither the title nor the notification is reached.
    ShowSavePath();
    if (m_notify)
        m_notify();
    fw::Ask(LoadString(kStrSaved).arg(QString::fromStdString(m_data.m_strSavePath)),
            fw::kOk | fw::kIconInformation, this);
}

void CQN3DViewerDlg::ShowSavePath() {
    const QString caption = QStringLiteral("Velvix ３次元ビューア");
    // Both texts go into one arg call, so a percent sign followed by a digit in the path is not
    // taken for a placeholder.
    setWindowTitle(
        QStringLiteral("%1 - [%2]").arg(caption, QString::fromStdString(m_data.m_strSavePath)));
}

// Only schedules a repaint; Qt merges several requests into one paint event.
void CQN3DViewerDlg::UpdatePanes() {
    m_pPanes->update();
}

void CQN3DViewerDlg::BeginRotate(const QPoint& pos) {
    m_bRotating = true;
    m_ptLast = pos;
}

// Works on the movement since the last event, so m_ptLast is moved on each time. Automatic fitting
// stays on: turning does not refit the picture, but the next change of size does.
void CQN3DViewerDlg::Rotate(const QPoint& pos) {
    if (!m_bRotating)
        return;
    m_scenes[0].elevation = TurnElevation(m_scenes[0].elevation, m_ptLast.y() - pos.y());
    m_scenes[0].azimuth = TurnAzimuth(m_scenes[0].azimuth, pos.x() - m_ptLast.x());
    m_ptLast = pos;
    m_pPanes->update(PaneRects(m_pPanes->rect())[0].adjusted(2, 2, -2, -2));
}

void CQN3DViewerDlg::EndRotate() {
    m_bRotating = false;
}

void CQN3DViewerDlg::ZoomPane(const QPoint& pos, double steps) {
    const std::array<QRect, 4> rects = PaneRects(m_pPanes->rect());
    for (size_t i = 0; i < rects.size(); ++i) {
        // The position can lie outside all panes, in which case nothing changes.
        if (!rects[i].contains(pos))
            continue;
        // One notch of the wheel magnifies by a fifth.
        m_scenes[i] = ZoomAt(m_scenes[i], rects[i], pos, std::pow(1.2, steps));
        // Ends automatic fitting for all panes; otherwise the next resize would overwrite the
        // user's view.
        m_bAutoFit = false;
        m_pPanes->update(rects[i]);
        return;
    }
}

void CQN3DViewerDlg::BeginPan(const QPoint& pos) {
    const std::array<QRect, 4> rects = PaneRects(m_pPanes->rect());
    // Cleared first, so a press outside every pane leaves -1 and Pan ignores the moves that
    // follow.
    m_nPanPane = -1;
    for (size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(pos))
            m_nPanPane = static_cast<int>(i);
    }
    m_ptPanLast = pos;
}

void CQN3DViewerDlg::Pan(const QPoint& pos) {
    if (m_nPanPane < 0)
        return;
    Scene& s = m_scenes[static_cast<size_t>(m_nPanPane)];
    // The shift is kept in pixels, so the picture follows the pointer one to one at any
    // magnification. The pane chosen at the press keeps moving even when the pointer leaves it.
    s.pan += QPointF(pos - m_ptPanLast);
    m_ptPanLast = pos;
    m_bAutoFit = false;
    m_pPanes->update(PaneRects(m_pPanes->rect())[static_cast<size_t>(m_nPanPane)]);
}

void CQN3DViewerDlg::EndPan() {
    m_nPanPane = -1;
}

void CQN3DViewerDlg::FitPanes() {
    m_bAutoFit = true;
    // An empty area differs from the widget's real one, which forces PaintPanes to fit again at
    // the next paint even though the size is the same.
    m_fitArea = {};
    m_pPanes->update();
}

void CQN3DViewerDlg::PaintPanes(QPainter& painter, const QRect& area) {
    if (m_bFailed)
        return;
    // Fitting waits until painting because the final size is known only then. It runs once per
    // size, so frames of a running playback do not repeat it.
    if (m_bAutoFit && area != m_fitArea) {
        const std::array<QRect, 4> rects = PaneRects(area);
        for (size_t i = 0; i < rects.size(); ++i)
            m_scenes[i] = FitScene(m_scenes[i], rects[i], m_data);
        m_fitArea = area;
    }
    if (DrawPanes(painter, area, m_scenes, m_data, m_settings))
        return;
    // Set before the message is queued: repaints caused by the message box return at the top and
    // do not queue a second one.
    m_bFailed = true;
    m_timer.stop();
    // Shown once, outside the paint event; then the dialog ends.
    QMetaObject::invokeMethod(
        this,
        [this] {
            fw::Ask(LoadString(kStrSceneFailed), fw::kOk | fw::kIconStop, this);
            reject();
        },
        Qt::QueuedConnection);
}

// QDialog would reject on Escape and press the default button on Enter, so these keys are accepted
// here and not passed on.
void CQN3DViewerDlg::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape do not close the viewer.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CQN3DViewerDlg::closeEvent(QCloseEvent* event) {
    m_timer.stop();
    QDialog::closeEvent(event);
}

// Accepting and rejecting end here without a close event, so the timer is stopped here too;
// otherwise it would go on ticking for a hidden dialog that still exists.
void CQN3DViewerDlg::done(int r) {
    m_timer.stop();
    QDialog::done(r);
}
