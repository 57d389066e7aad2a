// Start-up branches on the host's command line.
#include "suite_fixture.h"

#include "framework/controls.h"
#include "framework/frame.h"
#include "kvt/app/analysis_document.h"
#include "kvt/app/child_frame.h"
#include "kvt/app/kvt_view.h"
#include "kvt/app/main_frame.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"
#include "common/qn3d_file.h"
#include "kvt/appcore/strings.h"
#include "kvt/horizontal/ui/new_horz_dlg.h"

#include <QAbstractButton>
#include <QMdiArea>

#include <filesystem>

namespace {

using StartUp = SuiteTest;

// Counts documents of every kind, so the comparison window counts here too, unlike with
// AnalysisDocuments().
int OpenDocuments(CKVTApp& app) {
    return static_cast<int>(app.Docs().Documents().size());
}

TEST_F(StartUp, WrongArgumentEndsWithoutAWindow) {
    AddPatient("19900412");
    // The lengths are 11, 0, 9 and 31, each just off the accepted 10, 20 and 30 characters or
    // empty.
    for (const char* arg : {"00000000011", "", "000000000", "0000000001000000000700000000010"}) {
        SCOPED_TRACE(arg);
        EXPECT_FALSE(Start(arg));
        // The application object outlives a refused start, so its window and documents can still
        // be examined.
        EXPECT_FALSE(m_app->MainFrame()->isVisible());
        EXPECT_EQ(OpenDocuments(*m_app), 0);
    }
    // No argument or two arguments end the same way.
    EXPECT_FALSE(MakeApp().InitInstance({}));
    EXPECT_FALSE(MakeApp().InitInstance({kPatient, kPatient}));
    EXPECT_FALSE(m_app->MainFrame()->isVisible());
}

TEST_F(StartUp, TwentyCharactersAskThePlaneAndOkStartsAFrontalAnalysis) {
    AddPatient("19900412");
    AddMovie();
    // The button's state is copied out in the handler, while the dialog is still up, and checked
    // after Start returns.
    bool firstChecked = false;
    OnModal<CNewOperationSelect>([&](CNewOperationSelect* dlg) {
        auto* frontal = fw::FindControl<QAbstractButton>(dlg, kvtid::kCtlFrontal);
        firstChecked = frontal && frontal->isChecked();
        dlg->accept();
    });
    // The argument is the ten-character patient key followed by the ten-character photo key.
    ASSERT_TRUE(Start(std::string(kPatient) + kPhoto));
    EXPECT_TRUE(firstChecked);
    EXPECT_TRUE(m_app->MainFrame()->isVisible());
    std::vector<CAnalysisDocument*> docs = m_app->AnalysisDocuments();
    ASSERT_EQ(docs.size(), 1u);
    // Direction 0 is what the preselected frontal button gives when OK is pressed with no choice
    // made.
    EXPECT_EQ(docs[0]->Doc().Direction(), 0);
    EXPECT_EQ(docs[0]->Doc().IsNewAnalysis(), 1);
}

TEST_F(StartUp, ClosingThePlaneDialogEndsTheProgram) {
    AddPatient("19900412");
    AddMovie();
    // Closing the window by its frame, with neither OK nor Cancel pressed, must count as giving
    // up.
    OnModal<CNewOperationSelect>([](CNewOperationSelect* dlg) { dlg->close(); });
    EXPECT_FALSE(Start(std::string(kPatient) + kPhoto));
    EXPECT_EQ(OpenDocuments(*m_app), 0);
}

TEST_F(StartUp, TenCharactersAskTheCombinedOperationWithThreeDDataFirst) {
    AddPatient("19900412");
    // OK on the default: 3-D data, after which the program ends.
    bool firstChecked = false;
    bool hiddenChoice = true;
    OnModal<CNewCombinationSelectDlg>([&](CNewCombinationSelectDlg* dlg) {
        auto* first = fw::FindControl<QAbstractButton>(dlg, kvtid::kCtl3DData);
        auto* combined = fw::FindControl<QAbstractButton>(dlg, kvtid::kCtlCombination);
        firstChecked = first && first->isChecked();
        // The combination button has to exist in the dialog and yet be invisible; a missing button
        // would give false.
        hiddenChoice = combined && !combined->isVisible();
        dlg->accept();
    });
    // 3-D data asks for the analyses first; cancelled, nothing is handed over.
    bool threeDChoice = false;
    // The second dialog appears within the same Start call, after the first is accepted, so both
    // handlers must be in place beforehand.
    OnModal<CNewHorzDlg>([&](CNewHorzDlg* dlg) {
        threeDChoice = dlg->windowTitle() == QStringLiteral("３次元構築のデータ選択");
        dlg->reject();
    });
    EXPECT_FALSE(Start(kPatient));
    EXPECT_TRUE(threeDChoice);
    EXPECT_TRUE(m_launched.empty());
    EXPECT_TRUE(firstChecked);
    EXPECT_TRUE(hiddenChoice);
    // The accepted default is stored as choice 0 even though the start itself ended without a
    // window.
    EXPECT_EQ(m_app->State().m_nCombineChoice, 0);

    // The comparison choice opens the (empty) comparison window.
    OnModal<CNewCombinationSelectDlg>([](CNewCombinationSelectDlg* dlg) {
        dlg->Choose(2);
        dlg->accept();
    });
    // Start builds a new application each time, so the single document counted below comes from
    // this run alone.
    EXPECT_TRUE(Start(kPatient));
    EXPECT_EQ(m_app->State().m_nCombineChoice, 2);
    EXPECT_EQ(OpenDocuments(*m_app), 1);

    // Cancelling the first question ends the program as well, with no second dialog expected.
    OnModal<CNewCombinationSelectDlg>([](CNewCombinationSelectDlg* dlg) { dlg->reject(); });
    EXPECT_FALSE(Start(kPatient));
}

TEST_F(StartUp, ThirtyCharactersOpenTheStoredAnalysis) {
    AddPatient("19900412");
    AddMovie();
    // A first run makes and saves an analysis.
    OnModal<CNewOperationSelect>([](CNewOperationSelect* dlg) {
        // A choice other than the default 0 is saved, so that finding direction 1 after reopening
        // proves it came from the stored analysis.
        dlg->Choose(1);
        dlg->accept();
    });
    ASSERT_TRUE(Start(std::string(kPatient) + kPhoto));
    ASSERT_EQ(m_app->AnalysisDocuments().size(), 1u);
    ASSERT_TRUE(m_app->AnalysisDocuments()[0]->DoFileSave());
    // The id is copied because the next Start destroys this application and its state.
    const std::string id = m_app->State().m_strAnalysisId;
    // Ten characters are needed here: patient, photo and analysis keys together make the
    // 30-character argument used below.
    ASSERT_EQ(id.size(), 10u);

    ASSERT_TRUE(Start(std::string(kPatient) + kPhoto + id));
    std::vector<CAnalysisDocument*> docs = m_app->AnalysisDocuments();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0]->Doc().Direction(), 1);
    EXPECT_EQ(docs[0]->Doc().IsNewAnalysis(), 0);
    EXPECT_EQ(docs[0]->PathName().toStdString(), m_dbDir + "Mova/" + kPatient + "/" + id + ".kvt");
    ASSERT_NE(docs[0]->MovieView(), nullptr);
    // A picture is present straight after opening, with no playback or stepping, and loading must
    // not mark the document as changed.
    EXPECT_FALSE(docs[0]->MovieView()->CurrentImage().isNull());
    EXPECT_FALSE(docs[0]->IsModified());
}

