/*
 * Runs the path comparison window: the document owns the four slots, the dialog picks an analysis,
 * and the view draws, selects panels and handles the commands. Choosing data goes from the view to
 * the dialog and then to the document, which brings the comparison file up to date before reading
 * it into the slot. Screen, preview and print draw the same slots with the same view state, so
 * paper shows the two or four panels currently set. The selected panel is the target of the insert
 * and clear commands and must stay among the shown ones.
 */
#include "kvt/views/compare_view.h"

#include "framework/ask.h"
#include "framework/bars.h"
#include "framework/print_job.h"
#include "framework/std_ids.h"
#include "framework/wait_cursor.h"
#include "kvt/appcore/app_state.h"
#include "kvt/appcore/qt_strings.h"
#include "kvt/appcore/strings.h"
#include "kvt/views/cycle_view.h"
#include "kvt/views/view_print.h"
#include "outside/qn_widgets.h"
#include "outside/tool.h"

#include <QColor>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

using namespace compareid;

namespace {

// Plane, date, age, comment, analysis number.
constexpr int kColumns = 5;

} // namespace

// ---- document ----

CCompareCycleDoc::CCompareCycleDoc(CKvtAppState& app) : m_app(app) {}

// The value -1 stands for all slots.
CCompareCycleDoc::~CCompareCycleDoc() {
    ClearSlot(-1);
}

bool CCompareCycleDoc::OnNewDocument() {
    SetTitle(Res(kStrTitle));
    return true;
}

// The member hides the free function of the same name, so the leading :: is needed to reach the
// one that empties a single slot. Apart from -1, an index outside 0 to 3 does nothing.
void CCompareCycleDoc::ClearSlot(int slot) {
    if (slot == -1) {
        for (CompareSlot& s : m_slots)
            ::ClearSlot(s);
    } else if (slot >= 0 && slot < kCompareSlots) {
        ::ClearSlot(m_slots[static_cast<size_t>(slot)]);
    }
}

// Ignored leaves the slot as it was; every later outcome has already emptied it, so a failed load
// never leaves the previous path under a new choice. NoPath means that the file was read but gave
// no opening point.
CCompareCycleDoc::LoadOutcome CCompareCycleDoc::LoadSlot(const std::string& name, int slot) {
    const std::string folder = m_app.PatientDataFolder();
    if (folder.empty() || slot < 0 || slot >= kCompareSlots)
        return LoadOutcome::Ignored;
    // No separator is inserted, so the folder text must already end with one.
    const std::string path = folder + name + ".kvc";
    // This must come before the read below, since it can write the file that is read.
    const EnsureComparisonResult made = EnsureComparisonFile(m_app, {}, path, m_producers);
    // Comparison data older than its analysis describes another analysis: when it could not
    // be made anew it is not shown.
    const bool stale = made.plan.stale && !made.produced;

    CompareSlot& target = m_slots[static_cast<size_t>(slot)];
    ::ClearSlot(target);
    // The free ClearSlot keeps the y extent, and the early returns below never reach FillSlot,
    // which would reset it.
    target.m_dSlotMinY = 0;
    target.m_dSlotMaxY = 0;
    if (stale)
        return LoadOutcome::Unusable;
    ComparisonData data;
    try {
        data = ReadComparisonFile(path);
    } catch (const std::exception&) {
        // Missing, of another kind, or ending before its points: the panel stays empty.
        return LoadOutcome::Unusable;
    }
    FillSlot(target, data, name);
    return target.m_bSlotLoaded ? LoadOutcome::Loaded : LoadOutcome::NoPath;
}

// ---- choice dialog ----

