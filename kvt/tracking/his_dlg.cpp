/*
 * Runs the tracking screen: a frame picture with draggable markers, a list with one row per frame,
 * the detection settings and the tracking run. The tracking session holds positions, samples and
 * undo history; handlers change it first and then redraw the affected rows and the picture, which
 * is painted from Scene(). ApplySettings copies the field texts into the session before a test, a
 * run or a commit. During a run the worker puts its reports into RunFeed, and queued calls to
 * DrainRun and at last OnRunFinished bring them to the window's thread.
 */
#include "kvt/tracking/his_dlg.h"

#include "framework/ask.h"
#include "framework/controls.h"
#include "framework/tracked_list.h"
#include "kvt/appcore/qt_strings.h"
#include "kvt/appcore/settings.h"
#include "kvt/appcore/strings.h"
#include "kvt/document/kvt_doc.h"
#include "kvt/tracking/screen_cursors.h"
#include "kvt/tracking/screen_ids.h"
#include "kvt/tracking/set_marker_dlg.h"
#include "kvt/video/movie_draw.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

using namespace hisid;

namespace {

// Pads each coordinate to three characters so that the columns line up: (5, 12) becomes "  5, 12"
// and a cleared marker " -1, -1".
QString CellText(const PointI& p) {
    char text[32];
    std::snprintf(text, sizeof text, "%3d,%3d", p.x, p.y);
    return QString::fromLatin1(text);
}

// Format 'g' drops trailing zeros, so a rate of 80.0 shows as "80" and 62.5 as "62.5".
QString Number(double v) {
    return QString::number(v, 'g', 12);
}

} // namespace

