// The path comparison window: opened by the patient-only start, its slots filled through
// the choice dialog (comparison files produced where missing), panels and selection, and
// its printed page (the window's job and kvtbatch).
#include "demo_analysis.h"
#include "suite_fixture.h"

#include "common/archive.h"
#include "framework/print_job.h"
#include "kvt/app/main_frame.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"
#include "kvt/appcore/strings.h"
#include "kvt/document/register_analysis.h"
#include "kvt/document/save_analysis.h"
#include "kvt/horizontal/jhd_file.h"
#include "kvt/views/compare_view.h"
#include "outside/qn_widgets.h"
#include "outside/qntools.h"
#include "outside/tool.h"

#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace compareid;

// Takes synthetic analyses from disk through the comparison window to paper. A test first adds a
// patient and a movie, saves analyses into the patient's folder, and then opens the window, which
// sets the document and frame pointers that later steps use. Dialogs are modal, so the handler
// that answers one is registered before the action that opens it. Results are read from the
// document's slots, the command states, the rendered picture and the text that pdftotext extracts
// from a printed PDF.
std::string PdfText(const fs::path& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-layout"), QString::fromStdString(pdf.string()), QStringLiteral("-")});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().toStdString();
}

// Replaces an existing file. The temporary stream closes at the end of the statement, so the bytes
// are on disk for whoever reads the file next.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Counts exact matches only, so pixels blended by smoothing are left out. QRect's bottom and right
// are the last row and column inside the area, hence the <= in both loops. The area must lie
// within the image.
int CountColour(const QImage& image, const QRect& area, QRgb colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) == colour ? 1 : 0;
    return n;
}

// Fixture that saves analyses without the window and then opens the window on them.
// SaveDemoAnalysis works on an application state of its own, so the analyses reach the window only
// through the files and records on disk.
class CompareWindow : public SuiteTest {
protected:
    // Saves an analysis of a demo scene for the suite's patient (tracked from the truth,
    // 10 pixels per millimetre) with its comparison file and record; returns its identifier.
    std::string SaveDemoAnalysis(uint8_t plane, const std::string& date, uint32_t seed) {
        CKvtAppState app{CProfile(CQNTools::GetProfilePath())};
        // The order matters: settings are read before the folders are derived, and both keys are
        // in place before the lookup, which takes no arguments and works from the state.
        app.ReadSettings();
        app.DeriveDataFolders();
        app.m_strPatientKey = kPatient;
        app.m_strPhotoId = kPhoto;
        app.LookUpPatientAndPhoto();
        const DemoScene scene(DemoSettings{
            .width = 160, .height = 120, .fps = 30, .cycles = 3, .seconds = 3.0, .seed = seed});
        CKVTDoc doc(app, nullptr);
        doc.SetPlane(plane);
        doc.SetShootingDate(date);
        // Ten pixels per millimetre; the loading test expects the same 10 back as the slot's
        // scale.
        doc.SetCalibration(10);
        doc.TakeTrackingResult(TruthTracking(doc, scene));
        doc.SetAnalysed();
        EXPECT_GT(doc.CycleCount(), 0);
        SaveAnalysisInputs inputs;
        inputs.patientBar = app.m_patient;
        const SaveAnalysisResult saved = SaveAnalysis(doc, inputs);
        EXPECT_EQ(saved.status, SaveStatus::Saved) << saved.message;
        // The file name without folder and extension is the identifier: a path ending in
        // 0000000001.kvt gives 0000000001. Tests append .kvt or .kvc to it to reach the files of
        // one analysis.
        return fs::path(saved.path).stem().string();
    }
    fs::path Folder() const { return fs::path(m_dbDir) / "Mova" / kPatient; }

