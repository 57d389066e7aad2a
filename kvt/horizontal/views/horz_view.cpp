/*
 * Connects a horizontal-plane document to its two windows. Each view finds its CHorzDoc through
 * the IHorizontalViews interface and draws from that document's data whenever it paints; clicks
 * and edits call the document's setters instead of changing the views' own copies. The change bits
 * the document then announces arrive in OnDocumentChanged, which rebuilds or refills the value
 * list and repaints. A frame's OnCreate builds the bars and the list, and the view reaches them
 * through its frame, testing for null. OnInitialUpdate fills everything once and then starts
 * listening.
 */
#include "kvt/horizontal/views/horz_view.h"

#include "framework/bars.h"
#include "framework/controls.h"
#include "framework/std_ids.h"
#include "kvt/appcore/qt_strings.h"
#include "kvt/appcore/strings.h"
#include "kvt/horizontal/horz_values.h"
#include "kvt/views/cycle_view.h"
#include "outside/qn_widgets.h"
#include "outside/tool.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolBar>

using namespace horzviewid;

namespace {

// The cast goes sideways from the framework's document to an interface that the program's document
// class also implements. A null document, or one without that interface, gives null, and callers
// test for it.
CHorzDoc* HorzOf(fw::Document* doc) {
    auto* views = dynamic_cast<IHorizontalViews*>(doc);
    return views ? &views->Horz() : nullptr;
}

// Returns the first of the document's frames that has the type F, or null when no such window is
// open. The lookup runs afresh on each call, so nobody keeps a pointer to a frame that may have
// been closed.
template <class F> F* FrameOf(fw::Document* doc) {
    if (!doc)
        return nullptr;
    for (fw::ChildFrame* frame : doc->Frames())
        if (auto* f = qobject_cast<F*>(frame))
            return f;
    return nullptr;
}

// Other data in the document (a file read, a synthesis): everything anew.
bool DataReplaced(unsigned what) {
    // All bits of kChangeAll must be set. A plain test for a non-zero result would take a single
    // flag change for new data and rebuild the lists for every toggled cycle.
    return (what & kChangeAll) == kChangeAll;
}

} // namespace

// ---- value list ----

CHorzValueDlg::CHorzValueDlg(CycleValueMode mode, CHorzDoc* doc, QWidget* parent)
    : CCyrcleValueDlg(mode, parent), m_mode(mode), m_pDoc(doc) {
    // This runs after the initialiser list because UseDocument reads both m_mode and m_pDoc.
    UseDocument();
}

// Hands the base dialog new tables together with two callbacks, one that fills them and one that
// names the plane. The callbacks hold copies of the raw document pointer and the mode, so the
// document must outlive their use. With a null document the tables stay as made and the plane name
// is empty.
void CHorzValueDlg::UseDocument() {
    CHorzDoc* doc = m_pDoc;
    const CycleValueMode mode = m_mode;
    SetTablesSource(
        MakeHorzValueTables(mode),
        [doc, mode](CycleValueTables& tables) {
            if (!doc)
                return;
            if (mode == CycleValueMode::Path)
                RefreshHorzPathValues(doc->Data(), tables);
            else
                RefreshHorzVelocityValues(doc->Data(), tables);
        },
        [doc] { return doc ? PlaneName(doc->Data().planeType) : std::string(); });
}

// The order matters: UseDocument installs new tables, and Refresh then fills them from the current
// data. A refresh alone would keep the tables made for the previous data.
void CHorzValueDlg::Reset() {
    UseDocument(); // the lists lose their rows
    Refresh();
}

// ---- date bar ----