TEST_F(StartUp, ThreeDRecordStartsTheViewerAndEnds) {
    AddPatient("19900412");
    // The record has type 3 and an all-zero photo key, and the same zeros fill the photo's ten
    // places in the argument.
    AddAnalysisRecord("0000000003", "3", "0000000000");
    const std::string folder = m_dbDir + "Mova/" + kPatient + "/";
    std::filesystem::create_directories(folder);
    Qn3dFile data;
    data.date = "20240102";
    // Record and file are both present, so the start has no disagreement to report and m_asked
    // stays empty further down.
    ASSERT_TRUE(WriteQn3dFile(folder + "0000000003.qnd", data));
    // False is the expected result even though the viewer was launched: the program's work is done
    // once it has handed the file over.
    EXPECT_FALSE(Start(std::string(kPatient) + "0000000000" + "0000000003"));
    ASSERT_EQ(m_launched.size(), 1u);
    EXPECT_TRUE(m_launched[0].first.endsWith(QStringLiteral("/QN3DViewer")));
    EXPECT_EQ(m_launched[0].second, QStringList{QString::fromStdString(
                                        m_dbDir + "Mova/" + kPatient + "/0000000003.qnd")});
    EXPECT_EQ(OpenDocuments(*m_app), 0);
    EXPECT_TRUE(m_asked.empty());

    // A viewer that cannot be started is reported before the program ends.
    MakeApp().SetLauncher([](const QString&, const QStringList&) { return false; });
    EXPECT_FALSE(m_app->InitInstance(
        {QString::fromStdString(std::string(kPatient) + "0000000000" + "0000000003")}));
    // Nothing had been asked up to this point, so the one message belongs to the failed launch.
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_TRUE(m_asked[0].contains(QStringLiteral("QN3DViewer")));

    // Another type, or no record, leaves an empty main window.
    m_launched.clear();
    AddAnalysisRecord("0000000004", "1", "0000000000");
    // Record 4 exists but has type 1; number 9 in the next start has no record at all. Both starts
    // succeed without a document.
    EXPECT_TRUE(Start(std::string(kPatient) + "0000000000" + "0000000004"));
    EXPECT_TRUE(Start(std::string(kPatient) + "0000000000" + "0000000009"));
    EXPECT_TRUE(m_launched.empty());
    EXPECT_EQ(OpenDocuments(*m_app), 0);
}

// A record without its file and a file without its record (a save killed in between) are
// named when the program starts for the patient; the start goes on.
TEST_F(StartUp, RecordsThatDisagreeWithTheDataFolderAreReported) {
    AddPatient("19900412");
    AddMovie();
    // Number 5 gets a record of type 0 and no file, so the report is expected to name a .kvt path
    // for it. Number 6 below is the reverse, a .qnd file without a record.
    AddAnalysisRecord("0000000005", "0", kPhoto);
    const std::string folder = m_dbDir + "Mova/" + kPatient + "/";
    std::filesystem::create_directories(folder);
    Qn3dFile stray;
    ASSERT_TRUE(WriteQn3dFile(folder + "0000000006.qnd", stray));
    OnModal<CNewOperationSelect>([](CNewOperationSelect* dlg) { dlg->accept(); });
    ASSERT_TRUE(Start(std::string(kPatient) + kPhoto));
    // Both disagreements must arrive in a single message, not one message each.
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_TRUE(m_asked[0].contains(QString::fromStdString(folder + "0000000005.kvt")));
    EXPECT_TRUE(m_asked[0].contains(QString::fromStdString(folder + "0000000006.qnd")));
    EXPECT_EQ(m_app->AnalysisDocuments().size(), 1u);
}

} // namespace

