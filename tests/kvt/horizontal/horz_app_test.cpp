// The horizontal synthesis in the analysis program: the patient-only start's second
// choice, the selection dialog (frontal and sagittal lists, one check per list, horizontal
// files never listed), the new document saved, and a horizontal record opened by identifier.

#include "tests/kvt/app/suite_fixture.h"

#include "horz_fixture.h"

#include "framework/controls.h"
#include "framework/frame.h"
#include "kvt/horizontal/views/horz_view.h"
#include "kvt/app/horz_document.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"
#include "kvt/appcore/strings.h"
#include "kvt/horizontal/jhd_file.h"
#include "kvt/horizontal/ui/new_horz_dlg.h"
#include "outside/qn_widgets.h"
#include "outside/recordlink.h"

#include <QPushButton>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;

// Starts the analysis program for a patient with two frontal analyses and one sagittal one and
// drives its dialogs from handlers. The dialogs open inside Start, so a test registers its
// handlers first, lets them work the dialog and note what they see, and checks the notes after
// Start has returned. Messages shown to the user collect in m_asked, and the documents that result
// are fetched from the horizontal template.
class HorzApp : public SuiteTest {
protected:
    void SetUp() override {
        // Comes first because the folder below is built from the base fixture's database
        // directory.
        SuiteTest::SetUp();
        AddPatient("19900412");
        folder = m_dbDir + "Mova/" + kPatient + "/";
        fs::create_directories(folder);
        JawMotion front;
        front.cycles = 3;
        // Copied after the cycle count is set, so both views have 3 cycles and the synthesis can
        // pair them all.
        JawMotion side = front;
        side.sagittal = true;
        // Number 0000000003 has the earliest date, so a list sorted by date differs from one
        // sorted by number.
        WriteJawAnalysis(folder + "0000000001.kvt", front, 4, {1, 1, 1}, "20240105");
        WriteJawAnalysis(folder + "0000000002.kvt", side, 4, {1, 1, 1}, "20240105");
        WriteJawAnalysis(folder + "0000000003.kvt", front, 4, {1, 1, 1}, "20240101");
        // A file is offered through its database record, so each gets one; the second argument is
        // the type, "0" for frontal and "1" for sagittal.
        AddAnalysisRecord("0000000001", "0", kPhoto, "20240105", "front");
        AddAnalysisRecord("0000000002", "1", kPhoto, "20240105", "side");
        AddAnalysisRecord("0000000003", "0", kPhoto, "20240101", "front");
    }
    // Picks the combined operation "水平面データ作成".
    static void ChooseHorizontal() {
        // The handler serves one opening of the dialog, so this is called again before each Start
        // that shows it. Choice 1 is the horizontal synthesis, choice 0 the 3-D data.
        OnModal<CNewCombinationSelectDlg>([](CNewCombinationSelectDlg* dlg) {
            dlg->Choose(1);
            dlg->accept();
        });
    }
    // The check box is in column 0. Changing its state through the item lets the list react as it
    // does to a user's click.
    static void Check(CXListCtrlQN* list, int row, bool on) {
        list->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    std::vector<CHorzDocument*> HorzDocs() const {
        std::vector<CHorzDocument*> out;
        for (fw::Document* d : m_app->Template(kvtid::kTplHorizontal)->Documents())
            if (auto* h = qobject_cast<CHorzDocument*>(d))
                out.push_back(h);
        return out;
    }
    std::string folder;
};

TEST_F(HorzApp, ChoiceOneSynthesisesTheCheckedPairAndSavesIt) {
    // A horizontal file in the folder must not be listed.
    {
        // The file is real horizontal data with a record of its own, so it can be left out of the
        // lists only for its kind, not for being damaged or unknown.
        HorzData h;
        h.date = "20240106";
        WriteBytes(folder + "0000000009.kvt", JhdFileBytes(h));
        AddAnalysisRecord("0000000009", "2", "0000000000", "20240106");
    }
    ChooseHorizontal();
    // Each start value is the opposite of what is expected, so a handler that does not run makes
    // the test fail.
    struct Seen {
        int frontalRows = -1, sagittalRows = -1;
        bool okAtStart = true, okAfterBoth = false, okAfterUncheck = true;
        bool firstUnchecked = false;
        bool radiosHidden = false;
        QString caption;
    } seen;
    OnModal<CNewHorzDlg>([&](CNewHorzDlg* dlg) {
        seen.caption = dlg->windowTitle();
        seen.frontalRows = dlg->FrontalList()->rowCount();
        seen.sagittalRows = dlg->SagittalList()->rowCount();
        auto* radio = fw::FindControl<QWidget>(dlg, horzid::kMethodFirst);
        // isHidden tells whether the control itself was hidden, whatever the state of its parent.
        // A control that is not found counts as a failure.
        seen.radiosHidden = radio && radio->isHidden();
        dlg->EvaluateSelection();
        seen.okAtStart = dlg->OkButton()->isEnabled();
        // Frontal rows sorted by date: 0000000003 (2024/01/01), then 0000000001.
        Check(dlg->FrontalList(), 0, true);
        Check(dlg->SagittalList(), 0, true);
        dlg->EvaluateSelection();
        seen.okAfterBoth = dlg->OkButton()->isEnabled();
        // One check per list: checking row 1 must clear row 0. Unchecking row 1 afterwards
        // therefore leaves no frontal analysis chosen, and OK has to be disabled again.
        Check(dlg->FrontalList(), 1, true);
        seen.firstUnchecked = dlg->FrontalList()->item(0, 0)->checkState() == Qt::Unchecked;
        Check(dlg->FrontalList(), 1, false);
        dlg->EvaluateSelection();
        seen.okAfterUncheck = dlg->OkButton()->isEnabled();
        // The dialog must stay open here, since the lines below go on using it.
        dlg->accept(); // refused: no frontal item checked
        // Row 1 is 0000000001, which is the frontal file name expected in the document.
        Check(dlg->FrontalList(), 1, true);
        // With this variable set, a picture of the dialog is saved to the path it holds; the
        // checks do not depend on it.
        if (std::getenv("VELVIX_HORZ_SHOT"))
            dlg->grab().save(QString::fromLocal8Bit(std::getenv("VELVIX_HORZ_SHOT")));
        dlg->accept();
    });
    ASSERT_TRUE(Start(kPatient));
    EXPECT_EQ(seen.caption, QStringLiteral("新規水平面解析"));
    EXPECT_EQ(seen.frontalRows, 2);
    EXPECT_EQ(seen.sagittalRows, 1) << "the horizontal file is not listed";
    EXPECT_TRUE(seen.radiosHidden);
    EXPECT_FALSE(seen.okAtStart);
    EXPECT_TRUE(seen.okAfterBoth);
    EXPECT_TRUE(seen.firstUnchecked);
    EXPECT_FALSE(seen.okAfterUncheck);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(m_asked.empty()) << m_asked.front().toStdString();

    std::vector<CHorzDocument*> docs = HorzDocs();
    ASSERT_EQ(docs.size(), 1u);
    CHorzDoc& doc = docs[0]->Doc();
    EXPECT_EQ(doc.Data().frontalFileName, "0000000001.kvt");
    EXPECT_EQ(doc.Data().sagittalFileName, "0000000002.kvt");
    EXPECT_EQ(doc.Data().cycleCount, 3);
    // Both chosen sources are dated 20240105, and the document takes that date, not the day of the
    // test.
    EXPECT_EQ(doc.Data().date, "20240105");
    EXPECT_TRUE(doc.Data().isNewUnsaved);
    EXPECT_TRUE(docs[0]->IsModified());
    // The path handed over by the dialog must be used up, so that it cannot start another
    // synthesis.
    EXPECT_TRUE(m_app->m_strHorzFrontalPath.empty());
    // The path window is the horizontal path view's.
    ASSERT_NE(qobject_cast<CHorzFrame*>(docs[0]->PathFrame()), nullptr);
    fw::ChildFrame* velocity = docs[0]->ShowVelocityWindow();
    ASSERT_NE(velocity, nullptr);
    EXPECT_EQ(docs[0]->ShowVelocityWindow(), velocity) << "opened once";

    ASSERT_TRUE(docs[0]->DoFileSave());
    const std::string id = m_app->State().m_strAnalysisId;
    // The highest number in use is 0000000009, of the horizontal file added above, so the new
    // analysis gets 10.
    ASSERT_EQ(id, "0000000010");
    EXPECT_FALSE(doc.Data().isNewUnsaved);
    // The saved file must be exactly the document's data in file form; the same bytes are compared
    // again after reopening.
    const std::vector<uint8_t> saved = ReadBytes(folder + id + ".kvt");
    EXPECT_EQ(saved, JhdFileBytes(doc.Data()));
    EXPECT_TRUE(fs::exists(folder + id + ".kvc"));

    // Opened by identifier through the database record of type "2".
    ASSERT_TRUE(Start(std::string(kPatient) + "0000000000" + id));
    // Fetched again, because the pointers from before belong to the first start.
    docs = HorzDocs();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0]->PathName().toStdString(), folder + id + ".kvt");
    EXPECT_EQ(JhdFileBytes(docs[0]->Doc().Data()), saved);
    EXPECT_FALSE(docs[0]->IsModified());
    EXPECT_EQ(docs[0]->Doc().Data().cycleCount, 3);
}