CHorzDateBarDlg::CHorzDateBarDlg(QWidget* parent) : QWidget(parent) {
    fw::SetControlId(this, kDateDialog);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(new QLabel(QStringLiteral("撮影日")));
    m_pDate = fw::SetControlId(new QDateEdit(QDate::currentDate()), kDatePicker);
    m_pDate->setDisplayFormat(QStringLiteral("yyyy/M/d"));
    m_pDate->setCalendarPopup(true);
    layout->addWidget(m_pDate);
    layout->addSpacing(12);
    layout->addWidget(new QLabel(QStringLiteral("コメント")));
    m_pComment = fw::SetControlId(new CEditEx, kComment);
    m_pComment->SetIMEModes(0, 1);
    m_pComment->setMaxLength(40);
    m_pComment->setMinimumWidth(240);
    layout->addWidget(m_pComment, 1);
    // dateChanged also fires when the program calls setDate, so its handler depends on m_bFilling.
    // textEdited fires only for the user's own editing, not for setText.
    connect(m_pDate, &QDateEdit::dateChanged, this, [this] { DateChanged(); });
    connect(m_pComment, &QLineEdit::textEdited, this, [this] { CommentChanged(); });
}

CHorzDoc* CHorzDateBarDlg::Doc() const {
    return HorzOf(m_pOwner);
}

void CHorzDateBarDlg::SetData(const std::string& date, const std::string& comment) {
    // Raised while the controls are filled, so that the date signal sent from within setDate is
    // not written back to the document as if the user had edited it.
    m_bFilling = true;
    // Year and month are read from the front and the day from the last two characters: "20240315"
    // gives 2024, 3 and 15. A shorter string, or an impossible date such as "20240231", leaves the
    // picker as it was, while the comment is still updated.
    if (date.size() > 7) {
        const int y = std::atoi(date.substr(0, 4).c_str());
        const int m = std::atoi(date.substr(4, 2).c_str());
        const int d = std::atoi(date.substr(date.size() - 2).c_str());
        const QDate picked(y, m, d);
        if (picked.isValid() && picked != m_pDate->date())
            m_pDate->setDate(picked);
    }
    const QString text = QString::fromStdString(comment);
    if (text != m_pComment->text())
        m_pComment->setText(text);
    m_bFilling = false;
}

// Stores the date as eight digits, the same form SetData parses. If the document's announcement
// leads back to SetData, the picker already shows that date and is not set again.
void CHorzDateBarDlg::DateChanged() {
    CHorzDoc* doc = Doc();
    if (m_bFilling || !doc)
        return;
    doc->SetShootingDate(m_pDate->date().toString(QStringLiteral("yyyyMMdd")).toStdString());
}

void CHorzDateBarDlg::CommentChanged() {
    CHorzDoc* doc = Doc();
    if (m_bFilling || !doc)
        return;
    doc->SetComment(m_pComment->text().toStdString());
}

// ---- shared view ----

CHorzViewBase::CHorzViewBase(fw::Document* doc) : CThumbViewBase(doc) {}

CHorzDoc* CHorzViewBase::Horz() const {
    return HorzOf(GetDocument());
}

// Read from the application's settings on every call, so the next repaint uses changed colours
// without the view being told which ones changed.
ViewColours CHorzViewBase::Colours() const {
    CHorzDoc* doc = Horz();
    return doc ? ViewColours::From(doc->App().m_settings) : ViewColours();
}

CyclePageHeader CHorzViewBase::PageHeader() const {
    CHorzDoc* doc = Horz();
    if (!doc)
        return {};
    return CyclePageHeader::Of(doc->App().m_patient, doc->Data().date, doc->Data().comment,
                               doc->Data().planeType);
}

// HitThumbnail does the selecting and reports the index. A negative index means no thumbnail was
// hit, and the result is then false, so the callers here do not repaint for it.
bool CHorzViewBase::ThumbnailClick(const QPoint& p) {
    CHorzDoc* doc = Horz();
    if (!doc)
        return false;
    bool inBand = false;
    const int i = HitThumbnail(p, doc->Data().cycleCount, &inBand);
    if (i < 0)
        return false;
    // A click in the label band flips the cycle's validity.
    const std::vector<uint16_t>& flags = doc->Data().cycleValid;
    // The new state is the opposite of the stored flag: 0 becomes valid, any other value invalid.
    // The size test covers a cycle count larger than the flag list, in which case the click only
    // selects.
    if (inBand && size_t(i) < flags.size())
        doc->SetCycleValid(i, flags[size_t(i)] == 0);
    return true;
}

