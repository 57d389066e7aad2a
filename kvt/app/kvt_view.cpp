#include "kvt/app/kvt_view.h"

#include "framework/ask.h"
#include "framework/controls.h"
#include "kvt/app/analysis_document.h"
#include "kvt/app/app_strings.h"
#include "kvt/app/child_frame.h"
#include "kvt/app/kvt_app.h"
#include "outside/tool.h"
#include "outside/tools_draw.h"

#include <QLabel>
#include <QPainter>
#include <QScrollBar>

namespace {
constexpr int kBottomBand = 40;
constexpr int kCtlPicture = 1000;
constexpr int kCtlCounter = 1002;
constexpr int kCtlFrameScroll = 1053;
} // namespace

QImage ImageFromFrame(const FrameImage& frame) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.bits.size() < static_cast<size_t>(frame.stride) * static_cast<size_t>(frame.height))
        return {};
    // Rows are stored bottom-up; the copy made by mirrored() owns its pixels.
    const QImage view(frame.bits.data(), frame.width, frame.height, frame.stride,
                      QImage::Format_BGR888);
    return view.mirrored(false, true);
}

CKVTView::CKVTView(CAnalysisDocument* doc)
    : fw::View(doc),
      m_pScroll(fw::SetControlId(new QScrollBar(Qt::Horizontal, this), kCtlFrameScroll)),
      m_pCounter(fw::SetControlId(new QLabel(this), kCtlCounter)) {
    setObjectName(QStringLiteral("view_%1").arg(kCtlPicture));
    setMinimumSize(320, 240);
    m_pScroll->setRange(0, 0);
    connect(m_pScroll, &QScrollBar::valueChanged, this, &CKVTView::LoadFrame);
}

CAnalysisDocument* CKVTView::Analysis() const {
    return qobject_cast<CAnalysisDocument*>(GetDocument());
}

void CKVTView::OnInitialUpdate() {
    CAnalysisDocument* doc = Analysis();
    if (!doc)
        return;
    CKVTDoc& core = doc->Doc();
    if (!core.m_bNewAnalysis && !core.OpenMovie() && !core.MovieMessage().empty())
        fw::Ask(QString::fromStdString(core.MovieMessage()), fw::kOk | fw::kIconWarning);
    if (auto* frame = qobject_cast<CChildFrame*>(Frame()))
        frame->ShowDocumentValues(core);
    // A new analysis goes on to the tracking screen; a loaded one is analysed first.
    if (!core.m_bNewAnalysis && core.IsMovieOpen())
        core.Analyse();
    UpdateTitle();
    SyncScrollRange();
    LoadFrame(0);
}

void CKVTView::OnUpdate(fw::View* /*sender*/) {
    SyncScrollRange();
    update();
}

void CKVTView::SyncScrollRange() {
    CAnalysisDocument* doc = Analysis();
    IFrameSource* movie = doc ? doc->Doc().Movie() : nullptr;
    m_nLastFrame = movie && movie->IsOpen() ? movie->GetFrameCount() - 1 : -1;
    m_pScroll->setRange(0, std::max(0, m_nLastFrame));
    m_pScroll->setEnabled(m_nLastFrame > 0);
}

void CKVTView::LoadFrame(int index) {
    CAnalysisDocument* doc = Analysis();
    IFrameSource* movie = doc ? doc->Doc().Movie() : nullptr;
    m_image = QImage();
    if (movie && movie->IsOpen() && index >= 0 && index <= m_nLastFrame) {
        m_nCurrentFrame = index;
        if (std::optional<FrameImage> frame = movie->GetFrameImage(index))
            m_image = ImageFromFrame(*frame);
    }
    m_pCounter->setText(m_nLastFrame >= 0
                            ? QStringLiteral("%1/%2").arg(m_nCurrentFrame + 1).arg(m_nLastFrame + 1)
                            : QString());
    if (m_pScroll->value() != m_nCurrentFrame) {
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
    const QString plane = QString::fromStdString(PlaneName(core.m_nDirection));
    QString title;
    if (core.m_bNewAnalysis) {
        title = QStringLiteral("%1 : %2 ").arg(plane, ResStr(kStrNewAnalysis));
    } else {
        int years = 0;
        int months = 0;
        CaclAge(doc->App().State().m_patient.m_strBirthDate, core.m_strDate, &years, &months);
        title = QStringLiteral("%1 [%2y%3m]").arg(plane).arg(years).arg(months);
    }
    doc->SetTitle(title);
    if (fw::ChildFrame* frame = Frame())
        frame->UpdateFrameTitle(title);
}

void CKVTView::StopPlayback(int /*reason*/) {}

QRect CKVTView::PictureRect() const {
    return QRect(0, 0, width(), std::max(0, height() - kBottomBand));
}

void CKVTView::LayoutControls() {
    const QRect pic = PictureRect();
    const int barHeight = m_pScroll->sizeHint().height();
    m_pScroll->setGeometry(0, pic.bottom() + 1, width(), barHeight);
    m_pCounter->setGeometry(4, pic.bottom() + 1 + barHeight + 3, 160,
                            std::max(0, kBottomBand - barHeight - 3));
}

void CKVTView::resizeEvent(QResizeEvent* event) {
    fw::View::resizeEvent(event);
    LayoutControls();
}

void CKVTView::paintEvent(QPaintEvent* /*event*/) {
    QPainter dc(this);
    dc.fillRect(rect(), palette().button());
    const QRect pic = PictureRect();
    dc.fillRect(pic, Qt::black);
    CAnalysisDocument* doc = Analysis();
    if (m_image.isNull()) {
        const int plane = doc && doc->Doc().m_nDirection != 0 ? kStrSagittal : kStrFrontal;
        const QString text = ResStr(kStrLoadMovie).arg(ResStr(plane));
        CTools::Rect_Text(dc, pic, text, 25, 0xC8C8C8,
                          kTextCenter | kTextVCenter | kTextSingleLine);
        return;
    }
    const double scale = std::min(static_cast<double>(pic.height()) / m_image.height(),
                                  static_cast<double>(pic.width()) / m_image.width());
    const QSizeF size(m_image.width() * scale, m_image.height() * scale);
    const QRectF target(pic.left() + (pic.width() - size.width()) / 2,
                        pic.top() + (pic.height() - size.height()) / 2, size.width(),
                        size.height());
    dc.setClipRect(pic);
    dc.drawImage(target, m_image);
}