TEST_F(HorzApp, CancelEndsTheProgramAndAnUnreadableSourceIsTold) {
    ChooseHorizontal();
    // Cancelling leaves nothing to show, so Start reports false.
    OnModal<CNewHorzDlg>([](CNewHorzDlg* dlg) { dlg->reject(); });
    EXPECT_FALSE(Start(kPatient));

    ChooseHorizontal();
    OnModal<CNewHorzDlg>([this](CNewHorzDlg* dlg) {
        // Row 1 is the frontal analysis 0000000001, which stays readable; the sagittal source
        // alone causes the failure.
        Check(dlg->FrontalList(), 1, true);
        Check(dlg->SagittalList(), 0, true);
        // The sagittal file goes before OK.
        fs::remove(folder + "0000000002.kvt");
        dlg->accept();
    });
    // Unlike a cancel, a failed synthesis lets the program go on: one message is shown and an
    // empty document with 0 cycles remains.
    ASSERT_TRUE(Start(kPatient));
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(m_asked[0].toStdString(), LoadResourceString(kStrSynthesisFailed));
    const std::vector<CHorzDocument*> docs = HorzDocs();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0]->Doc().Data().cycleCount, 0);
}

TEST_F(HorzApp, ThreeDChoiceShowsNumbersAndRefusesAnAnalysisThatDoesNotRead) {
    // Cut short: its database record still offers it.
    const std::string cutPath = folder + "0000000003.kvt";
    // Half a file keeps its beginning, so the damage shows only when the analysis is read.
    fs::resize_file(cutPath, fs::file_size(cutPath) / 2);
    OnModal<CNewCombinationSelectDlg>([](CNewCombinationSelectDlg* dlg) {
        dlg->Choose(0);
        dlg->accept();
    });
    // Start values are again the opposite of the expected ones.
    struct Seen {
        QString header;
        QStringList numbers;
        bool cutStaysChecked = true, okWithCut = true, okWithGood = false;
        size_t askedAfterGood = 0;
    } seen;
    OnModal<CNewHorzDlg>([&](CNewHorzDlg* dlg) {
        // From here on, m_asked counts only what the choices in this dialog cause.
        m_asked.clear(); // the start-up's report of the damaged file
        CXListCtrlQN* frontal = dlg->FrontalList();
        if (QTableWidgetItem* h = frontal->horizontalHeaderItem(4))
            seen.header = h->text();
        // The rows of the two frontal candidates, found through their candidate index.
        int cutRow = -1, goodRow = -1;
        // The rows are looked up by path, so the test does not depend on the order of the list.
        // Each row's check item carries, as user data, the index of its candidate.
        for (int r = 0; r < frontal->rowCount(); ++r) {
            seen.numbers << (frontal->item(r, 4) ? frontal->item(r, 4)->text() : QString());
            const int index = frontal->item(r, 0)->data(Qt::UserRole).toInt();
            const std::string path = dlg->Candidates().frontal[static_cast<size_t>(index)].path;
            (path == cutPath ? cutRow : goodRow) = r;
        }
        // Without both rows the checks below would use row -1. Rejecting ends the dialog, and the
        // expectations after Start then fail.
        if (cutRow < 0 || goodRow < 0) {
            dlg->reject();
            return;
        }
        // The sagittal side is settled first, so the state of OK depends on the frontal choice
        // alone.
        Check(dlg->SagittalList(), 0, true);
        // Checking the damaged analysis must show a message and take the check back at once, which
        // leaves OK disabled.
        Check(frontal, cutRow, true);
        seen.cutStaysChecked = frontal->item(cutRow, 0)->checkState() == Qt::Checked;
        dlg->EvaluateSelection();
        seen.okWithCut = dlg->OkButton()->isEnabled();
        Check(frontal, goodRow, true);
        dlg->EvaluateSelection();
        seen.okWithGood = dlg->OkButton()->isEnabled();
        // Still 1 if choosing the readable analysis added no message.
        seen.askedAfterGood = m_asked.size();
        dlg->reject();
    });
    EXPECT_FALSE(Start(kPatient));
    EXPECT_EQ(seen.header, QStringLiteral("解析番号"));
    // Sorted so that only the texts count, not the order of the rows. The damaged analysis is
    // marked as unreadable behind its number.
    seen.numbers.sort();
    EXPECT_EQ(seen.numbers, QStringList({QStringLiteral("0000000001"),
                                         QStringLiteral("0000000003（読めません）")}));
    EXPECT_FALSE(seen.cutStaysChecked);
    EXPECT_FALSE(seen.okWithCut);
    EXPECT_TRUE(seen.okWithGood);
    // Stops the test before m_asked[0] is read from an empty list.
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(seen.askedAfterGood, 1u);
    EXPECT_EQ(m_asked[0].toStdString(), FormatResourceString(kStrCannotChoose, {"0000000003"}));
}

} // namespace
