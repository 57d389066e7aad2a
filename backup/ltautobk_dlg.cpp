/*
 * Runs one backup on a worker thread and shows its progress, with CBackupRelay carrying the run's
 * reports, warnings and questions to the window. The relay's signals are queued, so the slots run
 * on the window's own thread, and the status itself is fetched from the relay by RefreshStatus.
 * showEvent posts InitRun, which settles the damage flag and starts the thread; OnRunEnded joins
 * it and closes the window. m_bClosing is set before the worker is stopped, so InitRun, OnAsk and
 * OnWarn do nothing if their events arrive late. The thread must be joined before the members it
 * uses are destroyed.
 */
#include "backup/ltautobk_dlg.h"

#include "backup/backup_relay.h"
#include "backup/backup_settings.h"
#include "backup/backup_strings.h"
#include "backup/resource_ids.h"
#include "backup/stop_dlg.h"
#include "framework/ask.h"
#include "framework/controls.h"
#include "outside/tools_draw.h"

#include <QFrame>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <filesystem>

// OnAsk hands the run's style number to fw::Ask unconverted, so both sets of numbers must agree or
// a box would show the wrong buttons or icon.
static_assert(int(bk::kBoxOk) == int(fw::kOk) && int(bk::kBoxYesNo) == int(fw::kYesNo) &&
              int(bk::kIconError) == int(fw::kIconStop) &&
              int(bk::kIconQuestion) == int(fw::kIconQuestion) &&
              int(bk::kIconWarning) == int(fw::kIconWarning) &&
              int(bk::kDefaultSecond) == int(fw::kDefaultButton2));
// The answer travels back the same way, as a plain int given to m_relay->Answer.
static_assert(int(bk::kAnswerOk) == int(fw::kIdOk) && int(bk::kAnswerYes) == int(fw::kIdYes) &&
              int(bk::kAnswerNo) == int(fw::kIdNo));

namespace {

// One row per text, with ids running on from kStrRowCounting; a row number given to OnRowMarked
// must stay below this.
constexpr int kRows = 8;
// The status area repaints at most this often while files stream past.
constexpr int kRefreshMs = 20;

// Icon 128: a drive with an arrow into it.
QIcon AppIcon() {
    // The shapes are laid out on a 32-unit grid and scaled by s. At size 16, s is 0.5, so the
    // drive's body starts at (1.5, 9) and is 13 wide.
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = size / 32.0;
        p.setPen(QPen(QColor(60, 60, 60), 1.5 * s));
        p.setBrush(QColor(200, 200, 205));
        p.drawRoundedRect(QRectF(3 * s, 18 * s, 26 * s, 11 * s), 2 * s, 2 * s);
        p.setBrush(QColor(0, 200, 0));
        p.drawEllipse(QRectF(23 * s, 22 * s, 3 * s, 3 * s));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 120, 215));
        p.drawPolygon(
            QPolygonF({QPointF(12 * s, 2 * s), QPointF(20 * s, 2 * s), QPointF(20 * s, 9 * s),
                       QPointF(25 * s, 9 * s), QPointF(16 * s, 17 * s), QPointF(7 * s, 9 * s),
                       QPointF(12 * s, 9 * s)}));
        // p would otherwise stay active on the pixmap until the end of the loop body, while the
        // icon takes it.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

