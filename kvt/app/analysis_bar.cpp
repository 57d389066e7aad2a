/*
 * Shows the plane, shooting date and comment of an analysis and passes the user's edits to the
 * document. The Show methods carry values from document to widgets with signals blocked, so that
 * displaying a value is not taken for an edit. In the other direction, the change slots look up
 * the document through the frame each time and do nothing while there is none.
 */
#include "kvt/app/analysis_bar.h"

#include "framework/bars.h"
#include "framework/controls.h"
#include "kvt/app/analysis_document.h"
#include "kvt/app/child_frame.h"
#include "kvt/app/resource_ids.h"
#include "outside/qn_widgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>

namespace {
constexpr int kCommentLimit = 40;
} // namespace

CChildDlgBar::CChildDlgBar(CChildFrame* frame, QWidget* parent) : QWidget(parent), m_pFrame(frame) {
    setObjectName(QStringLiteral("dlg_%1").arg(kvtid::kDlgAnalysisBar));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);

    m_pPlane = fw::SetControlId(new QComboBox(this), kvtid::kCtlPlane);
    m_pPlane->addItems(
        {QStringLiteral("前頭面"), QStringLiteral("矢状面"), QStringLiteral("水平面")});
    row->addWidget(m_pPlane);

    row->addWidget(new QLabel(QStringLiteral("撮影日"), this));
    m_pDate = fw::SetControlId(new QDateEdit(QDate::currentDate(), this), kvtid::kCtlDate);
    m_pDate->setDisplayFormat(QStringLiteral("yyyy/M/d"));
    m_pDate->setCalendarPopup(true);
    row->addWidget(m_pDate);

    row->addWidget(new QLabel(QStringLiteral("コメント"), this));
    m_pComment = fw::SetControlId(new CEditEx(this), kvtid::kCtlComment);
    m_pComment->setMaxLength(kCommentLimit);
    m_pComment->SetIMEModes(0, 1);
    m_pComment->setMinimumWidth(240);
    row->addWidget(m_pComment, 1);

    // Connected last, so filling the combo box, which selects its first entry, reaches no slot.
    connect(m_pPlane, &QComboBox::currentIndexChanged, this, &CChildDlgBar::OnPlaneChanged);
    connect(m_pDate, &QDateEdit::dateChanged, this, &CChildDlgBar::OnDateChanged);
    connect(m_pComment, &QLineEdit::textEdited, this, &CChildDlgBar::OnCommentEdited);
}

// A direction outside the list clears the selection: with three planes, 3 or -2 becomes index -1.
void CChildDlgBar::ShowPlane(int direction) {
    QSignalBlocker block(m_pPlane);
    m_pPlane->setCurrentIndex(direction >= 0 && direction < m_pPlane->count() ? direction : -1);
}

// Expects yyyyMMdd, so "20240131" splits into 2024, 01 and 31. A text under 8 characters or an
// impossible date, such as month 13, leaves the shown date as it was.
void CChildDlgBar::ShowDate(const std::string& date) {
    if (date.size() <= 7)
        return;
    const QString text = QString::fromStdString(date);
    const QDate d(text.left(4).toInt(), text.mid(4, 2).toInt(), text.right(2).toInt());
    if (!d.isValid() || d == m_pDate->date())
        return;
    QSignalBlocker block(m_pDate);
    m_pDate->setDate(d);
}

void CChildDlgBar::ShowComment(const std::string& comment) {
    const QString text = QString::fromStdString(comment);
    // The text the user is typing is the document's already: keep the cursor where it is.
    if (m_pComment->text() == text)
        return;
    // The size used below counts UTF-8 bytes, which is never less than the UTF-16 units Qt limits:
    // 50 kana give a limit of 150, so nothing is cut.
    QSignalBlocker block(m_pComment);
    // The limit binds the user's typing only; a stored comment is shown whole.
    m_pComment->setMaxLength(std::max<int>(kCommentLimit, static_cast<int>(comment.size())));
    m_pComment->setText(text);
}

// Gives the same yyyyMMdd form that ShowDate reads.
std::string CChildDlgBar::DateText() const {
    return m_pDate->date().toString(QStringLiteral("yyyyMMdd")).toStdString();
}

std::string CChildDlgBar::CommentText() const {
    return m_pComment->text().toStdString();
}

// The user's edits go into the document at once; the document marks itself modified and
// its windows (the title, this bar) follow from its change notice.
void CChildDlgBar::OnPlaneChanged(int index) {
    CAnalysisDocument* doc = m_pFrame ? m_pFrame->Analysis() : nullptr;
    // Index -1 means no selection; cast to uint8_t it would become plane 255.
    if (!doc || index < 0)
        return;
    doc->Doc().SetPlane(static_cast<uint8_t>(index));
}

void CChildDlgBar::OnDateChanged() {
    CAnalysisDocument* doc = m_pFrame ? m_pFrame->Analysis() : nullptr;
    if (!doc)
        return;
    doc->Doc().SetShootingDate(DateText());
}

void CChildDlgBar::OnCommentEdited(const QString& text) {
    CAnalysisDocument* doc = m_pFrame ? m_pFrame->Analysis() : nullptr;
    if (!doc)
        return;
    doc->Doc().SetComment(text.toStdString());
}

void CChildDlgBar::keyPressEvent(QKeyEvent* event) {
    // The bar never closes.
    if (fw::IsDialogCloseKey(event->key()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}