// The picture area (control 1004): it draws the screen's scene and hands mouse input on.
class CHisPicture : public QWidget {
public:
    explicit CHisPicture(CHisDlg* dlg) : QWidget(dlg), m_pDlg(dlg) {
        fw::SetControlId(this, kPicture);
        // Without tracking, Qt sends moves only while a button is down, and PictureMove could not
        // change the cursor when the mouse merely passes over a marker.
        setMouseTracking(true);
        setMinimumSize(320, 240);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter dc(this);
        DrawHisPicture(dc, rect(), m_pDlg->Scene());
        // The flag is cleared before anything else so that later paints do not start the dialog
        // again. The zero timer lets this paint event return first, since OnMarkerSetting opens a
        // modal dialog with its own event loop. With m_pDlg as context, the call is dropped if the
        // window is gone by then.
        if (m_pDlg->m_bFirstPaint) {
            m_pDlg->m_bFirstPaint = false;
            // A new analysis starts with the marker samples.
            if (m_pDlg->m_doc.IsNewAnalysis() && m_pDlg->m_bFrameShown)
                QTimer::singleShot(0, m_pDlg, [dlg = m_pDlg] { dlg->OnMarkerSetting(); });
        }
    }
    void resizeEvent(QResizeEvent*) override { m_pDlg->ComputeZoom(); }
    void mousePressEvent(QMouseEvent* e) override { m_pDlg->PicturePress(e); }
    void mouseMoveEvent(QMouseEvent* e) override { m_pDlg->PictureMove(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { m_pDlg->PictureRelease(e); }

private:
    CHisDlg* m_pDlg;
};

// Reports of the running tracking, handed from the worker to the window. Only the newest
// report keeps its frame image, so a window that falls behind never piles up frames.
struct CHisDlg::RunFeed {
    // Guards pending, which the worker appends to and DrainRun empties.
    std::mutex lock;
    std::vector<TrackingFrameReport> pending;
    // True while a DrainRun call is queued, so that a burst of reports shares one call. It is
    // atomic because the worker sets it after releasing the lock.
    std::atomic<bool> posted{false};
};

// The order matters: the session must exist and m_nSlotCount must be set before BuildControls,
// which sizes the list by it and reads the subpixel state. Field texts follow once the widgets
// exist, and the movie is touched only when a frame is shown. A stored zoom mode other than 1
// counts as actual size.
CHisDlg::CHisDlg(CKVTDoc& doc, bool frameShown, QWidget* parent)
    : QDialog(parent), m_doc(doc), m_bFrameShown(frameShown) {
    fw::SetControlId(this, kDialog);
    setWindowTitle(QStringLiteral("マーカー設定・追尾画面"));
    m_session = std::make_unique<CTrackingSession>(doc);
    m_bChaseHorz = m_session->ChaseHorz();
    m_nSlotCount = m_session->SlotCount();
    m_feed = std::make_shared<RunFeed>();
    m_nDisplayMode =
        doc.App().m_profile.GetProfileInt(kvtkey::kSettings, kvtkey::kZoomMode, 0) == 1 ? 1 : 0;

    BuildControls();

    const DetectionDefaults& defaults = m_session->Defaults();
    m_pTolerance->setText(QString::number(defaults.tolerance));
    m_pRate->setText(Number(defaults.rate));
    m_pMode->setCurrentIndex(defaults.mode);
    OnResetPercentages();
    ShowResult();

    if (frameShown) {
        IFrameSource* movie = doc.Movie();
        const int frames = movie && movie->IsOpen() ? movie->GetFrameCount() : 0;
        // Without an open movie this is -1. ShowFrame then refuses every index, and the slider
        // range is held at 0 to 0.
        m_nLastFrame = frames - 1;
        m_pSlider->setRange(0, std::max(0, m_nLastFrame));
        FillList();
        ReadFrame(0);
        m_pStart->setText(QString::number(m_session->StartNumber()));
        m_pEnd->setText(QString::number(m_session->EndNumber()));
        m_pCounter->setText(CounterText());
    }
    SyncEnabling();
    ComputeZoom();
}

CHisDlg::~CHisDlg() {
    // The run's last calls reach this window: it ends before the window goes.
    m_session->RequestStop();
    m_session->WaitForRun();
}

int CHisDlg::DoModal() {
    return exec() == QDialog::Accepted ? fw::kIdOk : fw::kIdCancel;
}

// Creates the widgets, connects them and then lays them out. Whatever goes into m_idleControls is
// disabled by SyncEnabling during a run, so a new control that edits data belongs in that list.
// The button, field and spin helpers add their widgets to it themselves.
void CHisDlg::BuildControls() {
    m_pPicture = new CHisPicture(this);

    auto button = [this](int id, const char* text) {
        auto* b = fw::SetControlId(new QPushButton(QString::fromUtf8(text), this), id);
        // Buttons in a QDialog are auto-default, so pressing Enter in a text field would otherwise
        // click one of them.
        b->setAutoDefault(false);
        m_idleControls.push_back(b);
        return b;
    };
    auto field = [this](int id, int width) {
        auto* f = fw::SetControlId(new QLineEdit(this), id);
        f->setFixedWidth(width);
        f->setAlignment(Qt::AlignRight);
        m_idleControls.push_back(f);
        return f;
    };
    // An up/down pair that steps `target` by 1 within 0 … 100.
    auto spin = [this](int id, QLineEdit* target) {
        auto* box = fw::SetControlId(new QWidget(this), id);
        auto* lay = new QVBoxLayout(box);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        // One arrow for each direction, up first. Auto-repeat keeps stepping while the arrow is
        // held down, and each repeat passes through StepField and its limits.
        for (int delta : {1, -1}) {
            auto* arrow = new QToolButton(box);
            arrow->setObjectName(delta > 0 ? QStringLiteral("up") : QStringLiteral("down"));
            arrow->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
            arrow->setFixedSize(16, 11);
            arrow->setAutoRepeat(true);
            connect(arrow, &QToolButton::clicked, this, [this, target, delta] { StepField(target, delta); });
            lay->addWidget(arrow);
        }
        m_idleControls.push_back(box);
        return box;
    };

    QPushButton* marker = button(kMarkerSetting, "マーカー検出設定");
    QPushButton* range = button(kRangeSetting, "検出範囲の設定");
    QPushButton* clearCurrent = button(kClearCurrent, "現在のマーカーの初期化");
    QPushButton* clearAll = button(kClearAll, "追尾されたマーカーの初期化");
    QPushButton* actual = button(kActualSize, "実寸表示");
    QPushButton* fit = button(kFitSize, "画面合わせ表示");
    actual->setCheckable(true);
    fit->setCheckable(true);
    auto* sizes = new QButtonGroup(this);
    // The button ids equal the values of m_nDisplayMode, so idClicked can pass its argument
    // straight to SetDisplayMode. The signal comes only from user clicks; the setChecked call in
    // SetDisplayMode does not trigger it again.
    sizes->addButton(actual, 0);
    sizes->addButton(fit, 1);
    (m_nDisplayMode == 1 ? fit : actual)->setChecked(true);
    connect(sizes, &QButtonGroup::idClicked, this, &CHisDlg::SetDisplayMode);

    m_pList = fw::SetControlId(new CTrackedListCtrl(this), kList);
    m_pList->SetOptions(CTrackedListCtrl::kAlternateRows | CTrackedListCtrl::kMarkMinusOne);
    m_pList->setShowGrid(true);
    m_pList->verticalHeader()->setDefaultSectionSize(m_pList->fontMetrics().height() + 4);
    // The 40 and the 60 per slot repeat the column widths set below and must change with them. Two
    // slots give 60 + 40 + 120 + 10 = 230 pixels, and having no slots still reserves room for one.
    m_pList->setMinimumWidth(60 + 40 + 60 * std::max(1, m_nSlotCount) + 10);
    m_pList->setColumnCount(1 + m_nSlotCount);
    QStringList headers{QStringLiteral("ｺﾏ")};
    for (int s = 0; s < m_nSlotCount; ++s)
        headers << QString::fromStdString(m_doc.SlotLabel(s));
    m_pList->setHorizontalHeaderLabels(headers);
    m_pList->setColumnWidth(0, 40);
    for (int s = 0; s < m_nSlotCount; ++s)
        m_pList->setColumnWidth(s + 1, 60);
    m_pList->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_idleControls.push_back(m_pList);
    // List rows and frame indexes are the same numbers, both counted from 0; only the text in the
    // first column counts from 1.
    connect(m_pList, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (!IsRunning())
            ShowFrame(row);
    });

    QPushButton* nextError = button(kNextError, "次のエラー ≫");
    m_pUndoButton = button(kUndo, "元に戻す");
    m_pRedoButton = button(kRedo, "やり直し");
    m_pUndoButton->setToolTip(QStringLiteral("マーカーの修正を元に戻します (Ctrl+Z)"));
    m_pRedoButton->setToolTip(QStringLiteral("元に戻した修正をやり直します (Ctrl+Y)"));
    connect(m_pUndoButton, &QPushButton::clicked, this, &CHisDlg::OnUndo);
    connect(m_pRedoButton, &QPushButton::clicked, this, &CHisDlg::OnRedo);
    // The shortcuts work apart from the buttons and are not disabled with them, which is why
    // OnUndo and OnRedo test for a run and for available history themselves.
    auto* undoKey = new QShortcut(QKeySequence::Undo, this);
    auto* redoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), this);
    connect(undoKey, &QShortcut::activated, this, &CHisDlg::OnUndo);
    connect(redoKey, &QShortcut::activated, this, &CHisDlg::OnRedo);

    m_pMode = fw::SetControlId(new QComboBox(this), kMode);
    m_pMode->addItems({QStringLiteral("モード A"), QStringLiteral("モード B"), QStringLiteral("モード C")});
    m_idleControls.push_back(m_pMode);
    // Connected only after the items were added. Adding the first item already changes the current
    // index, and SyncEnabling would then use controls such as m_pStop that do not exist yet.
    connect(m_pMode, &QComboBox::currentIndexChanged, this, [this] { SyncEnabling(); });
    m_pTolerance = field(kTolerance, 48);
    m_pTolerance->setValidator(new QIntValidator(0, 255, m_pTolerance));
    m_pRate = field(kRate, 48);
    m_pRate->setValidator(new QDoubleValidator(0, 100, 6, m_pRate));
    QWidget* toleranceSpin = spin(kToleranceSpin, m_pTolerance);
    QWidget* rateSpin = spin(kRateSpin, m_pRate);
    m_pModeC = fw::SetControlId(new QCheckBox(QStringLiteral("モード C 設定"), this), kModeC);
    m_idleControls.push_back(m_pModeC);
    connect(m_pModeC, &QCheckBox::toggled, this, [this] { SyncEnabling(); });
    m_pHue = field(kHue, 48);
    m_pSaturation = field(kSaturation, 48);
    m_pLightness = field(kLightness, 48);
    for (QLineEdit* f : {m_pHue, m_pSaturation, m_pLightness})
        f->setValidator(new QDoubleValidator(0, 1000, 3, f));
    QPushButton* reset = button(kResetPercent, "初期値に戻す");
    m_pSubpixel = fw::SetControlId(new QCheckBox(QStringLiteral("サブピクセル"), this), kSubpixel);
    // Set before the signal is connected, so that showing the session's own value does not write
    // it back.
    m_pSubpixel->setChecked(m_session->Subpixel());
    m_idleControls.push_back(m_pSubpixel);
    connect(m_pSubpixel, &QCheckBox::toggled, this, [this](bool on) { m_session->SetSubpixel(on); });

    m_pResult = fw::SetControlId(new QLabel(this), kResult);
    m_pResult->setMinimumWidth(200);

    m_pSlider = fw::SetControlId(new QScrollBar(Qt::Horizontal, this), kSlider);
    m_pSlider->setSingleStep(1);
    m_pSlider->setPageStep(10);
    m_idleControls.push_back(m_pSlider);
    // Any change of the slider value ends in ShowFrame. Code that moves the slider only to follow
    // the current frame must block its signals.
    connect(m_pSlider, &QScrollBar::valueChanged, this, [this](int v) {
        if (!IsRunning())
            ShowFrame(v);
    });
    m_pStart = field(kStart, 56);
    m_pEnd = field(kEnd, 56);
    m_pStart->setValidator(new QIntValidator(0, 99999999, m_pStart));
    m_pEnd->setValidator(new QIntValidator(0, 99999999, m_pEnd));
    m_pCounter = fw::SetControlId(new QLabel(this), kCounter);
    m_pCounter->setAlignment(Qt::AlignCenter);
    m_pCounter->setMinimumWidth(90);

    QPushButton* test = button(kTest, "追尾テスト");
    QPushButton* run = button(kRun, "追尾開始");
    // Made without the button helper, which would put it among the controls disabled during a run,
    // the one time this button is needed.
    m_pStop = fw::SetControlId(new QPushButton(QStringLiteral("中止"), this), kStop);
    m_pStop->setAutoDefault(false);
    QPushButton* ok = button(kOk, "OK");
    QPushButton* cancel = button(kCancel, "ｷｬﾝｾﾙ");

    connect(marker, &QPushButton::clicked, this, &CHisDlg::OnMarkerSetting);
    connect(range, &QPushButton::clicked, this, &CHisDlg::OnRangeSetting);
    connect(clearCurrent, &QPushButton::clicked, this, &CHisDlg::OnClearCurrent);
    connect(clearAll, &QPushButton::clicked, this, &CHisDlg::OnClearAll);
    connect(nextError, &QPushButton::clicked, this, &CHisDlg::OnNextError);
    connect(reset, &QPushButton::clicked, this, &CHisDlg::OnResetPercentages);
    connect(test, &QPushButton::clicked, this, &CHisDlg::OnTest);
    connect(run, &QPushButton::clicked, this, &CHisDlg::OnRun);
    connect(m_pStop, &QPushButton::clicked, this, &CHisDlg::OnStop);
    connect(ok, &QPushButton::clicked, this, &CHisDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CHisDlg::reject);

    // Layout: the picture with the frame controls below it; the list and the detection
    // settings on the right.
    auto* left = new QVBoxLayout;
    auto* setup = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(marker), static_cast<QWidget*>(range),
                       static_cast<QWidget*>(actual), static_cast<QWidget*>(fit)})
        setup->addWidget(w);
    setup->addStretch(1);
    left->addLayout(setup);
    left->addWidget(m_pPicture, 1);
    left->addWidget(m_pSlider);
    auto* frames = new QHBoxLayout;
    frames->addWidget(new QLabel(QStringLiteral("開始コマ"), this));
    frames->addWidget(m_pStart);
    frames->addWidget(m_pCounter);
    frames->addWidget(new QLabel(QStringLiteral("最終コマ"), this));
    frames->addWidget(m_pEnd);
    frames->addSpacing(16);
    frames->addWidget(test);
    frames->addWidget(run);
    frames->addWidget(m_pStop);
    frames->addStretch(1);
    left->addLayout(frames);

    auto* right = new QVBoxLayout;
    auto* clears = new QHBoxLayout;
    clears->addWidget(clearCurrent);
    clears->addWidget(clearAll);
    right->addLayout(clears);
    right->addWidget(m_pList, 1);
    auto* walk = new QHBoxLayout;
    walk->addWidget(m_pUndoButton);
    walk->addWidget(m_pRedoButton);
    walk->addStretch(1);
    walk->addWidget(nextError);
    right->addLayout(walk);

    auto* detect = new QGroupBox(QStringLiteral("検出モード"), this);
    auto* grid = new QGridLayout(detect);
    grid->addWidget(m_pMode, 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("色の許容値"), detect), 1, 0);
    grid->addWidget(m_pTolerance, 1, 1);
    grid->addWidget(toleranceSpin, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("マーカーの判定率"), detect), 2, 0);
    grid->addWidget(m_pRate, 2, 1);
    grid->addWidget(rateSpin, 2, 2);
    grid->addWidget(m_pModeC, 3, 0, 1, 4);
    const char* names[] = {"色相の許容値", "彩度の許容値", "明度の許容値"};
    QLineEdit* percentFields[] = {m_pHue, m_pSaturation, m_pLightness};
    // Label, percent sign and field of each row go into m_modeCControls together and are enabled
    // as a unit. The fields and the reset button are also in m_idleControls, so SyncEnabling has
    // to treat this list last.
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromUtf8(names[i]), detect);
        auto* sign = new QLabel(QStringLiteral("％"), detect);
        grid->addWidget(label, 4 + i, 0);
        grid->addWidget(percentFields[i], 4 + i, 1);
        grid->addWidget(sign, 4 + i, 2);
        m_modeCControls.push_back(label);
        m_modeCControls.push_back(sign);
        m_modeCControls.push_back(percentFields[i]);
    }
    grid->addWidget(reset, 7, 0, 1, 3);
    m_modeCControls.push_back(reset);
    grid->addWidget(m_pSubpixel, 8, 0, 1, 4);
    right->addWidget(detect);
    right->addWidget(m_pResult);
    auto* closing = new QHBoxLayout;
    closing->addStretch(1);
    closing->addWidget(ok);
    closing->addWidget(cancel);
    right->addLayout(closing);

    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(right);
    resize(1100, 720);
}

