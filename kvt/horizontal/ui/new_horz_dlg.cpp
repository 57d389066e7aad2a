/*
 * Lets the user pick one frontal and one sagittal analysis. The constructor builds the widgets,
 * collects the candidates for the mode and fills both lists, testing whether each file can be
 * read. A tick runs through OnItemChanged, which enforces the rules for ticking and starts a short
 * timer; EvaluateSelection then derives the chosen paths and the state of the OK button from the
 * ticks. Candidate vectors, readable flags and the index stored in each row must stay in step, and
 * m_bFilling silences the handler while the code itself changes items.
 */
#include "kvt/horizontal/ui/new_horz_dlg.h"

#include "framework/ask.h"
#include "framework/controls.h"
#include "framework/wait_cursor.h"
#include "kvt/appcore/app_state.h"
#include "kvt/appcore/qt_strings.h"
#include "kvt/appcore/settings.h"
#include "kvt/appcore/strings.h"
#include "kvt/document/kvt_readers.h"
#include "outside/qn_widgets.h"
#include "outside/recordlink.h"

#include <QButtonGroup>
#include <QColor>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

CNewHorzDlg::CNewHorzDlg(int16_t mode, CKvtAppState& app, QWidget* parent)
    : QDialog(parent), m_nMode(mode), m_app(app) {
    setObjectName(QStringLiteral("dlg_%1").arg(horzid::kDialog));
    setWindowTitle(mode == 1 ? Res(horzid::kStr3DCaption) : QStringLiteral("新規水平面解析"));
    setModal(true);
    resize(680, 520);
    auto* layout = new QVBoxLayout(this);

    auto* methodLabel = fw::SetControlId(
        new QLabel(mode == 1 ? Res(horzid::kStr3DMethod)
                             : QStringLiteral("＊水平面の解析方法を選択してください"),
                   this),
        horzid::kMethodLabel);
    auto* first = fw::SetControlId(
        new QRadioButton(
            mode == 1 ? Res(horzid::kStr3DMean) : QStringLiteral("動画より解析を行います。"), this),
        horzid::kMethodFirst);
    auto* second = fw::SetControlId(
        new QRadioButton(mode == 1
                             ? Res(horzid::kStr3DValid)
                             : QStringLiteral("既存の前頭面と矢状面ﾃﾞｰﾀから合成ﾃﾞｰﾀを作成します。"),
                         this),
        horzid::kMethodSecond);
    // The button ids become the value of m_nMethod: 0 for the first method and 1 for the second.
    auto* group = new QButtonGroup(this);
    group->addButton(first, 0);
    group->addButton(second, 1);
    layout->addWidget(methodLabel);
    layout->addWidget(first);
    layout->addWidget(second);
    if (mode == 1) {
        // The last stored choice is preselected, with the second method as the default when
        // nothing is stored.
        m_nMethod = app.m_profile.GetProfileInt(kvtkey::kGlobal, kvtkey::kHowToCreate3D, 1);
        (m_nMethod == 0 ? first : second)->setChecked(true);
        // The idClicked signal reports clicks by the user and not setChecked, so the preselection
        // above does not pass through here.
        connect(group, &QButtonGroup::idClicked, this, [this](int id) { m_nMethod = id; });
    } else {
        // Only the synthesis from existing analyses is offered.
        m_nMethod = 1;
        for (QWidget* w : {static_cast<QWidget*>(methodLabel), static_cast<QWidget*>(first),
                           static_cast<QWidget*>(second)})
            w->hide();
    }

    // Builds one labelled list and adds it to the layout, so the order of the calls is the order
    // on screen. The handler is connected before any row exists, which is why Fill has to set
    // m_bFilling.
    auto makeList = [this, layout](const QString& label, int id) {
        layout->addWidget(new QLabel(label, this));
        auto* list = fw::SetControlId(new CXListCtrlQN(this), id);
        list->setShowGrid(true);
        list->EnableBkRow(1);
        list->setColumnCount(5);
        list->setHorizontalHeaderLabels({Res(horzid::kStrDate), Res(horzid::kStrAge),
                                         Res(horzid::kStrComment), Res(horzid::kStrCycles),
                                         Res(kStrAnalysisNumber)});
        // The number column holds ten digits and the mark of an unreadable file.
        const int widths[5] = {100, 60, 160, 75, 180};
        for (int c = 0; c < 5; ++c)
            list->setColumnWidth(c, widths[c]);
        layout->addWidget(list);
        // Capturing the list tells the shared handler which of the two sets of candidates the item
        // belongs to.
        connect(list, &QTableWidget::itemChanged, this,
                [this, list](QTableWidgetItem* item) { OnItemChanged(list, item); });
        return list;
    };
    m_pFrontal = makeList(QStringLiteral("前頭面データ"), horzid::kFrontalList);
    m_pSagittal = makeList(QStringLiteral("矢状面データ"), horzid::kSagittalList);
    layout->addWidget(fw::SetControlId(
        new QLabel(QStringLiteral("＊＊　同時撮影の場合のみ使用してください"), this),
        horzid::kNote));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("ｷｬﾝｾﾙ"));
    m_pOk = buttons->button(QDialogButtonBox::Ok);
    // Stays disabled until EvaluateSelection finds a choice in both lists.
    m_pOk->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNewHorzDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CNewHorzDlg::reject);
    layout->addWidget(buttons);

    // Single shot with a short delay: starting it again while it is pending restarts the wait, so
    // several changes in quick succession lead to one evaluation.
    m_timer.setSingleShot(true);
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &CNewHorzDlg::EvaluateSelection);

    {
        // The inner block limits the wait cursor to reading the candidates and testing their
        // files.
        fw::WaitCursor wait;
        const std::string folder = app.PatientDataFolder();
        if (mode == 1) {
            // The birth date held by the application is the fallback. The database value replaces
            // it only if both the table opens and the patient's record is found.
            std::string birth = app.m_patient.m_strBirthDate;
            CPatientDB patients(app.m_strDbDir);
            if (patients.Open(0) == kRlOk) {
                if (patients.GetPatientData(app.m_strPatientKey) == kRlOk)
                    birth = patients.Record().m_strBirthDate;
                patients.Close();
            }
            m_candidates =
                CandidatesFromDatabase(app.m_strDbDir, app.m_strPatientKey, folder, birth);
        } else if (!folder.empty()) {
            m_candidates = CandidatesFromFolder(folder, app.m_patient.m_strBirthDate);
        }
        // The candidates must be complete by now, because the rows store indexes into these
        // vectors.
        Fill(m_pFrontal, m_candidates.frontal, m_frontalReadable);
        Fill(m_pSagittal, m_candidates.sagittal, m_sagittalReadable);
    }
    m_timer.start();
}