    // The patient-only start with the comparison chosen; the window at 1000 × 600.
    CCompareCycleView* OpenWindow() {
        // Registered before Start, because the selection dialog appears during start-up.
        OnModal<CNewCombinationSelectDlg>([](CNewCombinationSelectDlg* dlg) {
            dlg->Choose(2);
            dlg->accept();
        });
        EXPECT_TRUE(Start(kPatient));
        fw::DocTemplate* tmpl = m_app->Template(kvtid::kTplCompare);
        // Exactly one comparison document must have been opened. Every failed step returns null,
        // which the tests check before they use the view.
        if (!tmpl || tmpl->Documents().size() != 1)
            return nullptr;
        m_doc = qobject_cast<CCompareCycleDoc*>(tmpl->Documents().front());
        if (!m_doc || m_doc->Frames().empty())
            return nullptr;
        m_frame = qobject_cast<CCompareCycleFrame*>(m_doc->Frames().front());
        if (!m_frame)
            return nullptr;
        ShowFrameAt(m_frame, QSize(1000, 700));
        return m_frame->CompareView();
    }
    // Chooses list row `row` for `panel` through the choice dialog.
    void Choose(CCompareCycleView* view, int panel, int row) {
        // The row is captured by value, since the handler runs later, while ChooseData has the
        // dialog open.
        OnModal<CComSelDlg>([row](CComSelDlg* dlg) {
            dlg->List()->selectRow(row);
            dlg->accept();
        });
        view->ChooseData(panel);
    }
    fw::CommandRegistry& Commands() { return m_app->MainFrame()->Commands(); }

    // Both are null until OpenWindow succeeds. The fixture only borrows them and never deletes
    // them.
    CCompareCycleDoc* m_doc = nullptr;
    CCompareCycleFrame* m_frame = nullptr;
};

// Loads three analyses into three panels, then tries two whose comparison data cannot be used.
TEST_F(CompareWindow, PatientStartLoadsThreeAnalysesMakingAMissingComparisonFile) {
    AddPatient("19900412");
    AddMovie();
    const std::vector<std::string> ids = {SaveDemoAnalysis(0, "20240105", 5),
                                          SaveDemoAnalysis(1, "20240210", 6),
                                          SaveDemoAnalysis(0, "20240320", 7)};
    const fs::path missing = Folder() / (ids[1] + ".kvc");
    // Removing returns false for a file that does not exist, so this also proves that saving had
    // written the comparison file.
    ASSERT_TRUE(fs::remove(missing));

    CCompareCycleView* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(m_frame->windowTitle().contains(QStringLiteral("経路比較画面")));
    EXPECT_EQ(view->State().m_nScreens, 2);
    EXPECT_EQ(view->State().m_nSelPanel, 0);
    // Nothing is loaded yet, so there is nothing to clear in the selected panel.
    EXPECT_FALSE(Commands().State(kCmdClear).enabled);
    EXPECT_TRUE(Commands().State(kCmdTwoPanels).checked);

    Commands().Trigger(kCmdFourPanels);
    EXPECT_EQ(view->State().m_nScreens, 4);
    // The list is sorted by date: row k is analysis k.
    for (int k = 0; k < 3; ++k)
        Choose(view, k, k);
    // Choosing row 1 had to produce the removed file again, and without any message to the user.
    EXPECT_TRUE(fs::exists(missing));
    EXPECT_TRUE(m_asked.empty());
    for (int k = 0; k < 3; ++k) {
        const CompareSlot& slot = m_doc->Slots()[static_cast<size_t>(k)];
        EXPECT_EQ(slot.m_bSlotLoaded, 1) << k;
        EXPECT_EQ(slot.m_strSlotName, ids[static_cast<size_t>(k)]);
        EXPECT_NEAR(slot.m_dSlotScale, 10, 1e-9);
    }
    // Analysis 1 was saved with plane 1 and analysis 2 with the date 20240320, so each slot
    // carries the data of its own row.
    EXPECT_EQ(m_doc->Slots()[1].m_nSlotPlane, 1);
    EXPECT_EQ(m_doc->Slots()[2].m_strSlotDate, "20240320");

    // An analysis whose comparison data cannot be made leaves the slot empty and says which.
    fs::remove(Folder() / (ids[2] + ".kvc"));
    // With the comparison file gone and only 40 bytes of the analysis left, there is no source to
    // make the data from.
    fs::resize_file(Folder() / (ids[2] + ".kvt"), 40);
    Choose(view, 3, 2);
    EXPECT_EQ(m_doc->Slots()[3].m_bSlotLoaded, 0);
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_TRUE(m_asked[0].contains(QString::fromStdString(ids[2])));

    // Comparison data older than its analysis describes another analysis: when it cannot be
    // made anew it is not shown either.
    const fs::path kvt0 = Folder() / (ids[0] + ".kvt");
    fs::resize_file(kvt0, 40);
    // Cutting the file short gave it a new time. Setting the comparison file a full hour earlier
    // makes the order certain, however coarse the file system's times are.
    fs::last_write_time(Folder() / (ids[0] + ".kvc"),
                        fs::last_write_time(kvt0) - std::chrono::hours(1));
    Choose(view, 3, 0);
    EXPECT_EQ(m_doc->Slots()[3].m_bSlotLoaded, 0);
    // The messages were not cleared, so the second refusal adds to the first and stands at index
    // 1.
    ASSERT_EQ(m_asked.size(), 2u);
    EXPECT_TRUE(m_asked[1].contains(QString::fromStdString(ids[0])));
}