// ---- list and frames ----

void CHisDlg::FillList() {
    const int frames = m_session->FrameCount();
    // A list that already has the right number of rows is left as it is, including the slot
    // positions set at the end.
    if (m_pList->rowCount() == frames)
        return;
    m_pList->setUpdatesEnabled(false);
    // Going through zero rows discards the old items, so each row below starts with fresh cells.
    m_pList->setRowCount(0);
    m_pList->setRowCount(frames);
    for (int f = 0; f < frames; ++f) {
        m_pList->setItem(f, 0, new QTableWidgetItem(QString::number(f + 1)));
        RefreshRow(f);
    }
    m_pList->setUpdatesEnabled(true);
    // The markers start on the first frame's recorded positions. The frames > 0 test keeps the
    // loop from indexing the vector when there are no frames.
    const std::vector<PointI> first = m_session->Positions(0);
    for (int s = 0; s < m_nSlotCount && frames > 0; ++s)
        m_session->SetSlotPosition(s, first[static_cast<size_t>(s)]);
}

// Writes one frame's recorded positions into its cells, with slot s in column s + 1. An existing
// cell only gets a new text, which keeps its item and alignment. The row is checked against the
// session's frame count here, while RefreshRow checks it against the list.
void CHisDlg::SetRowCells(int row) {
    if (row < 0 || row >= m_session->FrameCount())
        return;
    const std::vector<PointI> points = m_session->Positions(row);
    for (int s = 0; s < m_nSlotCount; ++s) {
        const QString text = CellText(points[static_cast<size_t>(s)]);
        QTableWidgetItem* cell = m_pList->item(row, s + 1);
        if (!cell) {
            cell = new QTableWidgetItem(text);
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_pList->setItem(row, s + 1, cell);
        } else {
            cell->setText(text);
        }
    }
}