// m_suite is copied before suite is moved into the job, which holds because members are
// initialised in the order the class declares them. That order also creates the relay before the
// job that refers to it and destroys it after.
CLTAutoBKDlg::CLTAutoBKDlg(CProfile suite, BackupTime time, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_suite(suite),
      m_relay(std::make_unique<CBackupRelay>()),
      m_job(std::make_unique<CBackupJob>(std::move(suite), std::move(time), *m_relay)) {
    setObjectName(QStringLiteral("dlg_%1").arg(bkid::kDlgProgress));
    setWindowTitle(QStringLiteral("サブディスクへのコピー"));
    // Set before the first Dlu call, since Dlu measures the current font.
    setFont(QFont(QString::fromUtf8(kUiFontFamily), 9));
    setWindowIcon(AppIcon());
    m_font = font();
    setFixedSize(Dlu(0, 0, 247, 175).size());

    m_pList = fw::SetControlId(new QTableWidget(kRows, 2, this), bkid::kCtlList);
    m_pList->setGeometry(Dlu(8, 8, 230, 92));
    m_pList->horizontalHeader()->hide();
    m_pList->verticalHeader()->hide();
    m_pList->setShowGrid(true);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->setTextElideMode(Qt::ElideNone); // ">>" in its 20-pixel column
    m_pList->setColumnWidth(0, 20);
    m_pList->setColumnWidth(1, 350);
    m_pList->verticalHeader()->setDefaultSectionSize(QFontMetrics(m_font).height() + 4);
    // The selection stays visible when the list does not have the focus.
    QPalette listPalette = m_pList->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        listPalette.setColor(QPalette::Inactive, role, listPalette.color(QPalette::Active, role));
    m_pList->setPalette(listPalette);
    // Column 0 gets an empty item too, so that OnRowMarked can set its text without testing for
    // null.
    for (int row = 0; row < kRows; ++row) {
        const QString title = QString::fromStdString(BkString(kStrRowCounting + row));
        m_pList->setItem(row, 0, new QTableWidgetItem(QString()));
        auto* item = new QTableWidgetItem(title);
        item->setToolTip(title);
        m_pList->setItem(row, 1, item);
    }

    // Hidden placeholders that only give the status area its places.
    auto placeholder = [this](int id, QRect where) {
        auto* w = fw::SetControlId(new QWidget(this), id);
        w->setGeometry(where);
        w->hide();
        return w;
    };
    m_pStatus1 = placeholder(bkid::kCtlStatus1, Dlu(8, 105, 230, 11));
    m_pStatus2 = placeholder(bkid::kCtlStatus2, Dlu(8, 118, 230, 11));
    m_pProgress = placeholder(bkid::kCtlProgress, Dlu(8, 131, 230, 14));

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(Dlu(8, 149, 230, 2));
    auto* cancel =
        fw::SetControlId(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this), bkid::kCtlCancel);
    cancel->setGeometry(Dlu(98, 155, 50, 14));
    connect(cancel, &QPushButton::clicked, this, &CLTAutoBKDlg::reject);

    // Queued explicitly because the slots touch widgets, which belong to the window's thread,
    // whichever thread emits.
    connect(m_relay.get(), &CBackupRelay::askRequested, this, &CLTAutoBKDlg::OnAsk,
            Qt::QueuedConnection);
    m_pRefresh = new QTimer(this);
    m_pRefresh->setSingleShot(true);
    m_pRefresh->setInterval(kRefreshMs);
    connect(m_pRefresh, &QTimer::timeout, this, &CLTAutoBKDlg::RefreshStatus);
    connect(m_relay.get(), &CBackupRelay::statusReady, this, &CLTAutoBKDlg::OnStatusReady,
            Qt::QueuedConnection);
    connect(m_relay.get(), &CBackupRelay::rowMarked, this, &CLTAutoBKDlg::OnRowMarked,
            Qt::QueuedConnection);
    connect(m_relay.get(), &CBackupRelay::warned, this, &CLTAutoBKDlg::OnWarn,
            Qt::QueuedConnection);
    connect(m_relay.get(), &CBackupRelay::runEnded, this, &CLTAutoBKDlg::OnRunEnded,
            Qt::QueuedConnection);
}

// Covers a window destroyed without passing through done; destroying a std::thread that is still
// joinable would end the program.
CLTAutoBKDlg::~CLTAutoBKDlg() {
    m_bClosing = true;
    StopWorker();
}