CComSelDlg::CComSelDlg(std::string dataFolder, std::string birthDate, QWidget* parent)
    : QDialog(parent), m_strFolder(std::move(dataFolder)), m_strBirthDate(std::move(birthDate)) {
    setObjectName(QStringLiteral("dlg_%1").arg(kDialog));
    setWindowTitle(QStringLiteral("比較データの選択"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("＊　比較するデータをリストから選択し、[OK]ボタンを押してください。")));

    // Created without a parent; adding it to the dialog's layout further down makes the dialog its
    // owner.
    m_pList = new CXListCtrlQN;
    m_pList->setObjectName(QString::number(kList));
    m_pList->setShowGrid(true);
    m_pList->EnableBkRow(1);
    m_pList->setColumnCount(kColumns);
    m_pList->setHorizontalHeaderLabels(
        {Res(193), Res(194), Res(189), Res(195), Res(kStrAnalysisNumber)});
    // The number column holds ten digits and the mark of an unreadable file.
    const int widths[kColumns] = {60, 80, 60, 200, 180};
    for (int c = 0; c < kColumns; ++c) {
        m_pList->setColumnWidth(c, widths[c]);
        if (QTableWidgetItem* header = m_pList->horizontalHeaderItem(c))
            header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The selection stays visible when the list loses the focus.
    QPalette palette = m_pList->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    m_pList->setPalette(palette);
    m_pList->setMinimumSize(640, 240);
    layout->addWidget(m_pList);

    auto* buttons = new QDialogButtonBox;
    m_pOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_pOk->setObjectName(QStringLiteral("1"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CComSelDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CComSelDlg::reject);
    connect(m_pList, &QTableWidget::itemSelectionChanged, this, &CComSelDlg::UpdateOk);
    // A double click does not pass through the OK button, so its enabled state gives no protection
    // here; accept() checks the selection itself.
    connect(m_pList, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });

    // Must come last: Fill calls UpdateOk, which needs both the list and the OK button to exist.
    Fill();
}

// Builds the table and, beside it, m_arrNames and m_arrReadable, which share one index per
// analysis. The table shows formatted texts only; the plain name needed for loading comes from the
// arrays.
void CComSelDlg::Fill() {
    fw::WaitCursor wait;
    m_pList->clearContents();
    m_pList->setRowCount(0);
    m_arrNames.clear();
    m_arrReadable.clear();
    for (const ComparableAnalysis& a : ListComparableAnalyses(m_strFolder)) {
        m_arrNames.push_back(a.name);
        m_arrReadable.push_back(a.readable);
        const int row = m_pList->rowCount();
        m_pList->insertRow(row);
        // An age of 12 years and 3 months is shown as "12y3m".
        int years = 0, months = 0;
        CaclAge(m_strBirthDate, a.date, &years, &months);
        QString number = Q(a.name);
        // The mark goes into the displayed text only; m_arrNames keeps the bare name, from which
        // the file path is built.
        if (!a.readable)
            number += Res(kStrUnreadableMark);
        const QString texts[kColumns] = {Q(PlaneName(a.plane)), Q(MakeDate(a.date, 0)),
                                         QStringLiteral("%1y%2m").arg(years).arg(months),
                                         Q(a.comment), number};
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            if (!a.readable)
                item->setForeground(QColor(128, 128, 128));
            // The first column carries the index into the arrays, so a row still leads to its
            // analysis after the rows have changed places. The name was pushed just above, hence
            // size() - 1.
            if (c == 0)
                item->setData(Qt::UserRole, static_cast<int>(m_arrNames.size() - 1));
            m_pList->setItem(row, c, item);
        }
    }
    UpdateOk();
    m_pList->OrderItems(1, 0);
}

// Called after filling and on each change of selection, so OK is enabled only while a row is
// selected.
void CComSelDlg::UpdateOk() {
    m_pOk->setEnabled(m_pList->GetSelIndex() >= 0);
}

// Takes the array index from the first cell of the selected row, not from the row number, which
// says nothing about the array position once the table is ordered. Without a valid selection it
// returns and the dialog stays open. An unreadable analysis is accepted here too; the caller
// checks m_bSelReadable.
void CComSelDlg::accept() {
    const int row = m_pList->GetSelIndex();
    if (row < 0)
        return;
    const QTableWidgetItem* item = m_pList->item(row, 0);
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    if (index < 0 || index >= static_cast<int>(m_arrNames.size()))
        return;
    m_strSelName = m_arrNames[static_cast<size_t>(index)];
    m_bSelReadable = m_arrReadable[static_cast<size_t>(index)];
    QDialog::accept();
}

// ---- view ----