// Does not repaint here; the view follows when the document announces the change, just as it does
// for a change made in the other window.
void CHorzViewBase::SetAllValid(bool valid) {
    if (CHorzDoc* doc = Horz())
        doc->SetAllCyclesValid(valid);
}

// m_bListening keeps a repeated OnInitialUpdate from registering a second callback, which would
// handle each change twice. It is set only once the interface is found, so a failed attempt can be
// repeated.
void CHorzViewBase::Listen() {
    auto* views = dynamic_cast<IHorizontalViews*>(GetDocument());
    if (m_bListening || !views)
        return;
    m_bListening = true;
    views->ListenToChanges(this, [this](unsigned what) { OnDocumentChanged(what); });
}

// With 5 cycles left, a selected index of 7 goes back to 0 while 4 stays. Without a document, or
// with a negative count, n is 0 and both indices end at 0.
void CHorzViewBase::KeepSelectionInRange() {
    const CHorzDoc* doc = Horz();
    const int n = doc ? std::max(doc->Data().cycleCount, 0) : 0;
    if (m_state.m_nSelCycle >= n)
        m_state.m_nSelCycle = 0;
    if (m_state.m_nFirstThumb >= n)
        m_state.m_nFirstThumb = 0;
}

// ---- path view ----

CHorzView::CHorzView(fw::Document* doc) : CHorzViewBase(doc) {
    setObjectName(QStringLiteral("view_%1").arg(kTemplate));
    setMouseTracking(true);
    OnCommand(kCmdAllValid, [this] { SetAllValid(true); });
    OnCommand(kCmdAllInvalid, [this] { SetAllValid(false); });
    BindCommonCommands(true);
}

CHorzView::~CHorzView() = default;

// Listening starts last, after the title and the list have been filled from the current data.
void CHorzView::OnInitialUpdate() {
    UpdateTitle();
    if (auto* frame = qobject_cast<CHorzFrame*>(Frame()); frame && frame->ValueList())
        frame->ValueList()->Refresh();
    update();
    Listen();
}

void CHorzView::OnDocumentChanged(unsigned what) {
    auto* frame = qobject_cast<CHorzFrame*>(Frame());
    CHorzValueDlg* values = frame ? frame->ValueList() : nullptr;
    // Reset already refills the list, so the flag branch is needed only when the data stayed the
    // same. The identity test below stands apart from both, because a title change can come with
    // either.
    if (DataReplaced(what)) {
        KeepSelectionInRange();
        if (values)
            values->Reset();
    } else if ((what & kChangeCycleFlags) && values) {
        values->Refresh();
    }
    if (what & kChangeIdentity)
        UpdateTitle();
    update();
}

void CHorzView::OnUpdate(fw::View*) {
    UpdateTitle();
    update();
}

// A saved document's title carries the age worked out from the birth date and the shooting date,
// so 8 years and 3 months appear as " [8y3m]"; editing the date can therefore change the title.
// The text goes to the document and to the frame. The date bar is filled only when the date has at
// least 8 characters, otherwise its comment stays unchanged too.
void CHorzView::UpdateTitle() {
    CHorzDoc* doc = Horz();
    auto* frame = qobject_cast<CHorzFrame*>(Frame());
    if (!doc)
        return;
    const HorzData& d = doc->Data();
    if (frame && frame->DateBar() && d.date.size() > 7)
        frame->DateBar()->SetData(d.date, d.comment);
    const std::string plane = PlaneName(d.planeType);
    QString title;
    if (d.isNewUnsaved) {
        title = QString::fromStdString(plane + " : " + LoadResourceString(222) + " ");
    } else {
        int years = 0, months = 0;
        CaclAge(doc->App().m_patient.m_strBirthDate, d.date, &years, &months);
        title = QString::fromStdString(plane) + QStringLiteral(" [%1y%2m]").arg(years).arg(months);
    }
    if (fw::Document* owner = GetDocument())
        owner->SetTitle(title);
    if (frame)
        frame->SetFixedTitle(title);
}