void CNewHorzDlg::Fill(CXListCtrlQN* list, const std::vector<SynthesisCandidate>& items,
                       std::vector<bool>& readable) {
    // Changing an item that is already in the table, as the grey colouring below does, emits
    // itemChanged; the flag makes OnItemChanged ignore it.
    m_bFilling = true;
    readable.clear();
    list->setRowCount(static_cast<int>(items.size()));
    for (int r = 0; r < static_cast<int>(items.size()); ++r) {
        const SynthesisCandidate& c = items[static_cast<size_t>(r)];
        // Read in full, as the synthesis and the 3-D construction will read it.
        SourceAnalysis source;
        // Only the success of the read is kept; the record is dropped at the end of the pass. One
        // flag is added per candidate, so flags and candidates share their indexes.
        readable.push_back(ReadSourceAnalysis(c.path, false, source));
        // The number shown is the file name without folder and extension.
        QString number = Q(std::filesystem::path(c.path).stem().string());
        if (!readable.back())
            number += Res(kStrUnreadableMark);
        auto* date = new QTableWidgetItem(Q(c.dateText));
        // Only the date column gets a check box, and the later code looks for ticks in column 0
        // alone.
        date->setFlags(date->flags() | Qt::ItemIsUserCheckable);
        date->setCheckState(Qt::Unchecked);
        date->setData(Qt::UserRole, r); // index into the candidate array
        list->setItem(r, 0, date);
        list->setItem(r, 1, new QTableWidgetItem(Q(c.age)));
        list->setItem(r, 2, new QTableWidgetItem(Q(c.comment)));
        list->setItem(r, 3, new QTableWidgetItem(Q(c.cycles)));
        list->setItem(r, 4, new QTableWidgetItem(number));
        if (!readable.back())
            for (int col = 0; col < 5; ++col)
                list->item(r, col)->setForeground(QColor(128, 128, 128));
    }
    m_bFilling = false;
}