void CHisDlg::RefreshRow(int row) {
    if (row < 0 || row >= m_pList->rowCount())
        return;
    SetRowCells(row);
    // The value -1 marks an error row for the list's kMarkMinusOne option, and 0 removes the mark
    // again.
    m_pList->SetItemData(row, m_session->IsError(row) ? -1 : 0);
}

void CHisDlg::RefreshRows(const std::vector<int>& rows) {
    // Painting is suspended so that a long run of rows repaints once at the end and not after
    // every row.
    m_pList->setUpdatesEnabled(false);
    for (int row : rows)
        RefreshRow(row);
    m_pList->setUpdatesEnabled(true);
}

// Loads a frame and makes it current. When the movie is closed or the frame cannot be read, it
// returns false and leaves the old frame, image and index in place.
bool CHisDlg::ReadFrame(int index) {
    IFrameSource* movie = m_doc.Movie();
    std::optional<FrameImage> frame =
        movie && movie->IsOpen() ? movie->GetFrameImage(index) : std::nullopt;
    if (!frame || !frame->IsValid())
        return false;
    // Compared before the move below overwrites the old size. A new size changes scale and
    // centring, and without ComputeZoom clicks would be mapped with the old ones.
    const bool resized = frame->width != m_frame.width || frame->height != m_frame.height;
    m_frame = std::move(*frame);
    m_image = ImageFromFrame(m_frame);
    m_nCurrentFrame = index;
    if (resized)
        ComputeZoom();
    return true;
}

// Recomputes scale and offset, on which both drawing and mouse mapping depend. It has to follow
// each change of frame size, picture size or display mode. With no frame or no picture area it
// falls back to scale 1 and no offset.
void CHisDlg::ComputeZoom() {
    const QSize area = m_pPicture ? m_pPicture->size() : QSize();
    if (m_frame.width <= 0 || m_frame.height <= 0 || area.isEmpty()) {
        m_dZoom = 1.0;
        m_offset = QPoint();
        return;
    }
    m_dZoom = m_nDisplayMode == 1
                  ? FrameViewport::FitScale(area, QSize(m_frame.width, m_frame.height))
                  : 1.0;
    // The frame is centred in the picture area.
    m_offset = QPoint(static_cast<int>(std::lround((area.width() - m_frame.width * m_dZoom) / 2)),
                      static_cast<int>(std::lround((area.height() - m_frame.height * m_dZoom) / 2)));
    UpdatePicture();
}

void CHisDlg::SetDisplayMode(int mode) {
    m_nDisplayMode = mode == 1 ? 1 : 0;
    // Keeps the buttons right when the mode is set by a call and not by a click.
    if (auto* b = fw::FindControl<QPushButton>(this, m_nDisplayMode == 1 ? kFitSize : kActualSize))
        b->setChecked(true);
    ComputeZoom();
}

void CHisDlg::UpdatePicture() {
    if (m_pPicture)
        m_pPicture->update();
}

QWidget* CHisDlg::Picture() const {
    return m_pPicture;
}

// Copies a frame's recorded positions to the slots shown in the picture. With placeUnsetAtBottom,
// unset markers are lined up near the lower left corner where they can be grabbed: in a frame 480
// high, slot 0 goes to (8, 472) and slot 2 to (24, 472). The list cells are not changed.
void CHisDlg::TakeSlotPositions(int index, bool placeUnsetAtBottom) {
    if (index < 0 || index >= m_session->FrameCount())
        return;
    const std::vector<PointI> points = m_session->Positions(index);
    for (int s = 0; s < m_nSlotCount; ++s) {
        PointI pos = points[static_cast<size_t>(s)];
        if (placeUnsetAtBottom && !pos.isSet())
            pos = PointI(8 + 8 * s, m_frame.height - 8);
        m_session->SetSlotPosition(s, pos);
    }
}