// Follows the selection through four panels, two panels and four again, with slot 3 filled while
// it is visible and checked while it is hidden.
TEST_F(CompareWindow, HidingPanelsMovesTheSelectionSoInsertAndClearActOnAShownPanel) {
    AddPatient("19900412");
    AddMovie();
    SaveDemoAnalysis(0, "20240105", 5);
    SaveDemoAnalysis(1, "20240210", 6);
    CCompareCycleView* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    Commands().Trigger(kCmdFourPanels);
    Settle();

    const QSize viewSize = view->size();
    // The test computes the layout from the view's own size to find where panel 3 lies, instead of
    // relying on fixed coordinates.
    const RectI client(0, 0, viewSize.width(), viewSize.height());
    const ComparePanelRects panel3 = CompareLayoutFor(client, 4, false).panels[3];
    // A press in panel 3 selects it; the double click chooses data for it.
    const QPoint inPanel3((panel3.frame.left + panel3.frame.right) / 2,
                          (panel3.frame.top + panel3.frame.bottom) / 2);
    // Sent straight to the view, so the position is in view coordinates and the handler has
    // finished when sendEvent returns.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(inPanel3), QPointF(inPanel3),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    EXPECT_EQ(view->State().m_nSelPanel, 3);
    OnModal<CComSelDlg>([](CComSelDlg* dlg) {
        dlg->List()->selectRow(0);
        dlg->accept();
    });
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(inPanel3), QPointF(inPanel3),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &twice);
    EXPECT_EQ(m_doc->Slots()[3].m_bSlotLoaded, 1);
    // Clear follows the selected panel: slot 3 is selected and now loaded.
    EXPECT_TRUE(Commands().State(kCmdClear).enabled);

    // Two panels hide panel 3: the selection moves to panel 1, framed in yellow, so
    // クリア and ﾃﾞｰﾀ挿入 act on what is shown and hidden slot 3 keeps its data.
    const QRgb yellow = qRgb(255, 255, 0);
    Commands().Trigger(kCmdTwoPanels);
    Settle();
    EXPECT_EQ(view->State().m_nSelPanel, 0);
    const QImage two = view->Render();
    const ComparePanelRects first =
        CompareLayoutFor(RectI(0, 0, two.width(), two.height()), 2, false).panels[0];
    // One pixel inside the left edge at half height falls on the frame line, clear of the corners.
    EXPECT_EQ(two.pixel(first.frame.left + 1, (first.frame.top + first.frame.bottom) / 2), yellow);
    EXPECT_FALSE(Commands().State(kCmdClear).enabled); // slot 0 is empty
    // A disabled command refuses to run and returns false, so the hidden slot 3 cannot be emptied
    // this way.
    EXPECT_FALSE(Commands().Trigger(kCmdClear));
    EXPECT_EQ(m_doc->Slots()[3].m_bSlotLoaded, 1);
    // Row 1 is the later analysis with plane 1, while slot 3 holds row 0 with plane 0. The planes
    // checked below therefore tell which slot received the data.
    OnModal<CComSelDlg>([](CComSelDlg* dlg) {
        dlg->List()->selectRow(1);
        dlg->accept();
    });
    Commands().Trigger(kCmdInsertData);
    EXPECT_EQ(m_doc->Slots()[0].m_bSlotLoaded, 1);
    EXPECT_EQ(m_doc->Slots()[0].m_nSlotPlane, 1);
    EXPECT_EQ(m_doc->Slots()[3].m_nSlotPlane, 0);
    Commands().Trigger(kCmdClear);
    EXPECT_EQ(m_doc->Slots()[0].m_bSlotLoaded, 0);
    EXPECT_EQ(m_doc->Slots()[3].m_bSlotLoaded, 1);

    // Four panels again: slot 3 still shows its path. The window keeps its size through the
    // panel switches and the dialogs; the panel is read from the picture's own layout.
    Commands().Trigger(kCmdFourPanels);
    Settle();
    EXPECT_EQ(view->size(), viewSize);
    // Showing panel 3 again does not give it back the selection, so its frame must not be yellow
    // either.
    EXPECT_EQ(view->State().m_nSelPanel, 0);
    const QImage four = view->Render();
    const ComparePanelRects shown =
        CompareLayoutFor(RectI(0, 0, four.width(), four.height()), 4, false).panels[3];
    EXPECT_NE(four.pixel(shown.frame.left + 1, (shown.frame.top + shown.frame.bottom) / 2),
              yellow);
    const RectI& in = shown.inner;
    // Pure red inside the panel comes from the drawn path. More than 50 such pixels rule out a few
    // stray ones.
    EXPECT_GT(CountColour(four, QRect(in.left, in.top, in.width(), in.height()), qRgb(255, 0, 0)),
              50);
}

