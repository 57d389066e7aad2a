// The viewer's window over the fixture: start-up on the requested step, the keys, the
// lists, clicks on the overview, the arrows and the images, the pointer's highlight, the
// right-button swipe, the wheel, messages for lists that cannot be read, the placement
// kept in the settings, printing to PDF, the preview and the about box.
#include "framework/ask.h"
#include "framework/controls.h"
#include "framework/print_job.h"
#include "stepview/about_dlg.h"
#include "stepview/main_frame.h"
#include "stepview/placement.h"
#include "stepview/resource_ids.h"
#include "stepview/stepview_app.h"
#include "stepview/stepview_view.h"
#include "stepview_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace svid;

namespace {

// Runs a real application object on a fresh fixture folder. Tests call Start, send input through
// the helpers, then compare the data and the two lists with ExpectAt. Message boxes and the print
// dialog are replaced by callbacks, so a test does not stop to wait for a user.
struct StepviewWindow : ::testing::Test {
    QTemporaryDir dir;
    QStringList messages;
    std::unique_ptr<CStepviewApp> app;

    void SetUp() override {
        ASSERT_TRUE(svtest::BuildFixture(dir.path()));
        // Placement saved by an earlier test would otherwise decide where this window opens.
        stepview::OpenSettings()->clear();
        // Each message is recorded and answered with OK at once; the tests check the count as well
        // as the text.
        fw::SetAnswerer([this](const QString& text, int) {
            messages.append(text);
            return fw::kIdOk;
        });
    }
    void TearDown() override {
        // The application goes first, while the answerer is still in place. The answerer captures
        // this fixture, so it has to be taken out before the fixture is destroyed.
        app.reset();
        fw::SetAnswerer({});
        fw::SetPrintDialogRunner({});
    }
    // The argument is the category's number followed by the step, two digits each: "0302" is
    // category 03, which is list position 2, and step index 2. An empty argument starts on the
    // overview. A test that needs changed files or settings has to change them before this call.
    void Start(const QString& argument) {
        app = std::make_unique<CStepviewApp>();
        ASSERT_TRUE(app->InitInstance({dir.path(), argument}));
        Frame()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
        Settle();
    }
    CStepviewFrame* Frame() const { return app->MainFrame(); }
    CStepviewView* View() const { return app->View(); }
    const stepview::CStepviewData& Data() const { return app->Data(); }
    QComboBox* Categories() const { return fw::FindControl<QComboBox>(Frame(), kCtlCategoryList); }
    QComboBox* Steps() const { return fw::FindControl<QComboBox>(Frame(), kCtlStepList); }
    // Several passes, because handling one event can post others that a single pass may leave
    // waiting.
    static void Settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(View(), static_cast<Qt::Key>(key), modifiers);
        Settle();
    }
    // Widget point of page point (x, y).
    QPoint At(double x, double y) const {
        // Going through the view's own mapping keeps the tests in page units, whatever size the
        // window has.
        return View()->PageToWidget().map(QPointF(x, y)).toPoint();
    }
    void Click(double x, double y) {
        QTest::mouseClick(View(), Qt::LeftButton, {}, At(x, y));
        Settle();
    }
    void Mouse(QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
        // A move passes NoButton as button and the held buttons in buttons; that is how a drag
        // differs from plain hovering.
        QMouseEvent event(type, QPointF(pos), View()->mapToGlobal(QPointF(pos)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(View(), &event);
        Settle();
    }
    void Wheel(int delta) {
        // One notch is 120. The pixel delta is left empty, so the view has just the angle to go
        // by.
        const QPointF pos(At(4000, 3500));
        QWheelEvent event(pos, View()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(View(), &event);
        Settle();
    }
    // Category (list position) and step now current, in the data and in both lists.
    void ExpectAt(int category, int step, int line) {
        // The caller passes __LINE__, since a failure in here would otherwise point at this helper
        // and not at the step of the test that went wrong.
        EXPECT_EQ(Data().CurrentCategory(), category) << "line " << line;
        EXPECT_EQ(Data().CurrentStep(), step) << "line " << line;
        EXPECT_EQ(Categories()->currentIndex(), category) << "line " << line;
        // A category without steps still reports step 0 in the data, while its empty list has
        // index -1.
        EXPECT_EQ(Steps()->currentIndex(), Data().StepCount() > 0 ? step : -1) << "line " << line;
    }
};

TEST_F(StepviewWindow, StartsOnTheRequestedStepAndFollowsTheKeys) {
    Start("0302");
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_EQ(Categories()->count(), 4);
    EXPECT_EQ(Categories()->itemText(2), "第3段階");
    EXPECT_EQ(Steps()->count(), 4);
    // Categories are counted by list position, not by number: 00, 01, 03, 05 are positions 0 to 3,
    // so category 03 is at 2.
    ExpectAt(2, 2, __LINE__);

    Key(Qt::Key_Right);
    ExpectAt(2, 3, __LINE__);
    Key(Qt::Key_Right); // no next step
    ExpectAt(2, 3, __LINE__);
    Key(Qt::Key_Z, Qt::ControlModifier); // read the list again, keeping the step
    ExpectAt(2, 3, __LINE__);
    Key(Qt::Key_Left);
    ExpectAt(2, 2, __LINE__);

    // cat5 has no step list: a message, an empty step list.
    Key(Qt::Key_Down);
    ExpectAt(3, 0, __LINE__);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("cat5/index.csv"));
    EXPECT_EQ(Steps()->count(), 0);
    Key(Qt::Key_Down); // no next category
    ExpectAt(3, 0, __LINE__);
    Key(Qt::Key_Up);
    // Changing category starts at its first step, even though step 2 was current when cat3 was
    // left.
    ExpectAt(2, 0, __LINE__);
    Key(Qt::Key_Escape);
    ExpectAt(0, 0, __LINE__);
    EXPECT_TRUE(Data().IsOverview());
    Key(Qt::Key_Up); // already the first category
    ExpectAt(0, 0, __LINE__);
    Key(Qt::Key_Down);
    Key(Qt::Key_Right);
    ExpectAt(1, 1, __LINE__);
    Key(Qt::Key_Home);
    ExpectAt(0, 0, __LINE__);
    // Still the one message from cat5: keys that had nowhere to go, and the return to readable
    // lists, added none.
    EXPECT_EQ(messages.size(), 1);

    // The keys are the window's: with a list holding the focus a key moves one step once.
    Categories()->setFocus();
    QTest::keyClick(Categories(), Qt::Key_Down);
    Settle();
    // Had the list handled the key as well as the window, the category would be 2 here.
    ExpectAt(1, 0, __LINE__);
    Steps()->setFocus();
    QTest::keyClick(Steps(), Qt::Key_Right);
    Settle();
    ExpectAt(1, 1, __LINE__);
}

TEST_F(StepviewWindow, ListsChooseCategoryAndStep) {
    Start("");
    // Setting the index from code makes the combo box report a change just as a user's choice
    // does, so no popup has to be opened.
    Categories()->setCurrentIndex(2);
    Settle();
    ExpectAt(2, 0, __LINE__);
    EXPECT_EQ(Steps()->count(), 4);
    Steps()->setCurrentIndex(3);
    Settle();
    ExpectAt(2, 3, __LINE__);
    // Step 3 of cat3 ends in "&150%", which shows that the description was parsed anew for the
    // chosen step.
    EXPECT_EQ(Data().Description().scale, 150);
}

TEST_F(StepviewWindow, ClicksOnOverviewArrowsAndImages) {
    Start("");
    // Overview rows: 1460 + 650 (n − 1) ≤ y < 2110 + 650 (n − 1) chooses category n.
    Click(4000, 1000); // above the first row
    ExpectAt(0, 0, __LINE__);
    // For n = 2 the row covers 2110 ≤ y < 2760, so 2200 chooses list position 2. That is category
    // 03: rows follow the list, not the category numbers.
    Click(4000, 2200);
    ExpectAt(2, 0, __LINE__);

    Click(100, 3500); // left margin, no previous step
    ExpectAt(2, 0, __LINE__);
    Click(8100, 3500);
    ExpectAt(2, 1, __LINE__);
    // The margins work at other heights too: 6500 here and 100 for the way back do the same as
    // 3500.
    Click(8100, 6500);
    ExpectAt(2, 2, __LINE__);
    Click(100, 100);
    ExpectAt(2, 1, __LINE__);
    Click(8100, 3500);

    // A click in an image's box shows that image alone; any click ends it.
    Click(1200, 1200);
    EXPECT_EQ(View()->Page().enlarged, "red.gif");
    // The point lies in the right margin, where a click would normally go on to step 3; the step
    // must stay at 2.
    Click(8100, 3500); // ends the enlargement only
    EXPECT_TRUE(View()->Page().enlarged.isEmpty());
    ExpectAt(2, 2, __LINE__);
    Click(5000, 2000);
    EXPECT_EQ(View()->Page().enlarged, "wide.gif");
    Wheel(-120); // the wheel does nothing while an image is enlarged
    ExpectAt(2, 2, __LINE__);
    Key(Qt::Key_Right); // a step change ends it
    ExpectAt(2, 3, __LINE__);
    EXPECT_TRUE(View()->Page().enlarged.isEmpty());
    Click(4000, 4000); // no image there
    EXPECT_TRUE(View()->Page().enlarged.isEmpty());
}

TEST_F(StepviewWindow, PointerHighlights) {
    Start("");
    // Rows are the same as for clicks: 2500 is in row 2 (2110 to 2760) and 3300 in row 3 (2760 to
    // 3410). -1 stands for no highlight.
    Mouse(QEvent::MouseMove, At(4000, 2500), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(View()->Page().highlight, 2);
    Mouse(QEvent::MouseMove, At(4000, 3300), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(View()->Page().highlight, 3);
    Mouse(QEvent::MouseMove, At(4000, 1000), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(View()->Page().highlight, -1);

    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    ExpectAt(2, 0, __LINE__);
    Mouse(QEvent::MouseMove, At(100, 3000), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(View()->Page().highlight, -1); // no previous step
    Mouse(QEvent::MouseMove, At(8100, 3000), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(View()->Page().highlight, stepview::kHighlightRight);
    // Now at step 1 there is a step to go back to, so the same left margin that gave -1 is
    // highlighted.
    Key(Qt::Key_Right);
    Mouse(QEvent::MouseMove, At(100, 3000), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(View()->Page().highlight, stepview::kHighlightLeft);
    // The window shows the highlight in red.
    const QImage shown = View()->grab().toImage();
    const QPoint arrow = At(150, 3500);
    EXPECT_EQ(shown.pixelColor(arrow), QColor(255, 0, 0));
    // The right arrow also leads somewhere, but the pointer is not on it, so it stays black.
    EXPECT_EQ(shown.pixelColor(At(8050, 3500)), QColor(0, 0, 0));
}

TEST_F(StepviewWindow, RightButtonSwipeAndWheel) {
    Start("0300");
    // A swipe is measured from an anchor that moves to the pointer whenever a step is taken. The
    // offsets run 45 (step, anchor 45), 80 (35 away, nothing), 90 (45 away, step, anchor 90), 40
    // (50 back, previous step, anchor 40).
    const QPoint start = At(4000, 3500);
    Mouse(QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
    Mouse(QEvent::MouseMove, start + QPoint(30, 0), Qt::NoButton, Qt::RightButton);
    ExpectAt(2, 0, __LINE__); // not yet 40 pixels
    Mouse(QEvent::MouseMove, start + QPoint(45, 0), Qt::NoButton, Qt::RightButton);
    ExpectAt(2, 1, __LINE__);
    Mouse(QEvent::MouseMove, start + QPoint(80, 0), Qt::NoButton, Qt::RightButton);
    ExpectAt(2, 1, __LINE__); // 35 from the new anchor
    Mouse(QEvent::MouseMove, start + QPoint(90, 0), Qt::NoButton, Qt::RightButton);
    ExpectAt(2, 2, __LINE__);
    Mouse(QEvent::MouseMove, start + QPoint(40, 0), Qt::NoButton, Qt::RightButton);
    ExpectAt(2, 1, __LINE__);
    Mouse(QEvent::MouseButtonRelease, start + QPoint(40, 0), Qt::RightButton, Qt::NoButton);
    // 160 pixels from the last anchor would be enough for another step if the button were still
    // held.
    Mouse(QEvent::MouseMove, start + QPoint(200, 0), Qt::NoButton, Qt::NoButton);
    ExpectAt(2, 1, __LINE__); // released: no more swiping

    Wheel(-120); // towards the user: next
    ExpectAt(2, 2, __LINE__);
    Wheel(120);
    Wheel(120);
    ExpectAt(2, 0, __LINE__);
    Wheel(120); // no previous step
    ExpectAt(2, 0, __LINE__);
}

TEST_F(StepviewWindow, MissingCategoryListGivesAMessageAndAnEmptyWindow) {
    // SetUp has already built the folder, so the list is taken away here, before the application
    // reads it.
    ASSERT_TRUE(QFile::remove(dir.filePath("Stepview.csv")));
    Start("0302");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Stepview.csv"));
    EXPECT_EQ(Categories()->count(), 0);
    EXPECT_EQ(Steps()->count(), 0);
    // With no category there is nothing to move to: keys, re-reading, a click and the wheel must
    // all leave the position at -1 and add no second message.
    for (int key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Escape})
        Key(key);
    Key(Qt::Key_Z, Qt::ControlModifier);
    Click(4000, 2200);
    Wheel(-120);
    EXPECT_EQ(Data().CurrentCategory(), -1);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(Frame()->isVisible());
}

TEST_F(StepviewWindow, PlacementKeptAndBroughtBackOntoTheScreen) {
    Start("");
    Frame()->setGeometry(QRect(30, 40, 700, 500));
    Settle();
    // The geometry is read back because the window system may not grant exactly what was asked
    // for; the saved value is compared with the real one.
    const QRect placed = Frame()->geometry();
    Frame()->close();
    {
        auto settings = stepview::OpenSettings();
        const stepview::WindowPlacement saved = stepview::ReadPlacement(*settings);
        EXPECT_EQ(saved.normal, placed);
        EXPECT_FALSE(saved.maximized);
        // As if the window had last been on a monitor far to the right and below.
        stepview::WritePlacement(*settings, {QRect(5000, 4000, 600, 400), false});
    }
    // Start would build the new application before its assignment destroys the old one, so the old
    // one is ended here.
    app.reset();
    Start("");
    const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
    const QRect now = Frame()->geometry();
    // The size is kept and just the position changes, until the whole window lies on the screen.
    EXPECT_EQ(now.size(), QSize(600, 400));
    EXPECT_TRUE(screen.contains(now)) << now.x() << "," << now.y();

    // Maximised: shown maximised, and the normal placement is kept for the next start.
    Frame()->close();
    stepview::WritePlacement(*stepview::OpenSettings(), {QRect(20, 30, 600, 400), true});
    app.reset();
    Start("");
    EXPECT_TRUE(Frame()->isMaximized());
    Frame()->close();
    const stepview::WindowPlacement again = stepview::ReadPlacement(*stepview::OpenSettings());
    EXPECT_TRUE(again.maximized);
    // The saved rectangle must be the one from before maximising; storing the maximised geometry
    // would leave nothing smaller to restore.
    EXPECT_EQ(again.normal, QRect(20, 30, 600, 400));
}

TEST_F(StepviewWindow, PrintsThePageAsPdf) {
    Start("0302");
    const QString pdf = dir.filePath("page.pdf");
    int dialogs = 0;
    // Stands in for the print dialog: it checks what the program prepared, sends the output to a
    // file and returns true as if the user had confirmed. Landscape must already be set by then.
    fw::SetPrintDialogRunner([&](fw::PrintInfo& info) {
        ++dialogs;
        EXPECT_EQ(info.maxPage, 1);
        EXPECT_EQ(info.printer->pageLayout().orientation(), QPageLayout::Landscape);
        info.printer->setOutputFormat(QPrinter::PdfFormat);
        info.printer->setOutputFileName(pdf);
        return true;
    });
    Key(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(dialogs, 1);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The page object's type may be followed by a line end, a closing bracket or another key, so
    // the three forms are added up. "/Type /Pages", the page tree, matches none of them.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page>") +
                  bytes.count("/Type /Page/"),
              1);
    // The two step images and the small title are drawn as images.
    EXPECT_GE(bytes.count("/Subtype /Image"), 3);

    // A cancelled dialog prints nothing.
    QFile::remove(pdf);
    fw::SetPrintDialogRunner([&](fw::PrintInfo&) { return false; });
    EXPECT_TRUE(Frame()->Commands().Trigger(kCmdPrint));
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(StepviewWindow, PreviewAndAboutBoxOpen) {
    Start("0302");
    QString seen;
    // Must be called before Trigger, which does not return while the dialog is open. The timer
    // then fires inside the dialog's own event loop. The name is captured by value, because the
    // timer's function outlives this call.
    auto closeModal = [&seen](const QString& name) {
        QTimer::singleShot(0, [&seen, name] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                // Text is collected from the expected dialog, but any dialog is closed, so a wrong
                // one fails the test instead of blocking it.
                if (dialog->objectName() == name) {
                    for (QLabel* label : dialog->findChildren<QLabel*>())
                        seen += label->text();
                    seen += QStringLiteral("[shown]");
                }
                dialog->reject();
            }
        });
    };
    closeModal("dlg_print_preview");
    EXPECT_TRUE(Frame()->Commands().Trigger(kCmdPrintPreview));
    EXPECT_TRUE(seen.contains("[shown]"));
    // Otherwise the preview's texts would still be there when the about box is checked.
    seen.clear();
    closeModal("dlg_100");
    EXPECT_TRUE(Frame()->Commands().Trigger(kCmdAbout));
    EXPECT_TRUE(seen.contains("バージョン")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("保証")) << seen.toStdString();
}

// The lines a label shows: its text's paragraphs, each wrapped to the label's width when it
// wraps words.
QStringList ShownLines(const QLabel* label) {
    QStringList lines;
    for (const QString& paragraph : label->text().split(QLatin1Char('\n'))) {
        if (!label->wordWrap()) {
            lines << paragraph;
            continue;
        }
        // Breaks the text again with the label's font and inner width, because QLabel does not
        // tell where its lines break.
        QTextLayout layout(paragraph, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the line's start and length are read, since it
            // decides how much text the line takes. createLine gives an invalid line once the text
            // is used up, which ends the loop.
            line.setLineWidth(label->contentsRect().width());
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return lines;
}

TEST(StepviewAbout, NoticeBreaksOnlyAfterPunctuation) {
    CStepviewAboutDlg dialog;
    // Shown first so that the layout has given the label its final width; ShownLines measures with
    // that.
    dialog.show();
    QApplication::processEvents();
    const QLabel* notice = nullptr;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("保証")))
            notice = label;
    }
    ASSERT_NE(notice, nullptr);
    const QStringList lines = ShownLines(notice);
    // A single line would pass the loop below without any break having been tested.
    ASSERT_GE(lines.size(), 2);
    // The lines are joined first, since the words could be split between two of them; finding them
    // shows that the text was not cut short.
    EXPECT_TRUE(lines.join(QString()).contains(QStringLiteral("ありません。")));
    for (const QString& line : lines) {
        EXPECT_TRUE(line.trimmed().endsWith(QStringLiteral("、")) ||
                    line.trimmed().endsWith(QStringLiteral("。")))
            << line.toStdString();
    }
}

} // namespace