// The common way to change frames, used by the slider, the list, the error search and the end of a
// run. It brings picture, row, markers, slider and counter to the same index and does nothing
// during a run.
void CHisDlg::ShowFrame(int index) {
    if (IsRunning() || index < 0 || index > m_nLastFrame)
        return;
    ReadFrame(index);
    // Set again because ReadFrame leaves the index alone on failure. An unreadable frame can still
    // be selected, with the previous image kept in the picture.
    m_nCurrentFrame = index;
    SelectRow(index);
    // Must come after ReadFrame, since unset markers are placed by the height of the loaded frame.
    TakeSlotPositions(index, true);
    m_nSelectedSlot = -1;
    if (m_pSlider->value() != index) {
        // Without the blocker, setValue would call ShowFrame a second time through valueChanged.
        const QSignalBlocker block(m_pSlider);
        m_pSlider->setValue(index);
    }
    m_pCounter->setText(CounterText());
    UpdatePicture();
}

void CHisDlg::SelectRow(int row) {
    if (row < 0 || row >= m_pList->rowCount())
        return;
    const QSignalBlocker block(m_pList);
    m_pList->selectRow(row);
    m_pList->scrollToItem(m_pList->item(row, 0));
}

// Takes the smallest row because selectedItems promises no order. It returns -1 when nothing is
// selected.
int CHisDlg::FirstSelectedRow() const {
    const QList<QTableWidgetItem*> items = m_pList->selectedItems();
    int row = -1;
    for (const QTableWidgetItem* item : items)
        if (row < 0 || item->row() < row)
            row = item->row();
    return row;
}

QString CHisDlg::CounterText() const {
    // Both numbers count from 1: index 0 of a movie whose last index is 99 reads "1/100".
    return QStringLiteral("%1/%2").arg(m_nCurrentFrame + 1).arg(m_nLastFrame + 1);
}

PointI CHisDlg::SlotPosition(int slot) const {
    return m_session->SlotPosition(slot);
}

// ---- picture ----

HisPictureScene CHisDlg::Scene() const {
    // Gathers what the picture needs for one paint. During a run the data comes from the last
    // report, otherwise from the session. Painting can also change state: a slot that has no
    // position yet is given one here and keeps it.
    HisPictureScene s;
    s.zoom = m_dZoom;
    s.offset = m_offset;
    s.chaseHorz = m_bChaseHorz;
    const bool running = IsRunning();
    if (running && m_lastReport) {
        // A report may have come without an image; until one arrives, the frame last shown stays
        // behind the marks.
        s.frame = m_runImage.isNull() ? m_image : m_runImage;
        s.positions = m_lastReport->positions;
        s.runMarks = true;
        s.runSpots = m_lastReport->spots;
        s.runWindows = m_lastReport->windows;
        return s;
    }
    s.frame = m_image;
    if (running)
        return s; // the worker owns the samples until its first report
    for (int i = 0; i < m_nSlotCount; ++i) {
        // A slot without a position is first placed on the frame's left, one under the other.
        if (!m_session->SlotPosition(i).isSet() && m_frame.width > 0) {
            // The lower limit of 1 avoids a division by zero with a single slot. With 4 slots in a
            // 640 by 480 frame, half is 2 and 25 / 2 is 12, so the markers stand at x = 64 and y =
            // 228, 253, 278 and 303.
            const int half = std::max(1, m_nSlotCount / 2);
            m_session->SetSlotPosition(
                i, PointI(m_frame.width / 10, m_frame.height / 2 + i * 25 - 25 / half));
        }
        const tagTrackPoint& sample = m_session->Samples()[static_cast<size_t>(i)];
        s.positions.push_back(sample.ptPos);
        s.labels.push_back(QString::fromStdString(m_doc.SlotLabel(i)));
        s.samples.push_back(SampleImage(sample));
    }
    return s;
}