// The row is remembered even outside SD mode, so switching the mode on later shows the row last
// chosen. A repaint is needed only while the mode is on.
void CHorzView::SetSdRow(int row) {
    m_state.m_nSDRow = static_cast<int16_t>(row);
    if (m_state.m_bSDMode)
        update();
}

// Builds the panel from the same client size and scroll-bar width that DrawScreen passes on, so
// measured lengths agree with the picture at any window size. Without a document the scale is 0.
double CHorzView::DrawScale() const {
    CHorzDoc* doc = Horz();
    const RectI panel =
        HorzPathPanel(RectI(0, 0, width(), height()), style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    return doc ? HorzScreenScale(panel, doc->Data()) : 0;
}

void CHorzView::DrawScreen(QPainter& dc) const {
    DrawHorzScreen(dc, RectI(0, 0, width(), height()),
                   style()->pixelMetric(QStyle::PM_ScrollBarExtent), m_state, Horz()->Data(),
                   Colours());
}

void CHorzView::DrawPage(QPainter& dc, const QSize& printable) const {
    if (CHorzDoc* doc = Horz())
        DrawHorzPage(dc, printable.width(), printable.height(), m_state, doc->Data(), Colours(),
                     PageHeader());
}

void CHorzView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    // The measuring tool is asked first. When it takes the press, ThumbnailClick is not called, so
    // starting a measurement cannot select a cycle or flip its validity.
    if (!StartMeasure(p) && ThumbnailClick(p))
        update();
}

void CHorzView::mouseMoveEvent(QMouseEvent* event) {
    const double s = DrawScale();
    MoveMeasure(event, s > 0 ? s : 0);
}

void CHorzView::mouseReleaseEvent(QMouseEvent* event) {
    EndMeasure(event);
}

// ---- velocity view ----

CHorzTimeView::CHorzTimeView(fw::Document* doc) : CHorzViewBase(doc) {
    setObjectName(QStringLiteral("view_horz_%1").arg(kVelocityTemplate));
    OnCommand(kCmdAllValid, [this] { SetAllValid(true); });
    OnCommand(kCmdAllInvalid, [this] { SetAllValid(false); });
    BindCommonCommands(false);
}

CHorzTimeView::~CHorzTimeView() = default;

void CHorzTimeView::OnInitialUpdate() {
    if (fw::ChildFrame* frame = Frame())
        frame->SetFixedTitle(Res(kVelocityTemplate));
    if (CHorzDoc* doc = Horz()) {
        m_ranges = ComputeHorzVelocityRanges(doc->Data());
        const HorzData& d = doc->Data();
        // The list is filled at the start only when both the opening and the closing curves exist;
        // the axis ranges are computed either way.
        const bool curves = !d.openingVelocity.empty() && !d.closingVelocity.empty();
        if (auto* frame = qobject_cast<CHorzTimeFrame*>(Frame()); curves && frame && frame->ValueList())
            frame->ValueList()->Refresh();
    }
    update();
    Listen();
}

// The ranges are computed anew only for replaced data. Flipping a cycle's validity leaves the axes
// where they are, so the curves stay comparable before and after. An identity change needs just
// the repaint, as this title is fixed.
void CHorzTimeView::OnDocumentChanged(unsigned what) {
    auto* frame = qobject_cast<CHorzTimeFrame*>(Frame());
    CHorzValueDlg* values = frame ? frame->ValueList() : nullptr;
    if (DataReplaced(what)) {
        // The axes fit the curves of the new data.
        if (CHorzDoc* doc = Horz())
            m_ranges = ComputeHorzVelocityRanges(doc->Data());
        KeepSelectionInRange();
        if (values)
            values->Reset();
    } else if ((what & kChangeCycleFlags) && values) {
        values->Refresh();
    }
    update();
}

void CHorzTimeView::DrawScreen(QPainter& dc) const {
    DrawHorzTimeScreen(dc, RectI(0, 0, width(), height()),
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent), m_state, Horz()->Data(),
                       Colours(), m_ranges);
}