CCompareCycleView::CCompareCycleView(fw::Document* doc) : fw::View(doc) {
    setObjectName(QStringLiteral("view_%1").arg(kTemplate));
    // Drawn in one block from an off-screen image: no background erasing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(300, 240);
    OnCommand(kCmdPrint, [this] { Print(); });
    OnCommand(fw::kIdFilePrint, [this] { Print(); });
    OnCommand(fw::kIdFilePrintPreview, [this] { Preview(); });
    OnCommand(
        kCmdTwoPanels, [this] { SetScreens(2); },
        [this](fw::CommandUi& ui) { ui.checked = m_state.m_nScreens == 2; });
    OnCommand(
        kCmdFourPanels, [this] { SetScreens(4); },
        [this](fw::CommandUi& ui) { ui.checked = m_state.m_nScreens == 4; });
    OnCommand(kCmdInsertData, [this] {
        if (m_state.m_nSelPanel >= 0 && m_state.m_nSelPanel <= 3)
            ChooseData(m_state.m_nSelPanel);
    });
    // The command is enabled only while the selected slot holds a path, so the state follows both
    // the selection and loading.
    OnCommand(
        kCmdClear, [this] { ClearSelected(); },
        [this](fw::CommandUi& ui) {
            CCompareCycleDoc* compare = Doc();
            const int k = m_state.m_nSelPanel;
            ui.enabled = compare && k >= 0 && k < kCompareSlots &&
                         compare->Slots()[static_cast<size_t>(k)].m_bSlotLoaded;
        });
}

// Null when there is no document or it is of another class; callers test for that.
CCompareCycleDoc* CCompareCycleView::Doc() const {
    return qobject_cast<CCompareCycleDoc*>(GetDocument());
}

void CCompareCycleView::OnInitialUpdate() {
    if (fw::ChildFrame* frame = Frame())
        frame->SetFixedTitle(Res(kStrTitle));
    update();
}

// Collected anew for every drawing, so changed colours or patient data show at the next paint.
// Without a document the defaults are used.
CompareStyle CCompareCycleView::Style() const {
    CompareStyle style;
    if (CCompareCycleDoc* doc = Doc()) {
        const CKvtAppState& app = doc->App();
        style.colours = ViewColours::From(app.m_settings);
        style.birthDate = app.m_patient.m_strBirthDate;
        style.patientId = app.m_patient.m_strPatientId;
        style.patientName = app.m_patient.m_strName;
    }
    return style;
}

QImage CCompareCycleView::Render() const {
    // A QImage of zero size is null and cannot be painted on, so the image is at least 1 × 1.
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter dc(&image);
    static const CompareSlots kEmpty{};
    CCompareCycleDoc* doc = Doc();
    const CompareSlots& slotList = doc ? doc->Slots() : kEmpty;
    DrawCompareScreen(dc, RectI(0, 0, width(), height()), m_state, slotList, Style());
    // The same print unit as in the layout, computed here because DrawCompareScreen returns
    // nothing: a client area 1355 pixels wide and 800 high gives about 0.2.
    m_dPrintScale = std::max(width(), height()) / 6774.0;
    return image;
}

void CCompareCycleView::paintEvent(QPaintEvent*) {
    const QImage image = Render();
    QPainter dc(this);
    dc.drawImage(0, 0, image);
}

// Tests against the same rectangle and panel count that Render draws with, so hits match the
// picture. A click outside the panels returns -1 and keeps the current selection.
int CCompareCycleView::SelectAt(const QPoint& p) {
    const int k = CompareHitTest(RectI(0, 0, width(), height()), m_state.m_nScreens, p);
    if (k >= 0) {
        m_state.m_nSelPanel = static_cast<int16_t>(k);
        update();
    }
    return k;
}

void CCompareCycleView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        SelectAt(event->position().toPoint());
}

void CCompareCycleView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Selects first, so the panel being filled is also the one framed.
    const int k = SelectAt(event->position().toPoint());
    if (k >= 0)
        ChooseData(k);
}

// Values other than 4 mean two panels. Switching to two does not empty slots 2 and 3; their paths
// are still there on return to four. With panel 3 selected, the change to two selects panel 0,
// while panel 1 would stay selected.
void CCompareCycleView::SetScreens(int screens) {
    m_state.m_nScreens = static_cast<int16_t>(screens == 4 ? 4 : 2);
    // A hidden panel cannot stay selected: クリア and ﾃﾞｰﾀ挿入 would act on what is not shown.
    if (m_state.m_nSelPanel >= m_state.m_nScreens)
        m_state.m_nSelPanel = 0;
    update();
}