QImage CHisDlg::RenderPicture() const {
    // At least one pixel each way, because a QPainter cannot draw on a null image.
    QImage image(m_pPicture->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter dc(&image);
    DrawHisPicture(dc, image.rect(), Scene());
    return image;
}

FrameViewport CHisDlg::Viewport() const {
    // Built from the same scale and offset that Scene() hands to the painter, so a click lands on
    // the pixel seen under the mouse.
    return {QSize(m_frame.width, m_frame.height), m_dZoom, m_offset};
}

QPoint CHisDlg::PicturePointOf(PointI p) const {
    return Viewport().PixelCentre(p);
}

PointI CHisDlg::FramePointAt(const QPoint& pos) const {
    return Viewport().ScreenToFramePixel(pos);
}

void CHisDlg::SetCursorId(int id) {
    // The id is remembered so that PictureRelease can tell whether a drag really moved a marker.
    m_nCursorId = id;
    m_pPicture->setCursor(MarkerCursor(id));
}

void CHisDlg::PicturePress(QMouseEvent* event) {
    if (IsRunning() || m_image.isNull())
        return;
    if (event->button() == Qt::RightButton) {
        OnClosedOpenSetting();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const PointI p = FramePointAt(event->position().toPoint());
    m_nSelectedSlot = -1;
    // A marker is caught within 5 pixels each way, an area of 11 by 11. These are frame pixels, so
    // the area shrinks on screen with the scale. Where markers overlap, the lowest slot wins.
    for (int s = 0; s < m_nSlotCount; ++s) {
        const PointI pos = SlotPosition(s);
        if (std::abs(pos.x - p.x) <= 5 && std::abs(pos.y - p.y) <= 5) {
            m_nSelectedSlot = static_cast<int16_t>(s);
            break;
        }
    }
    // One drag is one undo step, however many moves it takes.
    if (m_nSelectedSlot >= 0)
        m_session->BeginDrag();
}

void CHisDlg::PictureMove(QMouseEvent* event) {
    if (IsRunning())
        return;
    const PointI p = FramePointAt(event->position().toPoint());
    // With no marker held, the move only updates the cursor, using the same 5 pixel reach as
    // PicturePress so that the cursor shows what a click would catch.
    if (!(event->buttons() & Qt::LeftButton) || m_nSelectedSlot < 0) {
        bool over = false;
        for (int s = 0; s < m_nSlotCount && !over; ++s) {
            const PointI pos = SlotPosition(s);
            over = std::abs(pos.x - p.x) <= 5 && std::abs(pos.y - p.y) <= 5;
        }
        SetCursorId(over ? kCursorOverMarker : 0);
        return;
    }
    // The session decides first. If it refuses the move, the marker, the row and the cursor stay
    // as they were.
    if (!m_session->MoveMarker(m_nCurrentFrame, m_nSelectedSlot, p))
        return;
    SetCursorId(kCursorDragMarker);
    m_session->SetSlotPosition(m_nSelectedSlot, p);
    RefreshRow(m_nCurrentFrame);
    // The first move of a drag can make undo available, so the buttons are brought up to date at
    // once.
    SyncEnabling();
    UpdatePicture();
}

void CHisDlg::PictureRelease(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Closes the undo step opened in PicturePress, so the next drag becomes a step of its own.
    m_session->EndDrag();
    if (m_nCursorId == kCursorDragMarker)
        SetCursorId(kCursorOverMarker);
}

// ---- commands ----

void CHisDlg::OnUndo() {
    // The shortcut can arrive during a run or with an empty history. Undo() returns the rows it
    // touched and only those are redrawn, but the slots are always reloaded because the current
    // frame may be among them. OnRedo follows the same steps.
    if (IsRunning() || !m_session->CanUndo())
        return;
    RefreshRows(m_session->Undo());
    ShowResult();
    TakeSlotPositions(m_nCurrentFrame, true);
    SyncEnabling();
    UpdatePicture();
}

void CHisDlg::OnRedo() {
    if (IsRunning() || !m_session->CanRedo())
        return;
    RefreshRows(m_session->Redo());
    ShowResult();
    TakeSlotPositions(m_nCurrentFrame, true);
    SyncEnabling();
    UpdatePicture();
}

void CHisDlg::OnClearCurrent() {
    if (!m_session->ClearFrame(m_nCurrentFrame))
        return;
    // Setting the slots to (-1, -1) makes the next paint place them at the left of the frame
    // through Scene(). ShowFrame, by contrast, puts unset markers at the bottom.
    for (int s = 0; s < m_nSlotCount; ++s)
        m_session->SetSlotPosition(s, PointI(-1, -1));
    RefreshRow(m_nCurrentFrame);
    SyncEnabling();
    UpdatePicture();
}

void CHisDlg::OnClearAll() {
    if (!m_session->ClearAll())
        return;
    // Clearing touches all frames, so every row of the list is read again from the session.
    std::vector<int> rows(static_cast<size_t>(m_pList->rowCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<int>(i);
    RefreshRows(rows);
    ShowResult();
    SyncEnabling();
    UpdatePicture();
}

void CHisDlg::OnNextError() {
    if (IsRunning())
        return;
    // The search starts from the first selected row and is given the start and end numbers as
    // typed. A negative result leaves the current frame on screen.
    const int found = m_session->NextError(FirstSelectedRow(), StartNumber(), EndNumber());
    if (found >= 0)
        ShowFrame(found);
}

void CHisDlg::OnResetPercentages() {
    // Only the texts change here; the session gets the values at the next ApplySettings.
    m_pHue->setText(QStringLiteral("50"));
    m_pSaturation->setText(QStringLiteral("150"));
    m_pLightness->setText(QStringLiteral("150"));
}

void CHisDlg::StepField(QLineEdit* field, int delta) {
    // Text that is not a number counts as 0. A fraction is rounded before the step: 62.5 becomes
    // 63, so up gives 64 and down gives 62.
    const double value = field->text().trimmed().toDouble();
    const int stepped = std::clamp(static_cast<int>(std::lround(value)) + delta, 0, 100);
    field->setText(QString::number(stepped));
}

int CHisDlg::StartNumber() const {
    // An empty field gives 0, which OnRun treats like 1, the first frame.
    return m_pStart->text().trimmed().toInt();
}

int CHisDlg::EndNumber() const {
    return m_pEnd->text().trimmed().toInt();
}

// Keeps an empty or unreadable field apart from a typed 0. The session receives the missing value
// as such, and a kStrEnterInteger refusal puts the focus back in this field.
std::optional<int32_t> CHisDlg::ToleranceField() const {
    bool ok = false;
    const int t = m_pTolerance->text().trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return t;
}

void CHisDlg::ApplySettings() {
    // Works on the session's own settings by reference. An empty percentage or rate field is read
    // as 0; only the tolerance can be passed on as missing.
    SearchSettings& s = m_session->Settings();
    s.nDetectMode = m_pMode->currentIndex();
    s.dJudgeRate = m_pRate->text().trimmed().toDouble();
    s.bModeCSetting = m_pModeC->isChecked();
    s.dHuePercent = m_pHue->text().trimmed().toDouble();
    s.dSaturationPercent = m_pSaturation->text().trimmed().toDouble();
    s.dLightnessPercent = m_pLightness->text().trimmed().toDouble();
    s.dFrameRate = m_doc.FrameRate();
    m_session->SetTolerance(ToleranceField());
    m_session->SetFrameRange(StartNumber(), EndNumber());
}

bool CHisDlg::PrepareEngine(bool frameShown) {
    ApplySettings();
    const TrackingCheck check = m_session->Prepare(frameShown);
    // A message and a refusal are separate: a message is shown even when refusal is 0, and then
    // the caller still goes ahead.
    if (!check.message.empty())
        fw::Ask(QString::fromStdString(check.message), fw::kOk | fw::kIconWarning, this);
    if (check.refusal == kStrEnterInteger)
        m_pTolerance->setFocus();
    return check.refusal == 0;
}

void CHisDlg::OnTest() {
    if (IsRunning())
        return;
    ApplySettings();
    FrameDetection found;
    // Without a valid frame the session gets a null pointer and answers through the check. The
    // detection result is read only further down, after refusal, missing frame and a stopped
    // search have been ruled out.
    const TrackingCheck check =
        m_session->TestFrame(m_frame.IsValid() ? &m_frame : nullptr, &found);
    if (!check.message.empty())
        fw::Ask(QString::fromStdString(check.message), fw::kOk | fw::kIconWarning, this);
    if (check.refusal == kStrEnterInteger)
        m_pTolerance->setFocus();
    UpdatePicture();
    // Say which markers the test did not find, and the usual cure: a sample rectangle
    // drawn with a wide margin takes in so much background that nothing matches it.
    if (check.refusal != 0 || !m_frame.IsValid() || found.stopped)
        return;
    QStringList missing;
    for (size_t slot = 0; slot < found.positions.size(); ++slot)
        if (found.positions[slot] == PointI(-1, -1))
            missing << QString::fromStdString(m_doc.SlotLabel(static_cast<int>(slot)));
    if (!missing.isEmpty())
        fw::Ask(QStringLiteral("この画像では %1 のマーカーが見つかりませんでした。\n"
                               "マーカー設定で、四角形をマーカーの周りにぴったり描き直してください。")
                    .arg(missing.join(QStringLiteral("、"))),
                fw::kOk | fw::kIconWarning, this);
}

void CHisDlg::OnRun() {
    if (IsRunning() || !m_doc.Movie() || !m_doc.Movie()->IsOpen())
        return;
    if (!PrepareEngine(m_frame.IsValid()))
        return;
    // The worker's callbacks hold their own reference to the feed. Reports left over from an
    // earlier run are dropped before the new one can add any.
    std::shared_ptr<RunFeed> feed = m_feed;
    {
        std::lock_guard<std::mutex> guard(feed->lock);
        feed->pending.clear();
    }
    const auto post = [this, feed] {
        // exchange returns the old value, so only the first report since the last drain queues a
        // call; the reports after it wait in pending for the same call.
        if (!feed->posted.exchange(true))
            QMetaObject::invokeMethod(this, [this] { DrainRun(); }, Qt::QueuedConnection);
    };
    const bool started = m_session->StartRun(
        *m_doc.Movie(),
        [feed, post](const TrackingFrameReport& report) {
            {
                std::lock_guard<std::mutex> guard(feed->lock);
                // The report before this one gives up its image but keeps its positions and texts,
                // so each row is still filled in.
                if (!feed->pending.empty())
                    feed->pending.back().image.reset();
                feed->pending.push_back(report);
            }
            post();
            return true;
        },
        [this](const TrackingSummary& summary) {
            // Queued like the reports, so the summary is handled in the window's thread and after
            // the DrainRun calls the worker queued earlier. It is captured by value because the
            // worker's object may be gone by then.
            QMetaObject::invokeMethod(this, [this, summary] { OnRunFinished(summary); },
                                      Qt::QueuedConnection);
        });
    if (!started)
        return;
    const int startNumber = StartNumber();
    // Turns the number counted from 1 into an index: 5 becomes 4, while 0 and 1 both become 0.
    const int first = startNumber < 2 ? 0 : startNumber - 1;
    {
        const QSignalBlocker block(m_pSlider);
        m_pSlider->setValue(std::min(first, std::max(0, m_nLastFrame)));
    }
    // Clearing after the start loses no report: DrainRun arrives as a queued call and cannot run
    // before this method returns to the event loop.
    m_lastReport.reset();
    m_runImage = QImage();
    m_nLastRunFrame = -1;
    ShowResult();
    SyncEnabling();
    UpdatePicture();
}

void CHisDlg::DrainRun() {
    std::vector<TrackingFrameReport> reports;
    {
        std::lock_guard<std::mutex> guard(m_feed->lock);
        // The swap keeps the lock short, so the worker does not wait while the list is updated.
        reports.swap(m_feed->pending);
        // Cleared under the same lock as the swap. If it were cleared later, a report added in
        // between would see true, queue no call and stay unseen until the next one.
        m_feed->posted = false;
    }
    // This is normal: a report may be taken by a drain that is already running and then still
    // queue its own call.
    if (reports.empty())
        return;
    for (const TrackingFrameReport& r : reports) {
        const int row = r.frameIndex;
        if (row < 0 || row >= m_pList->rowCount())
            continue;
        // The records belong to the run: the cells show the report's texts.
        m_session->TakeReport(r);
        for (size_t s = 0; s < r.cellTexts.size(); ++s) {
            QTableWidgetItem* cell = m_pList->item(row, static_cast<int>(s) + 1);
            if (cell)
                cell->setText(QString::fromStdString(r.cellTexts[s]));
        }
        m_pList->SetItemData(row, m_session->IsError(row) ? -1 : 0);
        m_nLastRunFrame = row;
    }
    TrackingFrameReport& last = reports.back();
    ShowResult();
    m_pCounter->setText(QString::fromStdString(last.counterText));
    SelectRow(last.frameIndex);
    {
        const QSignalBlocker block(m_pSlider);
        // The slider points to the frame after the one reported, held at the last frame: index 9
        // moves it to 10, or leaves it at 9 when 9 is the last.
        m_pSlider->setValue(std::min(last.frameIndex + 1, std::max(0, m_nLastFrame)));
    }
    if (last.image && last.image->IsValid())
        m_runImage = ImageFromFrame(*last.image);
    // The pixels now live in m_runImage, so the copy is released before the report is kept for
    // Scene(). A report without an image leaves the previous m_runImage in use.
    last.image.reset();
    m_lastReport = std::move(last);
    UpdatePicture();
}

void CHisDlg::OnRunFinished(TrackingSummary summary) {
    // Takes the remaining reports first, because they fill the last rows and set m_nLastRunFrame.
    // They also set m_lastReport again, so it can be reset only after this.
    DrainRun();
    m_session->FinishRun(summary);
    m_lastReport.reset();
    m_runImage = QImage();
    ShowResult();
    SyncEnabling();
    // The screen ends on the last frame tracked, with its markers from the records.
    const int shown = m_nLastRunFrame >= 0 ? m_nLastRunFrame : m_nCurrentFrame;
    ShowFrame(shown);
}

void CHisDlg::OnStop() {
    if (IsRunning())
        m_session->RequestStop();
}

QString CHisDlg::ResultTextFor(const TrackingResultState& result) {
    return ResultTextFor(result.rate, result.errors, result.none);
}

QString CHisDlg::ResultTextFor(double rate, int errors, bool none) {
    if (none)
        return QString::fromStdString(FormatResourceString(kStrTrackingResult, {" --"}));
    // The rate printed with "%f" and cut after its first decimal place.
    char text[64];
    std::snprintf(text, sizeof text, "%f", rate);
    std::string s = text;
    // Cuts instead of rounding: 87.96 prints as "87.960000" and becomes "87.9". A text without a
    // point is kept whole.
    if (const size_t dot = s.find('.'); dot != std::string::npos && dot + 2 <= s.size())
        s.resize(dot + 2);
    if (errors > 0)
        return QString::fromStdString(
            FormatResourceString(kStrTrackingErrors, {s, std::to_string(errors)}));
    return QString::fromStdString(FormatResourceString(kStrTrackingResult, {s}));
}

QString CHisDlg::ResultText() const {
    return m_pResult->text();
}

void CHisDlg::ShowResult() {
    m_pResult->setText(ResultTextFor(m_session->Result()));
}

void CHisDlg::SyncEnabling() {
    // The order of the steps matters, because many controls are set twice. The loop over
    // m_idleControls enables them all when no run is active, and the lines after it narrow that
    // down by mode, check box and undo history.
    const bool running = IsRunning();
    for (QWidget* w : m_idleControls)
        w->setEnabled(!running);
    m_pStop->setEnabled(running);
    // Index 2 is the third entry of the mode list, mode C. The percentage fields need the check
    // box ticked as well.
    m_pModeC->setEnabled(!running && m_pMode->currentIndex() == 2);
    const bool percentages = m_pMode->currentIndex() == 2 && m_pModeC->isChecked() && !running;
    for (QWidget* w : m_modeCControls)
        w->setEnabled(percentages);
    m_pUndoButton->setEnabled(m_session->CanUndo());
    m_pRedoButton->setEnabled(m_session->CanRedo());
}

// ---- the marker setting dialog in its three uses ----

void CHisDlg::OnMarkerSetting() {
    if (IsRunning() || !m_bFrameShown)
        return;
    CSetMarkerDlg dlg(m_doc, setmarkerid::kModeSamples, m_doc.SampleFrame(), this);
    if (dlg.DoModal() != fw::kIdOk)
        return;
    // The dialog works on the document, so the session has to take the samples over before the
    // test at the end can use them. Cancelling leaves session and picture unchanged.
    m_session->TakeSamples(m_doc);
    // The rotation may have changed there: the frame and its size anew.
    ReadFrame(m_nCurrentFrame);
    ComputeZoom();
    OnTest();
}

void CHisDlg::OnRangeSetting() {
    if (IsRunning() || !m_bFrameShown)
        return;
    // The dialog also receives the session's current ranges. The frame is not read again
    // afterwards, but a test shows at once what the new ranges find.
    CSetMarkerDlg dlg(m_doc, setmarkerid::kModeRanges, 0, this, &m_session->Ranges());
    if (dlg.DoModal() != fw::kIdOk)
        return;
    m_session->TakeRanges(m_doc);
    OnTest();
}

void CHisDlg::OnClosedOpenSetting() {
    if (IsRunning() || !m_bFrameShown)
        return;
    CSetMarkerDlg dlg(m_doc, setmarkerid::kModeClosedOpen, 0, this);
    if (dlg.DoModal() != fw::kIdOk)
        return;
    // The same steps as after the marker setting, but without a test run at the end.
    m_session->TakeSamples(m_doc);
    ReadFrame(m_nCurrentFrame);
    ComputeZoom();
}

// ---- closing ----

void CHisDlg::CommitToDocument(bool everything) {
    // Copies the fields first, so the document receives what the screen shows and not the values
    // of the last test or run.
    ApplySettings();
    m_session->Commit(m_doc, everything);
}

void CHisDlg::accept() {
    if (IsRunning())
        return;
    CommitToDocument(true);
    QDialog::accept();
}

void CHisDlg::reject() {
    if (IsRunning())
        return;
    m_session->RequestStop();
    // With unsaved changes the user chooses: yes commits and closes as accepted, so DoModal
    // returns kIdOk; no closes without a commit; any other answer keeps the window open. Without
    // changes it closes at once.
    if (m_session->IsChanged()) {
        switch (fw::Ask(Res(kStrSaveTracking), fw::kYesNoCancel | fw::kIconQuestion, this)) {
        case fw::kIdYes:
            // The document took the results: the caller treats it as confirmed.
            CommitToDocument(false);
            QDialog::accept();
            return;
        case fw::kIdNo:
            break;
        default:
            return;
        }
    }
    QDialog::reject();
}

void CHisDlg::done(int result) {
    if (IsRunning())
        return;
    // QDialog's accept and reject both end here, so the zoom mode is stored even after a cancel.
    // It goes to the profile for the next start and to m_settings for the running program.
    m_session->ClearHistory();
    CKvtAppState& app = m_doc.App();
    app.m_profile.WriteProfileInt(kvtkey::kSettings, kvtkey::kZoomMode, m_nDisplayMode);
    app.m_settings.m_nZoomMode = m_nDisplayMode;
    QDialog::done(result);
}

void CHisDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The picture may get its final size only when the window is shown, so the scale computed in
    // the constructor is not relied on.
    ComputeZoom();
}

void CHisDlg::closeEvent(QCloseEvent* event) {
    // The window's close button is Cancel; nothing closes while a run is active.
    event->ignore();
    // The event was ignored above, so this call alone decides whether the window closes, including
    // the question about unsaved changes.
    reject();
}
