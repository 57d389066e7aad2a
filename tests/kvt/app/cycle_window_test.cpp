// The movement path list window of an analysis: its value list, validity clicks, paging,
// measuring, CSV export, printing (window and kvtbatch give the same page) and preview.
#include "demo_analysis.h"
#include "suite_fixture.h"

#include "framework/ask.h"
#include "framework/bars.h"
#include "framework/controls.h"
#include "framework/print_job.h"
#include "framework/std_ids.h"
#include "framework/tracked_list.h"
#include "kvt/app/analysis_document.h"
#include "kvt/app/main_frame.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"
#include "kvt/views/cycle_value_dlg.h"
#include "kvt/views/cycle_view.h"
#include "kvt/views/graph_view.h"
#include "kvt/views/velocity_view.h"
#include "kvt/app/app_strings.h"
#include "kvt/views/view_print.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace cycleid;

// Binary mode keeps the bytes as written, line ends included, so a comparison with a string built
// in memory is exact. A file that cannot be opened gives an empty string, not an error.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs pdftotext with "-" as its output, so the text arrives on standard output. With -layout the
// words keep their places on the page, and two equal results mean equal arrangement as well as
// equal words. If the tool cannot start, the result is empty, and two empty results would compare
// equal; the searches for expected words in the first page's text are what make that case fail.
std::string PdfText(const fs::path& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-layout"), QString::fromStdString(pdf.string()), QStringLiteral("-")});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().toStdString();
}