// Uses the stored ranges that the screen also uses, so the printed axes match those in the window.
void CHorzTimeView::DrawPage(QPainter& dc, const QSize& printable) const {
    if (CHorzDoc* doc = Horz())
        DrawHorzTimePage(dc, printable.width(), printable.height(), m_state, doc->Data(), Colours(),
                         m_ranges, PageHeader());
}

void CHorzTimeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (ThumbnailClick(event->position().toPoint()))
        update();
}

// ---- frames ----

CHorzFrame::CHorzFrame(fw::MainFrame* main, fw::Document* doc) : fw::ChildFrame(main, doc) {
    setObjectName(QStringLiteral("frame_%1").arg(kTemplate));
    SetFixedTitle(Res(kStrNewTitle));
}

CHorzView* CHorzFrame::PathView() const {
    return qobject_cast<CHorzView*>(ActiveView());
}

// A bar that cannot be added ends the creation with false. The date bar gets its document before
// it is shown, and the value list is made last.
bool CHorzFrame::OnCreate() {
    if (!Main())
        return false;
    m_pDateBar = new CHorzDateBarDlg;
    m_pDateBar->SetOwner(GetDocument());
    if (!fw::AddDialogBar(this, kDateBar, m_pDateBar, Qt::TopToolBarArea))
        return false;
    if (!CCycleFrameBase::AddWindowToolBar(this, kToolBar, kStrToolBar,
                                           {{kCmdSave, {}},
                                            {kCmdPrint, {}},
                                            {kCmdAllValid, {}},
                                            {kCmdAllInvalid, {}},
                                            {0, {}},
                                            {kCmdVelocity, {}},
                                            {kCmdSdMode, {}},
                                            {0, {}},
                                            {kCmdShowSelected, {}},
                                            {kCmdShowValid, {}},
                                            {kCmdShowMean, {}}}))
        return false;

    m_pValues = new CHorzValueDlg(CycleValueMode::Path, HorzOf(GetDocument()));
    if (!fw::AddDialogBar(this, valueid::kDialogBar, m_pValues, Qt::RightToolBarArea))
        return false;
    // The view is looked up when a row is selected, not when the callback is installed, so a
    // selection made while no path view is active is simply ignored.
    m_pValues->SetRowSelected([this](int row) {
        if (CHorzView* view = PathView())
            view->SetSdRow(row);
    });
    return true;
}

// Closing the path window takes the velocity window of the same document with it; if none is open,
// nothing happens.
void CHorzFrame::OnClosing() {
    if (auto* velocity = FrameOf<CHorzTimeFrame>(GetDocument()))
        velocity->DestroyFrame();
}

CHorzTimeFrame::CHorzTimeFrame(fw::MainFrame* main, fw::Document* doc) : fw::ChildFrame(main, doc) {
    setObjectName(QStringLiteral("frame_horz_%1").arg(kVelocityTemplate));
}

CHorzTimeView* CHorzTimeFrame::VelocityView() const {
    return qobject_cast<CHorzTimeView*>(ActiveView());
}

// Unlike the path frame, this one installs no row callback, since the SD row belongs to the path
// view alone.
bool CHorzTimeFrame::OnCreate() {
    if (!CCycleFrameBase::AddWindowToolBar(this, kVelocityToolBar, kStrVelocityToolBar,
                                           {{kCmdPrint, {}},
                                            {kCmdAllValid, {}},
                                            {kCmdAllInvalid, {}},
                                            {0, {}},
                                            {kCmdPathList, {}},
                                            {0, {}},
                                            {kCmdShowSelected, {}},
                                            {kCmdShowValid, {}},
                                            {kCmdShowMean, {}}}))
        return false;
    m_pValues = new CHorzValueDlg(CycleValueMode::Velocity, HorzOf(GetDocument()));
    return fw::AddDialogBar(this, valueid::kDialogBar, m_pValues, Qt::RightToolBarArea) != nullptr;
}