// Each early return, including the one for an unreadable analysis, comes before LoadSlot, so the
// panel keeps its present path until a readable analysis has been chosen.
void CCompareCycleView::ChooseData(int panel) {
    CCompareCycleDoc* doc = Doc();
    if (!doc || panel < 0 || panel >= kCompareSlots)
        return;
    const std::string folder = doc->App().PatientDataFolder();
    if (folder.empty())
        return;
    CComSelDlg dlg(folder, doc->App().m_patient.m_strBirthDate, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // A damaged analysis would leave the panel empty or show a path it may not hold.
    if (!dlg.m_bSelReadable) {
        fw::Ask(Q(FormatResourceString(kStrCannotCompare, {dlg.m_strSelName})),
                fw::kOk | fw::kIconWarning);
        return;
    }
    CCompareCycleDoc::LoadOutcome outcome;
    {
        // The inner block ends the wait cursor before the message below can open.
        fw::WaitCursor wait;
        outcome = doc->LoadSlot(dlg.m_strSelName, panel);
    }
    // Repaint whatever the outcome, since even a failed load has emptied the slot.
    update();
    if (outcome == CCompareCycleDoc::LoadOutcome::Unusable)
        fw::Ask(Q(FormatResourceString(kStrComparisonNotMade, {dlg.m_strSelName})),
                fw::kOk | fw::kIconWarning);
}

void CCompareCycleView::ClearSelected() {
    if (CCompareCycleDoc* doc = Doc()) {
        // Passing -1 would empty all four slots. SelectAt stores only real hits and SetScreens
        // falls back to 0, so the selection names a single panel.
        doc->ClearSlot(m_state.m_nSelPanel);
        update();
    }
}

// The common path of print and preview, so both give the same page. `printable` is in device
// pixels.
void CCompareCycleView::DrawPage(QPainter& dc, const QSize& printable) const {
    static const CompareSlots kEmpty{};
    CCompareCycleDoc* doc = Doc();
    DrawComparePage(dc, printable.width(), printable.height(), m_state,
                    doc ? doc->Slots() : kEmpty, Style());
    // The panels are laid out in the page height less 350 above and 200 below, hence 550. A page
    // of 6774 × 4700 gives max(6774, 4150) / 6774 = 1.
    m_dPrintScale = std::max(printable.width(), printable.height() - 550) / 6774.0;
}

void CCompareCycleView::Print() {
    PrintAnalysisPage(*this);
}

void CCompareCycleView::Preview() {
    ShowAnalysisPreview(this,
                        [this](QPainter& dc, const QSize& printable) { DrawPage(dc, printable); });
}

bool CCompareCycleView::OnPreparePrinting(fw::PrintInfo& info) {
    return fw::DoPreparePrinting(info);
}

void CCompareCycleView::OnPrint(QPainter& dc, fw::PrintInfo& info) {
    // Keeps Qt from filling the background behind text and the gaps of dashed lines.
    dc.setBackgroundMode(Qt::TransparentMode);
    // Only the size of the page rectangle is passed on; the drawing starts at the painter's own
    // origin.
    DrawPage(dc, info.pageRect.size());
}

// ---- frame ----

CCompareCycleFrame::CCompareCycleFrame(fw::MainFrame* main, fw::Document* doc)
    : fw::ChildFrame(main, doc) {
    setObjectName(QStringLiteral("frame_%1").arg(kTemplate));
}

// Null when no view is active or the active one is of another class.
CCompareCycleView* CCompareCycleFrame::CompareView() const {
    return qobject_cast<CCompareCycleView*>(ActiveView());
}

// Creation succeeds only if the toolbar could be made.
bool CCompareCycleFrame::OnCreate() {
    return CCycleFrameBase::AddWindowToolBar(this, kToolBar, kStrToolBar,
                                             {{kCmdPrint, {}},
                                              {0, {}},
                                              {kCmdTwoPanels, {}},
                                              {kCmdFourPanels, {}},
                                              {0, {}},
                                              {kCmdInsertData, {}},
                                              {kCmdClear, {}}}) != nullptr;
}