QRect CLTAutoBKDlg::Dlu(int x, int y, int w, int h) const {
    // Dialog units: a quarter of the font's average character width, an eighth of its
    // height.
    const QFontMetrics fm(font());
    // Averages the 52 letters without rounding; only the final pixels are rounded. With an average
    // of 7 and a height of 16, 247 × 175 units give 432 × 350 pixels.
    const double baseX = fm.horizontalAdvance(QStringLiteral(
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                         52.0;
    const double baseY = fm.height();
    auto px = [baseX](int v) { return static_cast<int>(v * baseX / 4.0 + 0.5); };
    auto py = [baseY](int v) { return static_cast<int>(v * baseY / 8.0 + 0.5); };
    return QRect(px(x), py(y), px(w), py(h));
}

// The job's result is handed out only after the join, so it is never read while the worker may be
// writing it.
const BackupOutcome* CLTAutoBKDlg::Outcome() const {
    return m_bStarted && !m_thread.joinable() ? &m_job->Outcome() : nullptr;
}

bool CLTAutoBKDlg::Completed() const {
    const BackupOutcome* o = Outcome();
    return o && o->completed;
}

StatusAreaRects CLTAutoBKDlg::StatusRects() const {
    return {m_pStatus1->geometry(), m_pStatus2->geometry(), m_pProgress->geometry()};
}

void CLTAutoBKDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The zero timer lets the show finish before InitRun may open a dialog. Two shows can post two
    // calls, so InitRun tests m_bStarted again.
    if (!m_bStarted)
        QTimer::singleShot(0, this, &CLTAutoBKDlg::InitRun);
}

void CLTAutoBKDlg::InitRun() {
    if (m_bStarted || m_bClosing)
        return;
    const std::string flag = DamageFlagPath(m_suite);
    std::error_code ec;
    // With the error code overload a failed query does not throw and counts as no flag.
    if (!flag.empty() && std::filesystem::exists(flag, ec)) {
        CStop stop(this);
        // Whatever is not the reset result counts as stop, including Escape.
        if (stop.exec() != bkid::kStopResultReset) {
            // The stop request is still set: Cancel closes the window, nothing is copied.
            QMetaObject::invokeMethod(this, &CLTAutoBKDlg::reject, Qt::QueuedConnection);
            return;
        }
        std::filesystem::remove(flag, ec);
        // exec ran its own event loop, in which this window may have been closed.
        if (m_bClosing)
            return;
    }
    StartWorker();
}

void CLTAutoBKDlg::StartWorker() {
    // Set first, so that a later show cannot start a second run.
    m_bStarted = true;
    m_thread = std::thread([this] {
        m_job->Run();
        m_relay->Ended();
    });
}

// Abandon and Release must come before join, which blocks this thread: a worker waiting for an
// answer would get none, since OnAsk returns unanswered while closing. After the join a second
// call returns at once.
void CLTAutoBKDlg::StopWorker() {
    if (!m_thread.joinable())
        return;
    m_job->Abandon();
    m_relay->Release();
    m_thread.join();
}

void CLTAutoBKDlg::reject() {
    if (m_bClosing)
        return;
    if (!m_job->StopRequested()) {
        // Only a request: the window stays up for the run's question, and OnRunEnded closes it if
        // the run ends.
        m_job->RequestStop();
        return;
    }
    done(QDialog::Rejected);
}

// OnRunEnded comes here with the thread already joined, so StopWorker then has nothing to do.
void CLTAutoBKDlg::done(int result) {
    m_bClosing = true;
    StopWorker();
    QDialog::done(result);
}

void CLTAutoBKDlg::OnAsk(int id, const QString& text, int style) {
    Q_UNUSED(id);
    if (m_bClosing)
        return;
    RefreshStatus(); // the box shows over the file it is about
    // Events run while the box is up and may destroy the window, and the relay with it; the answer
    // is then dropped.
    const QPointer<CLTAutoBKDlg> self(this);
    const int answer = fw::Ask(text, style, this);
    if (self)
        m_relay->Answer(answer);
}

void CLTAutoBKDlg::OnStatusReady() {
    // The pending refresh will fetch this change too. Changes at 0, 5, 12 and 30 ms are shown at
    // 0, 25, 25 and 50 ms.
    if (m_pRefresh->isActive())
        return;
    // Shown at once after a quiet spell, else at the end of the interval: the window
    // repaints at most every kRefreshMs and always ends on the latest status.
    if (!m_sinceRefresh.isValid() || m_sinceRefresh.elapsed() >= kRefreshMs)
        RefreshStatus();
    else
        m_pRefresh->start();
}

void CLTAutoBKDlg::RefreshStatus() {
    // A direct call, as from OnAsk, does the work of a pending refresh, so the timer is cancelled
    // and the interval starts anew.
    m_pRefresh->stop();
    m_sinceRefresh.start();
    const BackupStatus s = m_relay->TakeStatus();
    auto text = [](const std::string& bytes) {
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    };
    m_status.line1 = text(s.line1);
    m_status.line2 = text(s.line2);
    m_status.total = s.total;
    m_status.copied = s.copied;
    m_status.bytesTotal = s.bytesTotal;
    m_status.bytesDone = s.bytesDone;
    const StatusAreaRects r = StatusRects();
    // Only schedules a repaint of the three areas; paintEvent draws later from m_status.
    update(r.line1.united(r.line2).united(r.bar));
}

void CLTAutoBKDlg::OnWarn(int id, const QString& text) {
    if (m_bClosing)
        return;
    // Beside the window, without waiting: the copy goes on.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("warning_%1").arg(id));
    // Frees the box once it is dismissed; if the window goes first, the box goes with it as its
    // child.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void CLTAutoBKDlg::OnRowMarked(int row) {
    // Negative until the first mark. Clearing before setting keeps the mark when the same row
    // comes twice.
    if (m_nMarkedRow >= 0)
        m_pList->item(m_nMarkedRow, 0)->setText(QString());
    m_pList->item(row, 0)->setText(QStringLiteral(">>"));
    m_pList->selectRow(row);
    m_nMarkedRow = row;
}

void CLTAutoBKDlg::OnRunEnded() {
    // Joined before Completed is asked, as Outcome is null while the thread is joinable. If
    // StopWorker has already joined, this event may still have been queued, hence both tests.
    if (m_thread.joinable())
        m_thread.join();
    RefreshStatus();
    if (!m_bClosing)
        done(Completed() ? QDialog::Accepted : QDialog::Rejected);
}

void CLTAutoBKDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    DrawStatusArea(p, StatusRects(), m_status, m_font, palette());
}