// Handles a tick set or removed by the user. An unreadable analysis is unticked again with a
// message; a readable one clears the other ticks of its list.
void CNewHorzDlg::OnItemChanged(CXListCtrlQN* list, QTableWidgetItem* item) {
    if (m_bFilling || item->column() != 0)
        return;
    const int index = item->data(Qt::UserRole).toInt();
    const std::vector<bool>& readable = ReadableOf(list);
    if (item->checkState() == Qt::Checked && index >= 0 &&
        index < static_cast<int>(readable.size()) && !readable[static_cast<size_t>(index)]) {
        // The tick is taken back before the message appears, and the flag keeps this change from
        // calling the handler again. A tick on another row of the list is left alone.
        m_bFilling = true;
        item->setCheckState(Qt::Unchecked);
        m_bFilling = false;
        const std::string name =
            std::filesystem::path(ItemsOf(list)[static_cast<size_t>(index)].path).stem().string();
        fw::Ask(Q(FormatResourceString(kStrCannotChoose, {name})), fw::kOk | fw::kIconWarning,
                this);
        m_timer.start();
        return;
    }
    // Makes the boxes act like radio buttons that can also be cleared: with row 0 ticked, ticking
    // row 2 unticks row 0. The flag stops each of these changes from re-entering the handler.
    if (item->checkState() == Qt::Checked) {
        m_bFilling = true;
        for (int r = 0; r < list->rowCount(); ++r) {
            QTableWidgetItem* other = list->item(r, 0);
            if (other && other != item && other->checkState() != Qt::Unchecked)
                other->setCheckState(Qt::Unchecked);
        }
        m_bFilling = false;
    }
    m_timer.start();
}

// Any list other than the frontal one is taken as the sagittal list, here and in ReadableOf.
const std::vector<SynthesisCandidate>& CNewHorzDlg::ItemsOf(const CXListCtrlQN* list) const {
    return list == m_pFrontal ? m_candidates.frontal : m_candidates.sagittal;
}

const std::vector<bool>& CNewHorzDlg::ReadableOf(const CXListCtrlQN* list) const {
    return list == m_pFrontal ? m_frontalReadable : m_sagittalReadable;
}

void CNewHorzDlg::EvaluateSelection() {
    // A pending timer is stopped, since this call already does its work.
    m_timer.stop();
    m_strFrontal.clear();
    m_strSagittal.clear();
    // Returns the path of the first ticked row whose index is in range and whose file was
    // readable, or an empty string if there is none.
    auto chosen = [this](CXListCtrlQN* list) {
        const std::vector<SynthesisCandidate>& items = ItemsOf(list);
        const std::vector<bool>& readable = ReadableOf(list);
        for (int r = 0; r < list->rowCount(); ++r) {
            QTableWidgetItem* item = list->item(r, 0);
            if (item && item->checkState() == Qt::Checked) {
                const int index = item->data(Qt::UserRole).toInt();
                if (index >= 0 && index < static_cast<int>(items.size()) &&
                    index < static_cast<int>(readable.size()) &&
                    readable[static_cast<size_t>(index)])
                    return items[static_cast<size_t>(index)].path;
            }
        }
        return std::string();
    };
    m_strFrontal = chosen(m_pFrontal);
    m_strSagittal = chosen(m_pSagittal);
    m_bBothChosen = !m_strFrontal.empty() && !m_strSagittal.empty();
    m_pOk->setEnabled(m_bBothChosen);
}

void CNewHorzDlg::accept() {
    // A click on OK can arrive before the timer has fired, for instance right after a tick was
    // removed. Evaluating again makes the decision rest on the current ticks, and the dialog stays
    // open if one choice is missing.
    EvaluateSelection();
    if (!m_bBothChosen)
        return;
    // The method is saved only on acceptance, under a separate key for each mode; mode 0 saves its
    // fixed value 1.
    m_app.m_profile.WriteProfileInt(kvtkey::kGlobal,
                                    m_nMode == 1 ? kvtkey::kHowToCreate3D : kvtkey::kHowToCreateTop,
                                    m_nMethod);
    QDialog::accept();
}