// Covers the three ways to leave the dialog without loading: OK with no row, Cancel on an empty
// slot and Cancel on a loaded one.
TEST_F(CompareWindow, ChoiceDialogCancelAndOkWithoutARow) {
    AddPatient("19900412");
    AddMovie();
    const std::string id = SaveDemoAnalysis(1, "20240210", 6);
    // An old analysis version has no comment.
    {
        // Written by hand in the order in which the old version stores its fields. Its date,
        // 20200105, sorts before the saved analysis of 20240210, which makes it row 0.
        ArchiveWriter w;
        w.writeString("KVT 0.0.0.4");
        w.writeString("0000000007.avi");
        w.writeI32(0);
        w.writeString("20200105");
        w.writeI32(0);
        w.writeU8(0);
        const std::vector<uint8_t> bytes = w.takeBytes();
        std::ofstream(Folder() / "0000000099.kvt", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    CCompareCycleView* view = OpenWindow();
    ASSERT_NE(view, nullptr);

    QString planeOld, commentOld, ageOld;
    // Both start at the opposite of what is expected, so the checks fail if the dialog never
    // opened and the handler never ran.
    bool okEnabledAtStart = true, stayedOpen = false;
    OnModal<CComSelDlg>([&](CComSelDlg* dlg) {
        CXListCtrlQN* list = dlg->List();
        ASSERT_EQ(list->rowCount(), 2);
        // Row 0 is the older one (sorted by date).
        planeOld = list->item(0, 0)->text();
        ageOld = list->item(0, 2)->text();
        commentOld = list->item(0, 3)->text();
        okEnabledAtStart = dlg->OkButton()->isEnabled();
        dlg->accept(); // no row: stays open
        stayedOpen = dlg->isVisible();
        dlg->reject();
    });
    view->ChooseData(0);
    EXPECT_EQ(planeOld, QStringLiteral("前頭面"));
    // Born on 1990-04-12 and filmed on 2020-01-05: the 29th birthday has passed, and since then
    // eight full months, up to 2019-12-12.
    EXPECT_EQ(ageOld, QStringLiteral("29y8m"));
    EXPECT_TRUE(commentOld.isEmpty());
    EXPECT_FALSE(okEnabledAtStart);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(m_doc->Slots()[0].m_bSlotLoaded, 0);

    // A loaded slot stays as it is when the dialog is cancelled.
    Choose(view, 0, 1);
    ASSERT_EQ(m_doc->Slots()[0].m_strSlotName, id);
    // Another row is selected before the cancel, so a dialog that passed on its selection
    // regardless would change the slot's name.
    OnModal<CComSelDlg>([](CComSelDlg* dlg) {
        dlg->List()->selectRow(0);
        dlg->reject();
    });
    view->ChooseData(0);
    EXPECT_EQ(m_doc->Slots()[0].m_strSlotName, id);
}

// Puts two saved analyses and four hand-written files side by side: two are whole and four are
// damaged in different ways.
TEST_F(CompareWindow, ChoiceListShowsEachNumberAndMarksWhatDoesNotReadWhichIsRefused) {
    AddPatient("19900412");
    AddMovie();
    const std::string good = SaveDemoAnalysis(0, "20240105", 5);
    // Same plane and date as the good one, so only the number and the mark can tell the two rows
    // apart.
    const std::string cut = SaveDemoAnalysis(0, "20240105", 6);
    // Cut short behind its header, the time stamp kept: its comparison data still looks
    // current, so only reading the analysis itself shows the damage.
    const fs::path cutPath = Folder() / (cut + ".kvt");
    const auto stamp = fs::last_write_time(cutPath);
    fs::resize_file(cutPath, fs::file_size(cutPath) / 2);
    fs::last_write_time(cutPath, stamp);

    // Horizontal data: whole, ending early, and with a frame rate no movie has.
    HorzData horizontal;
    horizontal.date = "20240301";
    horizontal.cycleCount = 1;
    // One entry for the single cycle, matching cycleCount; the point and path lists below likewise
    // hold one cycle each.
    horizontal.cycleValid = {1};
    horizontal.sagittalFrameRate = 30;
    horizontal.frontalScale = horizontal.sagittalScale = 10;
    horizontal.rawPoints = {{PointI(10, 20), PointI(11, 24)}};
    horizontal.openingPaths = horizontal.closingPaths = {{{0, 0}, {1, 4}}, {{0, 0}, {1, 4}}};
    horizontal.openingVelocity = horizontal.closingVelocity = {{{0, 0}, {9, 4}}, {{0, 0}, {9, 4}}};
    const std::vector<uint8_t> jhd = JhdFileBytes(horizontal);
    WriteFile(Folder() / "0000000050.kvt", jhd);
    // The same bytes without the last eight, so the file starts correctly and ends too early.
    WriteFile(Folder() / "0000000051.kvt", std::vector<uint8_t>(jhd.begin(), jhd.end() - 8));
    // Only the rate changes against file 0000000050, so a mark on 0000000052 can come from nothing
    // else.
    horizontal.sagittalFrameRate = 1e9;
    WriteFile(Folder() / "0000000052.kvt", JhdFileBytes(horizontal));
    // An analysis ending inside its comment: listed, without a plane.
    {
        ArchiveWriter w;
        w.writeString("KVT 0.0.0.8");
        w.writeString("20240401");
        std::vector<uint8_t> bytes = w.takeBytes();
        // Announces a comment of 20 characters, of which only one follows.
        bytes.push_back(20);
        bytes.push_back('a');
        WriteFile(Folder() / "0000000053.kvt", bytes);
    }

    CCompareCycleView* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    // Fills slot 0 first, so that the refusal at the end has something it could wrongly overwrite.
    ASSERT_EQ(m_doc->LoadSlot(good, 0), CCompareCycleDoc::LoadOutcome::Loaded);
    m_asked.clear(); // the start-up's report of files without a record

    QString header;
    std::map<std::string, QStringList> rows; // first column text → the row's texts
    OnModal<CComSelDlg>([&](CComSelDlg* dlg) {
        CXListCtrlQN* list = dlg->List();
        if (QTableWidgetItem* h = list->horizontalHeaderItem(4))
            header = h->text();
        int cutRow = -1;
        for (int r = 0; r < list->rowCount(); ++r) {
            QStringList texts;
            for (int c = 0; c < list->columnCount(); ++c)
                texts << (list->item(r, c) ? list->item(r, c)->text() : QString());
            // Column 4 holds the number, followed by the mark where there is one. The first ten
            // characters give the plain number as key: "0000000051（読めません）" becomes "0000000051".
            rows[texts.value(4).left(10).toStdString()] = texts;
            // The list is sorted, so a row's position says nothing about m_arrNames. The index
            // stored with the row's first item leads back to the name.
            const int index = list->item(r, 0)->data(Qt::UserRole).toInt();
            if (dlg->m_arrNames.at(static_cast<size_t>(index)) == cut)
                cutRow = r;
        }
        // Saves a picture of the dialog when the variable names a file; the checks do not depend
        // on it.
        if (const char* shot = std::getenv("VELVIX_COMPARE_SHOT"))
            dlg->grab().save(QString::fromLocal8Bit(shot));
        // Without the row there is nothing to accept. Closing the dialog lets ChooseData return,
        // and the checks below report what is missing.
        if (cutRow < 0) {
            dlg->reject();
            return;
        }
        dlg->List()->selectRow(cutRow);
        dlg->accept();
    });
    view->ChooseData(0);

    EXPECT_EQ(header, QStringLiteral("解析番号"));
    const QString mark = QStringLiteral("（読めません）");
    const struct {
        std::string number;
        bool marked;
        QString plane;
    } expected[] = {
        {good, false, QStringLiteral("前頭面")},        {cut, true, QStringLiteral("前頭面")},
        {"0000000050", false, QStringLiteral("水平面")}, {"0000000051", true, QStringLiteral("水平面")},
        {"0000000052", true, QStringLiteral("水平面")},  {"0000000053", true, QString()},
    };
    // Six rows: damaged files are listed too, not silently dropped.
    EXPECT_EQ(rows.size(), std::size(expected));
    for (const auto& e : expected) {
        const auto found = rows.find(e.number);
        if (found == rows.end()) {
            // Goes on with the next number, so one missing row does not hide the state of the
            // others.
            ADD_FAILURE() << e.number << " is not listed by its number";
            continue;
        }
        const QStringList& texts = found->second;
        EXPECT_EQ(texts.value(4), QString::fromStdString(e.number) + (e.marked ? mark : QString()))
            << e.number;
        EXPECT_EQ(texts.value(0), e.plane) << e.number;
    }
    // The good and the damaged analysis of one date differ only by the mark.
    EXPECT_EQ(rows[good].mid(0, 4), rows[cut].mid(0, 4));

    // OK on the damaged one says why and leaves the panel as it was.
    ASSERT_EQ(m_asked.size(), 1u);
    // Compares the whole message, so the number of the damaged analysis must be filled into the
    // text.
    EXPECT_EQ(m_asked[0].toStdString(), FormatResourceString(kStrCannotCompare, {cut}));
    EXPECT_EQ(m_doc->Slots()[0].m_strSlotName, good);
    EXPECT_EQ(m_doc->Slots()[0].m_bSlotLoaded, 1);
}

// Saves one analysis as the window does and registers another the way batch work does, then
// compares both in the choice list.
TEST_F(CompareWindow, AnAnalysisRegisteredFromBatchWorkIsListedLikeTheProgramsOwn) {
    AddPatient("19900412");
    AddMovie(); // photo kPhoto, shot on 2024-01-02
    const std::string own = SaveDemoAnalysis(0, "20240105", 5);
    // Made without the window and registered, as `kvtbatch track --patient` does.
    std::string registered;
    {
        CKvtAppState app{CProfile(CQNTools::GetProfilePath())};
        app.ReadSettings();
        app.DeriveDataFolders();
        const DemoScene scene(DemoSettings{
            .width = 160, .height = 120, .fps = 30, .cycles = 3, .seconds = 3.0, .seed = 8});
        CKVTDoc doc(app, nullptr);
        // Unlike SaveDemoAnalysis, no shooting date, patient or photo is set on this document or
        // its state. Patient and photo go to RegisterAnalysis, and the list must show the photo's
        // date.
        doc.SetPlane(1);
        doc.SetCalibration(10);
        doc.TakeTrackingResult(TruthTracking(doc, scene));
        const RegisterResult r =
            RegisterAnalysis(doc, {kPatient, kPhoto, "", std::string("batch")});
        ASSERT_TRUE(r.ok()) << r.error;
        registered = r.analysisId;
    }
    EXPECT_NE(registered, own);

    CCompareCycleView* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    std::map<std::string, QStringList> rows; // analysis number → the row's texts
    OnModal<CComSelDlg>([&](CComSelDlg* dlg) {
        CXListCtrlQN* list = dlg->List();
        for (int r = 0; r < list->rowCount(); ++r) {
            QStringList texts;
            for (int c = 0; c < list->columnCount(); ++c)
                texts << (list->item(r, c) ? list->item(r, c)->text() : QString());
            // The full text of column 4 is the key here. A row marked as unreadable would get a
            // longer key, and the counts below would be 0.
            rows[texts.value(4).toStdString()] = texts;
        }
        dlg->reject();
    });
    view->ChooseData(0);
    ASSERT_EQ(rows.count(own), 1u);
    // Checked before the subscript below, which would add an empty row for a missing key.
    ASSERT_EQ(rows.count(registered), 1u);
    const QStringList& texts = rows[registered];
    EXPECT_EQ(texts.value(0), QStringLiteral("矢状面"));
    EXPECT_EQ(texts.value(1), QString::fromStdString(MakeDate("20240102", 0))); // the photo's
    EXPECT_EQ(texts.value(3), QStringLiteral("batch"));
}

// Prints the same two analyses from the window and from kvtbatch and expects the same text on both
// pages.
TEST_F(CompareWindow, PrintedPageOfTwoAnalysesFromTheWindowAndKvtbatch) {
    AddPatient("19900412");
    AddMovie();
    const std::string a = SaveDemoAnalysis(0, "20240105", 5);
    const std::string b = SaveDemoAnalysis(1, "20240210", 6);
    CCompareCycleView* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    Choose(view, 0, 0);
    Choose(view, 1, 1);
    // Taken from the loaded slots, so the expected values follow the data: the amplitude is looked
    // for on the page, the range in kvtbatch's output.
    const std::string amplitude = CompareAmplitudeText(m_doc->Slots()[0]);
    const std::string range = CompareRangeText(m_doc->Slots()[1]);

    // The window's print job, to PDF.
    const fs::path windowPdf = fs::path(m_root) / "window.pdf";
    fw::SetPrintDialogRunner([&](fw::PrintInfo& info) {
        info.printer->setOutputFormat(QPrinter::PdfFormat);
        info.printer->setOutputFileName(QString::fromStdString(windowPdf.string()));
        return true;
    });
    Commands().Trigger(kCmdPrint);
    // The runner refers to local variables of this test and must not stay installed after it. The
    // PDF is read right away, so the job has to be finished when Trigger returns.
    fw::SetPrintDialogRunner({});
    const std::string text = PdfText(windowPdf);
    for (const std::string& expected :
         {std::string("顎運動経路比較"), std::string("患者ＩＤ"), std::string("患者氏名"),
          std::string("前頭面 撮影日 : 2024/01/05"), std::string("矢状面 撮影日 : 2024/02/10"),
          amplitude})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    // kvtbatch from one comparison file and one analysis file (made in memory).
    const fs::path pdf = fs::path(m_root) / "batch.pdf";
    const fs::path png = fs::path(m_root) / "batch.png";
    // Sorted, because a directory is read in no fixed order and the two listings are compared as a
    // whole.
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Folder()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    // Removed before the first listing, so kvtbatch must derive this data from the .kvt file, and
    // a .kvc file written on the way would show up as a difference.
    fs::remove(Folder() / (b + ".kvc"));
    const std::vector<std::string> before = listing();
    QProcess batch;
    batch.start(QStringLiteral(KVTBATCH_EXE),
                {QStringLiteral("print"), QString::fromStdString((Folder() / (a + ".kvc")).string()),
                 QString::fromStdString((Folder() / (b + ".kvt")).string()),
                 QStringLiteral("--view"), QStringLiteral("compare"), QStringLiteral("--pdf"),
                 QString::fromStdString(pdf.string()), QStringLiteral("--png"),
                 QString::fromStdString(png.string()), QStringLiteral("--dpi"),
                 QStringLiteral("100")});
    // Waits up to two minutes; the exit code is looked at only after the process has ended.
    ASSERT_TRUE(batch.waitForFinished(120000));
    ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
    EXPECT_EQ(listing(), before); // nothing written beside the analyses
    EXPECT_EQ(PdfText(pdf), text);
    const std::string json = batch.readAllStandardOutput().toStdString();
    EXPECT_NE(json.find(range), std::string::npos) << json;

    // The rasterised page: each panel holds its path in the mean colours (red open, blue
    // close by default), black frames, nothing drawn below the panels' bottom edge.
    const QImage page = QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    const int w = page.width(), h = page.height();
    // Fractions of the page keep the areas independent of the resolution. On a page of 800 × 1200
    // pixels the left area starts at x 20 and the right one at x 420, each 360 wide, from y 200
    // and 800 high.
    const QRect left(w / 40, h / 6, w / 2 - w / 20, h * 2 / 3);
    const QRect right(w / 2 + w / 40, h / 6, w / 2 - w / 20, h * 2 / 3);
    auto reddish = [&](const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = page.pixelColor(x, y);
                // Accepts a range of reds, because thin lines blend with the paper when the page
                // is rasterised.
                n += c.red() > 150 && c.green() < 100 && c.blue() < 100 ? 1 : 0;
            }
        return n;
    };
    EXPECT_GT(reddish(left), 20);
    EXPECT_GT(reddish(right), 20);
}

} // namespace