// Sends the two events straight to the widget, so its handlers have run when this returns. The
// press lists the left button as held and the release lists none, as Qt does: the state in a
// release no longer includes the button being let go.
void Click(QWidget* w, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(w->mapToGlobal(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(w->mapToGlobal(at)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Middle of a rectangle by integer division: left 10 and right 21 give x = 15.
QPoint Centre(const RectI& rc) {
    return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// Tests call OpenWindow first: until then m_doc and m_frame are null. The two are plain pointers
// that this class never deletes.
class CycleWindow : public SuiteTest {
protected:
    // A frontal analysis of a demo movie with `cycles` cycles, tracked from the truth and
    // calibrated at 10 pixels per millimetre, with its cycle window open.
    CCycleView* OpenWindow(int cycles, double seconds) {
        AddPatient("19900412");
        // One cycle per second at 30 frames per second in every test here. The scene stays in a
        // member because it is used twice: to draw the movie, and later as the truth for the
        // tracks, so the two agree.
        m_scene = std::make_unique<DemoScene>(DemoSettings{
            .width = 160, .height = 120, .fps = 30, .cycles = cycles, .seconds = seconds, .seed = 5});
        WriteDemoMovie(RegisterMovie(1), *m_scene, 160, 120);
        OnModal<CNewOperationSelect>([](CNewOperationSelect* dlg) { dlg->accept(); });
        // The tracking screen is replaced by one that returns at once; the tracks come from
        // TrackFromTruth further down. This and the dialog's answer are set before InitInstance,
        // which is given the movie to open.
        MakeApp().SetTrackingScreen([](CKVTView&) { return 0; });
        EXPECT_TRUE(m_app->InitInstance({QString::fromStdString(std::string(kPatient) + kPhoto)}));
        Settle();
        std::vector<CAnalysisDocument*> docs = m_app->AnalysisDocuments();
        // A function that returns a value cannot use the ASSERT macros, so failures here come back
        // as nullptr and each test asserts on the result.
        if (docs.size() != 1)
            return nullptr;
        m_doc = docs[0];
        CKVTDoc& core = m_doc->Doc();
        // Tracks and calibration go in before the window opens, so it starts with results to show.
        // Both precede the clearing of the modified flag, so a flag seen later comes from the
        // test's own steps.
        TrackFromTruth(core, *m_scene);
        core.SetCalibration(10);
        m_doc->SetModifiedFlag(false);
        m_frame = qobject_cast<CCycleFrame*>(m_doc->ShowFurtherWindow(CAnalysisDocument::Further::Cycle));
        if (!m_frame)
            return nullptr;
        ShowFrameAt(m_frame, QSize(1100, 700));
        return m_frame->CycleView();
    }
    // Reads the main frame through m_app, so it can be used only once OpenWindow has created the
    // application.
    fw::CommandRegistry& Commands() { return m_app->MainFrame()->Commands(); }

    // Owned here and kept until the fixture goes.
    std::unique_ptr<DemoScene> m_scene;
    CAnalysisDocument* m_doc = nullptr;
    CCycleFrame* m_frame = nullptr;
};

TEST_F(CycleWindow, ValidityClicksPagingAndRevalidation) {
    // A page holds 12 cells, so 13 cycles are the fewest that need a second page.
    CCycleView* view = OpenWindow(13, 13.0);
    ASSERT_NE(view, nullptr);
    CKVTDoc& core = m_doc->Doc();
    ASSERT_EQ(core.CycleCount(), 13);
    EXPECT_TRUE(m_frame->windowTitle().contains(QStringLiteral("運動経路一覧")));
    CCyrcleValueDlg* values = m_frame->ValueList();
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->LevelList()->rowCount(), 21);
    EXPECT_EQ(values->LevelList()->item(0, 1)->text(), QStringLiteral("0.00"));

    // A click in the picture part of a cell selects only.
    const CycleScreenLayout layout = view->Layout();
    // On the first page the cell index is the cycle index, so cell 2 selects cycle 2. The layout
    // was copied once and serves all clicks of this test, as the window keeps its size.
    Click(view, Centre(layout.thumbs.cells[2]));
    EXPECT_EQ(view->State().m_nSelCycle, 2);
    EXPECT_EQ(core.Results().m_nEnabledCycles, 13);
    // A click in its label band makes it invalid: mean again, lists refreshed, modified.
    m_doc->SetModifiedFlag(false);
    // Entries 0 to 12 are the paths of the 13 cycles, and the one after them, index 13, is the
    // mean. It is copied, since the click recalculates the results and a reference would show the
    // new mean on both sides of the comparison.
    const std::vector<CPointD> meanBefore = core.Results().m_pPathOpen[13];
    const RectI& cell = layout.thumbs.cells[1];
    // The label band lies below the cell's rectangle, hence bottom + 10. A click there toggles the
    // cycle's validity and selects it too.
    Click(view, QPoint(cell.left + 30, cell.bottom + 10));
    EXPECT_EQ(core.CycleEnabled()[1], 0);
    EXPECT_EQ(core.Results().m_nEnabledCycles, 12);
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_NE(core.Results().m_pPathOpen[13], meanBefore);

    // Paging: cycle 13 alone on the second page.
    Click(view, Centre(layout.thumbs.next));
    EXPECT_EQ(view->State().m_nFirstThumb, 12);
    // A further click on "next" on the last page must change nothing: the first cell stays at
    // cycle 12 and does not move on to 24.
    Click(view, Centre(layout.thumbs.next));
    EXPECT_EQ(view->State().m_nFirstThumb, 12);
    Click(view, Centre(layout.thumbs.cells[1])); // an empty cell: nothing
    // With the page starting at 12, cell 1 would stand for cycle 13, past the last index 12. The
    // selection therefore stays at 1, where the label click above left it.
    EXPECT_EQ(view->State().m_nSelCycle, 1);
    Click(view, Centre(layout.thumbs.previous));
    EXPECT_EQ(view->State().m_nFirstThumb, 0);

    // "全無効": every cycle invalid, mean over none, modified; "全有効" back.
    m_doc->SetModifiedFlag(false);
    Commands().Trigger(kCmdAllInvalid);
    EXPECT_EQ(core.Results().m_nEnabledCycles, 0);
    EXPECT_TRUE(m_doc->IsModified());
    // With no valid cycle there is no mean to list, and the cell shows a dash, not a zero or an
    // old figure.
    EXPECT_EQ(values->LevelList()->item(3, 1)->text(), QStringLiteral("-"));
    Commands().Trigger(kCmdAllValid);
    EXPECT_EQ(core.Results().m_nEnabledCycles, 13);

    // The same from the right-button menu of the path side.
    const QPoint pathSide(view->width() / 4, view->height() / 2);
    // The result tells whether the entry could be chosen. A quarter of the width lies in the path
    // half; the point at three quarters below must give false and leave the count as it was.
    ASSERT_TRUE(ChooseFromContextMenu(view, pathSide, QStringLiteral("全経路の選択解除")));
    EXPECT_EQ(core.Results().m_nEnabledCycles, 0);
    ASSERT_TRUE(ChooseFromContextMenu(view, pathSide, QStringLiteral("全経路の選択")));
    EXPECT_EQ(core.Results().m_nEnabledCycles, 13);
    // The right half has no menu.
    EXPECT_FALSE(ChooseFromContextMenu(view, QPoint(view->width() * 3 / 4, view->height() / 2),
                                       QStringLiteral("全経路の選択解除")));
    EXPECT_EQ(core.Results().m_nEnabledCycles, 13);

    // Invalidating the last valid cycle by a click: no mean, and the flags to save are
    // changed, so the analysis is marked modified like every other validity click.
    Commands().Trigger(kCmdAllInvalid);
    // Set on the core directly, this leaves cycle 0 as the only valid one. The flag is cleared
    // afterwards, so only the click can set it again.
    core.SetCycleValid(0, true);
    m_doc->SetModifiedFlag(false);
    Click(view, QPoint(layout.thumbs.cells[0].left + 30, layout.thumbs.cells[0].bottom + 10));
    EXPECT_EQ(core.Results().m_nEnabledCycles, 0);
    // The last entry is the mean; over no cycles it is an empty path, not points calculated by
    // dividing by zero.
    EXPECT_TRUE(core.Results().m_pPathOpen.back().empty());
    EXPECT_TRUE(m_doc->IsModified());
}

TEST_F(CycleWindow, MeasuringSdRowsAndToggles) {
    CCycleView* view = OpenWindow(3, 3.0);
    ASSERT_NE(view, nullptr);
    view->Render();
    // The expected tip text below divides by the scale, so zero has to stop the test here.
    ASSERT_GT(view->DrawScale(), 0);
    const RectI panel = view->Layout().pathPanel;
    const QPoint from(panel.left + 20, panel.top + 60);
    // Press, move and release are sent one by one, not with Click, because the tip exists only
    // while the button is held.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(view->mapToGlobal(from)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    const QPoint to = from + QPoint(60, 80); // 100 pixels
    // For a move, Qt names no button as the cause but lists the left one as held; the view sees a
    // drag by that.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(view->mapToGlobal(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    // Screen pixels become millimetres through the drawing scale and the calibration of 10 pixels
    // per millimetre. At a scale of 2 the 100 pixels would be 100 / (2 * 10) = 5.00mm.
    EXPECT_EQ(view->TipText(),
              QString::asprintf("%0.2fmm", 100.0 / (view->DrawScale() * 10.0)));
    EXPECT_EQ(view->State().m_ptDragEnd, to);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), QPointF(view->mapToGlobal(to)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    EXPECT_TRUE(view->TipText().isEmpty());
    // -1 is the state with no drag going on, so the release has ended the measurement fully.
    EXPECT_EQ(view->State().m_nDragState, -1);

    // Selecting row 14 of the value list reaches the view; SD mode disables two toggles.
    m_frame->ValueList()->LevelList()->selectRow(14);
    EXPECT_EQ(view->State().m_nSDRow, 14);
    Commands().Trigger(kCmdSdMode);
    EXPECT_EQ(view->State().m_bSDMode, 1);
    EXPECT_FALSE(Commands().State(kCmdShowValid).enabled);
    EXPECT_TRUE(Commands().State(kCmdShowMean).enabled);
    EXPECT_NE(view->State().sd.m_ptRef.x, -10000); // the value list filled the SD values
}

// The path panel holds every cycle it draws. A cycle deeper than the others, excluded with a
// click on its label band (which also selects it), is still drawn, in yellow: it shows down to
// its deepest point, and the paths hang from the origin row, whatever the window's shape.
TEST_F(CycleWindow, PathPanelHoldsEveryDrawnCycle) {
    CCycleView* view = OpenWindow(6, 6.0);
    ASSERT_NE(view, nullptr);
    CKVTDoc& core = m_doc->Doc();
    ASSERT_EQ(core.CycleCount(), 6);
    // Finds the cycle with the largest y, which is the lowest on the screen. The loop stops at
    // CycleCount and so leaves out the mean, stored after the cycles. On equal depths the first
    // cycle stays.
    int deepest = 0;
    double depth = -1;
    for (int i = 0; i < core.CycleCount(); ++i)
        for (const CPointD& p : core.Results().m_pPathOpen[static_cast<size_t>(i)])
            if (p.y > depth) {
                depth = p.y;
                deepest = i;
            }
    // Six cycles fit on the first page, so the cycle index can be used as the cell index without
    // paging.
    const RectI cell = view->Layout().thumbs.cells[static_cast<size_t>(deepest)];
    Click(view, QPoint(cell.left + 30, cell.bottom + 10));
    ASSERT_EQ(core.CycleEnabled()[static_cast<size_t>(deepest)], 0);
    ASSERT_EQ(view->State().m_nSelCycle, deepest);

    const QRgb yellow = qRgb(255, 255, 0), valid = qRgb(0, 150, 0), mean = qRgb(255, 0, 0);
    for (const QSize size : {QSize(1100, 700), QSize(1300, 500), QSize(800, 760)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        // The size is set before rendering, and the panel is read again for each size, since its
        // place and extent follow the window.
        ShowFrameAt(m_frame, size);
        const QImage image = view->Render();
        const RectI panel = view->Layout().pathPanel;
        // Rows of the topmost and the lowest pixel of each path colour in the panel.
        struct Extent {
            // The start values make the first pixel found set both top and bottom. A colour that
            // never occurs keeps a count of 0.
            int top = INT_MAX, bottom = -1, count = 0;
        };
        std::map<QRgb, Extent> found;
        for (int y = panel.top; y < panel.bottom; ++y)
            for (int x = panel.left; x < panel.right; ++x) {
                // qRgb gives opaque colours, so the alpha bits are set before comparing. The match
                // is exact: pixels blended with the background at a line's edge are passed over.
                const QRgb c = image.pixel(x, y) | 0xFF000000u;
                if (c != yellow && c != valid && c != mean)
                    continue;
                Extent& e = found[c];
                e.top = std::min(e.top, y);
                e.bottom = std::max(e.bottom, y);
                ++e.count;
            }
        for (const QRgb c : {yellow, valid, mean}) {
            // More than 100 pixels means a drawn path, not a few strays. It is an ASSERT because
            // the limits checked next mean nothing for a colour that was not found.
            ASSERT_GT(found[c].count, 100) << std::hex << c;
            // From the origin row (t + 40) down, give or take the line width and rounding.
            EXPECT_GE(found[c].top, panel.top + 36) << std::hex << c;
            // A path cut off by the panel would have pixels right down to its edge. Ending more
            // than two rows above it shows that the whole path fits.
            EXPECT_LT(found[c].bottom, panel.bottom - 2) << std::hex << c;
        }
        // Shows that the case is a real one: a scale fitted to the valid cycles alone would have
        // pushed this path out of the panel.
        EXPECT_GT(found[yellow].bottom, found[valid].bottom) << "the excluded cycle is the deepest";
    }
}

TEST_F(CycleWindow, CsvButtonWritesTheValueList) {
    CCycleView* view = OpenWindow(3, 3.0);
    ASSERT_NE(view, nullptr);
    CCyrcleValueDlg* values = m_frame->ValueList();
    auto* button = fw::FindControl<QPushButton>(values, valueid::kCsv);
    ASSERT_NE(button, nullptr);
    // The path lies in the test's own folder, and nothing exists there until the button writes it.
    const fs::path out = fs::path(m_root) / "values.csv";
    QString offeredName;
    QString answer = QString::fromStdString(out.string());
    // The asker holds references to the locals, so changing answer later changes what the same
    // asker returns. It is taken out at the end of the test, before those locals go.
    fw::SetSaveFileAsker([&](const QString& name, const QString&) {
        offeredName = name;
        return answer;
    });
    button->click();
    EXPECT_EQ(offeredName, QStringLiteral("前頭面 経路解析データ"));
    // The expected text is built with the program's own functions from the same results. The
    // comparison therefore checks that the button writes the current list to the chosen file, not
    // that the figures themselves are right.
    CycleValueTables expected = MakeCycleValueTables(CycleValueMode::Path);
    CycleSdValues sd;
    const CKVTDoc& core = m_doc->Doc();
    // 30.0 is the frame rate given to the demo scene; another rate there needs the same change
    // here.
    RefreshPathValues({core.Results(), core.PixelsPerMM(), 30.0}, expected, sd);
    EXPECT_EQ(ReadText(out), FormatCycleValuesCsv(expected));

    // Cancelled: nothing written; unwritable: the reason is shown.
    fs::remove(out);
    // An empty name is how the asker reports a cancelled dialog. The file of the first save was
    // removed just before, so its absence proves that nothing was written.
    answer.clear();
    button->click();
    EXPECT_FALSE(fs::exists(out));
    // The folder "missing" is never created, so the file cannot be opened for writing.
    answer = QString::fromStdString((fs::path(m_root) / "missing" / "values.csv").string());
    // Emptied so that the count of one below covers this failure alone.
    m_asked.clear();
    button->click();
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_TRUE(m_asked[0].contains(QStringLiteral("values.csv")));
    fw::SetSaveFileAsker({});
}

TEST_F(CycleWindow, PrintedPageMatchesKvtbatchAndThePreviewShowsOnePage) {
    CCycleView* view = OpenWindow(3, 3.0);
    ASSERT_NE(view, nullptr);
    // The window's print job, to PDF.
    const fs::path windowPdf = fs::path(m_root) / "window.pdf";
    // Takes the place of the print dialog: it directs the printer to a PDF file and returns true,
    // as if the user had confirmed. It refers to the local path, so it is removed right after the
    // command.
    fw::SetPrintDialogRunner([&](fw::PrintInfo& info) {
        info.printer->setOutputFormat(QPrinter::PdfFormat);
        info.printer->setOutputFileName(QString::fromStdString(windowPdf.string()));
        return true;
    });
    Commands().Trigger(kCmdPrint);
    fw::SetPrintDialogRunner({});
    ASSERT_TRUE(fs::exists(windowPdf));
    // Kept as the reference for the batch page. The word searches that follow also make sure that
    // it is not empty.
    const std::string text = PdfText(windowPdf);
    for (const char* expected : {"患者ＩＤ", "患者氏名", "撮影日", "前頭面 顎運動経路", "選択サイクル",
                                 "有効サイクル", "平均サイクル", "単位"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    // The same page from the saved analysis through kvtbatch.
    ASSERT_TRUE(m_doc->DoFileSave());
    // The batch program reads the analysis from disk, so the save above has to come first.
    const fs::path batchPdf = fs::path(m_root) / "batch.pdf";
    const fs::path batchPng = fs::path(m_root) / "batch.png";
    QProcess batch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    batch.setProcessEnvironment(env);
    batch.start(QStringLiteral(KVTBATCH_EXE),
                {QStringLiteral("print"), QString::fromStdString(m_doc->Doc().GetPathName()),
                 QStringLiteral("--view"), QStringLiteral("cycle"), QStringLiteral("--pdf"),
                 QString::fromStdString(batchPdf.string()), QStringLiteral("--png"),
                 QString::fromStdString(batchPng.string()), QStringLiteral("--dpi"),
                 QStringLiteral("100")});
    // False if the program could not start or has not ended within two minutes; the exit code is
    // read only after this.
    ASSERT_TRUE(batch.waitForFinished(120000));
    EXPECT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
    // Compares the extracted text and its arrangement; lines and curves are not part of it.
    EXPECT_EQ(PdfText(batchPdf), text);
    const QImage page(QString::fromStdString(batchPng.string()));
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(page.width(), page.height()); // landscape

    // The preview opens and holds one page.
    int pages = -1;
    // An ASSERT inside the lambda leaves only the lambda. The count then stays at -1, and the
    // check after the command fails, as it also does if the preview never opens.
    SetPreviewRunner([&](QPrintPreviewDialog& dialog) {
        auto* widget = dialog.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(widget, nullptr);
        // The pages are generated here; the count is asked for only after that.
        widget->updatePreview();
        pages = widget->pageCount();
    });
    Commands().Trigger(fw::kIdFilePrintPreview);
    SetPreviewRunner({});
    EXPECT_EQ(pages, 1);
}

} // namespace

// ---- velocity window and path graph ----

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The filter sees each event before the widget does. The counter does not own the widget, and
    // Qt drops the filter when the counter is destroyed.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        count += e->type() == QEvent::Paint ? 1 : 0;
        // False passes the event on, so the widget still paints as usual while being counted.
        return false;
    }
};

// Prints the active window's page to `pdf` through the window's print job.
void PrintWindow(fw::CommandRegistry& commands, int command, const fs::path& pdf) {
    // The runner refers to the pdf argument and is removed once the command has returned. The
    // command is a parameter because the windows print under different ids, kCmdPrint and
    // fw::kIdFilePrint.
    fw::SetPrintDialogRunner([&](fw::PrintInfo& info) {
        info.printer->setOutputFormat(QPrinter::PdfFormat);
        info.printer->setOutputFileName(QString::fromStdString(pdf.string()));
        return true;
    });
    commands.Trigger(command);
    fw::SetPrintDialogRunner({});
}

// Returns the program's exit code, or -1 if it could not start or ran longer than two minutes. The
// file must have been saved before, since another process reads it.
int RunKvtbatchPrint(const std::string& file, const char* view, const fs::path& pdf) {
    QProcess batch;
    batch.start(QStringLiteral(KVTBATCH_EXE),
                {QStringLiteral("print"), QString::fromStdString(file), QStringLiteral("--view"),
                 QString::fromLatin1(view), QStringLiteral("--pdf"),
                 QString::fromStdString(pdf.string())});
    if (!batch.waitForFinished(120000))
        return -1;
    return batch.exitCode();
}

} // namespace

TEST_F(CycleWindow, VelocityWindowFollowsValidityChangesAndPrintsItsPage) {
    CCycleView* cycleView = OpenWindow(3, 3.0);
    ASSERT_NE(cycleView, nullptr);
    auto* frame = qobject_cast<CTimeCycleFrame*>(
        m_doc->ShowFurtherWindow(CAnalysisDocument::Further::Velocity));
    ASSERT_NE(frame, nullptr);
    ShowFrameAt(frame, QSize(1100, 700));
    CTimeCycleView* view = frame->VelocityView();
    ASSERT_NE(view, nullptr);
    CKVTDoc& core = m_doc->Doc();
    EXPECT_TRUE(frame->windowTitle().contains(QStringLiteral("速度ｻｲｸﾙ")));
    // Calculated again from the same results, to check that the view uses these ranges.
    const VelocityRanges ranges = ComputeVelocityRanges(core.Results());
    EXPECT_EQ(view->Ranges().m_nSpeedRange, ranges.m_nSpeedRange);
    EXPECT_GE(view->Ranges().m_nSpeedRange, 100);
    CCyrcleValueDlg* values = frame->ValueList();
    EXPECT_EQ(values->LevelList()->rowCount(), 22);
    EXPECT_EQ(values->CycleList()->rowCount(), core.CycleCount() + 1);
    // An empty reason means that curves can be drawn; the last step of the test checks the
    // opposite case.
    EXPECT_TRUE(view->VelocityData().noVelocityReason.isEmpty());

    // A validity click here redraws the path list, and one there redraws this window (both
    // shown side by side).
    // The main window wide enough for both at their least size (it no longer grows by
    // itself to hold tiled windows).
    m_app->MainFrame()->showNormal();
    m_app->MainFrame()->resize(2400, 1000);
    // A maximised child window would cover the other one, and a widget that is fully covered gets
    // no paint events to count.
    for (QMdiSubWindow* sub : m_app->MainFrame()->MdiArea()->subWindowList())
        sub->showNormal();
    m_app->MainFrame()->MdiArea()->tileSubWindows();
    // Lets the paints caused by tiling finish first, so the counter created next sees only those
    // that follow the click.
    Settle();
    PaintCounter cyclePaints(cycleView);
    // Read after tiling, because the cells have moved with the new window size.
    const RectI cell = view->Layout().thumbs.cells[0];
    Click(view, QPoint(cell.left + 30, cell.bottom + 10));
    // Repaints are queued, not done within the click, so they have to be let through before
    // counting.
    Settle();
    EXPECT_EQ(core.CycleEnabled()[0], 0);
    // The row of an invalid cycle carries -1 as its data.
    EXPECT_EQ(values->CycleList()->ItemData(0), -1);
    EXPECT_GT(cyclePaints.count, 0);
    PaintCounter velocityPaints(view);
    const RectI cycleCell = cycleView->Layout().thumbs.cells[0];
    // The same cycle is toggled again from the other window, 1 to 0 and back to 1, so all three
    // cycles are valid when the page is printed.
    Click(cycleView, QPoint(cycleCell.left + 30, cycleCell.bottom + 10));
    Settle();
    EXPECT_EQ(core.CycleEnabled()[0], 1);
    EXPECT_GT(velocityPaints.count, 0);

    // The printed page: the window's job and kvtbatch give the same texts.
    m_app->MainFrame()->MdiArea()->setActiveSubWindow(frame->SubWindow());
    const fs::path windowPdf = fs::path(m_root) / "velocity.pdf";
    // The command acts on the active window, which is why the velocity window was activated first.
    PrintWindow(Commands(), kCmdPrint, windowPdf);
    const std::string text = PdfText(windowPdf);
    for (const char* expected : {"前頭面 顎運動速度変位", "選択速度変位", "有効速度変位", "平均速度変位",
                                 "Close", "Open", "Down(mm)"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    ASSERT_TRUE(m_doc->DoFileSave());
    const fs::path batchPdf = fs::path(m_root) / "velocity-batch.pdf";
    EXPECT_EQ(RunKvtbatchPrint(m_doc->Doc().GetPathName(), "velocity", batchPdf), 0);
    EXPECT_EQ(PdfText(batchPdf), text);

    // Without a frame rate the window says why instead of drawing curves.
    core.SetFrameRate(0);
    // This comes last because it changes the document: the saved file and both printed pages still
    // have the real frame rate.
    EXPECT_EQ(view->VelocityData().noVelocityReason, Res(kStrNoVelocity));
}

TEST_F(CycleWindow, PathGraphDotsSettingAndItsPrintedPage) {
    ASSERT_NE(OpenWindow(3, 3.0), nullptr);
    // Written before the window opens, so the test starts with the dots off whatever the profile
    // held.
    m_app->State().m_profile.WriteProfileInt("MGRAPH", "SHOWPOINT", 0);
    auto* frame = qobject_cast<CMGraphFrame*>(m_doc->ShowFurtherWindow(CAnalysisDocument::Further::Graph));
    ASSERT_NE(frame, nullptr);
    Settle();
    auto* view = qobject_cast<CMGraphView*>(frame->ActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(frame->windowTitle().contains(QStringLiteral("運動経路グラフ")));
    EXPECT_FALSE(view->ShowPoints());
    EXPECT_FALSE(view->Data().path.empty());
    m_app->MainFrame()->MdiArea()->setActiveSubWindow(frame->SubWindow());
    Commands().Trigger(graphid::kCmdShowPoints);
    EXPECT_TRUE(view->ShowPoints());
    // The default of -1 tells a setting that was never written from a stored 0 or 1.
    EXPECT_EQ(m_app->State().m_profile.GetProfileInt("MGRAPH", "SHOWPOINT", -1), 1);
    // Compared with an optional holding true, so a command without any check state fails as well
    // as an unchecked one.
    EXPECT_EQ(Commands().State(graphid::kCmdShowPoints).checked, std::optional<bool>(true));

    const fs::path windowPdf = fs::path(m_root) / "graph.pdf";
    // Prints through the framework's print id, unlike the path list and velocity windows.
    PrintWindow(Commands(), fw::kIdFilePrint, windowPdf);
    const std::string text = PdfText(windowPdf);
    for (const char* expected : {"運動経路グラフ", "氏名", "撮影日", "年齢"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    ASSERT_TRUE(m_doc->DoFileSave());
    const fs::path batchPdf = fs::path(m_root) / "graph-batch.pdf";
    EXPECT_EQ(RunKvtbatchPrint(m_doc->Doc().GetPathName(), "graph", batchPdf), 0);
    // As with the other windows, text and arrangement must agree; the curve and its dots are not
    // compared.
    EXPECT_EQ(PdfText(batchPdf), text);
}

TEST_F(CycleWindow, KvtbatchPrintRefusesWhatIsNotAnAnalysisAndAnUnwritableOutput) {
    ASSERT_NE(OpenWindow(3, 3.0), nullptr);
    ASSERT_TRUE(m_doc->DoFileSave());
    // The name has the extension of an analysis, so the refusal has to come from the contents.
    const fs::path garbage = fs::path(m_root) / "garbage.kvt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // batch program reads it.
    std::ofstream(garbage) << "not an analysis";
    // Each case has one thing wrong: the first pairs a bad input with a writable output, the
    // second a good analysis with an output in a folder that does not exist.
    struct Case {
        std::string file;
        fs::path pdf;
        const char* message;
    } cases[] = {
        {garbage.string(), fs::path(m_root) / "g.pdf", "is not an analysis"},
        {m_doc->Doc().GetPathName(), fs::path(m_root) / "missing" / "p.pdf", "cannot write"},
    };
    for (const Case& c : cases) {
        QProcess batch;
        batch.start(QStringLiteral(KVTBATCH_EXE),
                    {QStringLiteral("print"), QString::fromStdString(c.file), QStringLiteral("--pdf"),
                     QString::fromStdString(c.pdf.string())});
        ASSERT_TRUE(batch.waitForFinished(120000));
        // Exactly 1, so a run that ends with some other code does not pass as a refusal.
        EXPECT_EQ(batch.exitCode(), 1) << c.file;
        EXPECT_NE(batch.readAllStandardError().toStdString().find(c.message), std::string::npos)
            << c.message;
        // A refused run leaves no output behind, not even an empty file.
        EXPECT_FALSE(fs::exists(c.pdf));
    }
}
