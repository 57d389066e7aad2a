// Accelerator keys and the standard print job: Ctrl+P reaches the active view's print,
// the edit keys act on the focused text field, F6 and Shift+F6 walk the panes, and a job
// prints the chosen pages to PDF or nothing when its dialog is cancelled.
#include "framework/accelerators.h"
#include "framework/bars.h"
#include "framework/frame.h"
#include "framework/print_job.h"
#include "framework/std_ids.h"
#include "framework/view.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A view that prints a numbered filled box on each page and counts the hooks.
class PrintingView : public fw::View {
public:
    explicit PrintingView(bool printCommand) : fw::View(nullptr) {
        setFocusPolicy(Qt::StrongFocus);
        if (printCommand)
            OnCommand(fw::kIdFilePrint, [this] { printed = fw::PrintView(*this, "Test Print"); });
    }
    bool OnPreparePrinting(fw::PrintInfo& info) override {
        info.maxPage = maxPage;
        return fw::DoPreparePrinting(info);
    }
    void OnBeginPrinting(QPainter&, fw::PrintInfo&) override { ++begins; }
    void OnPrint(QPainter& painter, fw::PrintInfo& info) override {
        pages.push_back(info.currentPage);
        rects.push_back(info.pageRect);
        painter.fillRect(info.pageRect.adjusted(100, 100, -100, -100), Qt::red);
    }
    void OnEndPrinting(QPainter&, fw::PrintInfo&) override { ++ends; }

    int maxPage = 1;
    int begins = 0;
    int ends = 0;
    bool printed = false;
    std::vector<int> pages;
    std::vector<QRect> rects;
};

// Number of page objects in a PDF written by Qt.
int PdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = f.readAll();
    return static_cast<int>(data.count("/Type /Page\n") + data.count("/Type /Page\r") +
                            data.count("/Type /Page/") + data.count("/Type /Page>"));
}

struct PrintJob : ::testing::Test {
    QTemporaryDir dir;
    QString pdf;
    int dialogs = 0;
    int chooseFrom = 0, chooseTo = 0; // 0: keep the job's range
    bool confirm = true;

    void SetUp() override {
        pdf = dir.filePath("out.pdf");
        fw::SetPrintDialogRunner([this](fw::PrintInfo& info) {
            ++dialogs;
            info.printer->setOutputFormat(QPrinter::PdfFormat);
            info.printer->setOutputFileName(pdf);
            if (chooseFrom) {
                info.fromPage = chooseFrom;
                info.toPage = chooseTo;
            }
            return confirm;
        });
    }
    void TearDown() override { fw::SetPrintDialogRunner({}); }
};

TEST_F(PrintJob, PrintsTheChosenPagesBetweenBeginAndEnd) {
    PrintingView view(false);
    view.maxPage = 5;
    chooseFrom = 2;
    chooseTo = 9; // limited to the last page the view has
    ASSERT_TRUE(fw::PrintView(view, "Test Print"));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(view.pages, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(view.begins, 1);
    EXPECT_EQ(view.ends, 1);
    for (const QRect& r : view.rects) {
        EXPECT_EQ(r.topLeft(), QPoint(0, 0));
        EXPECT_GT(r.width(), 1000) << "page rectangle in printer pixels";
    }
    EXPECT_EQ(PdfPages(pdf), 4);
    EXPECT_EQ(fw::AppPrinter().docName(), QStringLiteral("Test Print"));
}

TEST_F(PrintJob, WithoutAChosenRangeOnePageAndCancelPrintsNothing) {
    PrintingView view(false);
    view.maxPage = 3;
    ASSERT_TRUE(fw::PrintView(view, "Test Print"));
    EXPECT_EQ(view.pages, (std::vector<int>{1}));
    EXPECT_EQ(PdfPages(pdf), 1);

    QFile::remove(pdf);
    confirm = false;
    PrintingView cancelled(false);
    EXPECT_FALSE(fw::PrintView(cancelled, "Test Print"));
    EXPECT_TRUE(cancelled.pages.empty());
    EXPECT_EQ(cancelled.begins, 0);
    EXPECT_FALSE(QFile::exists(pdf));
}

// A main frame with the standard accelerators, one child frame with a view and a dialog
// bar holding a text field, and a dialog bar of its own.
struct Keys : PrintJob {
    fw::MainFrame main;
    fw::ChildFrame* child = nullptr;
    PrintingView* view = nullptr;
    QLineEdit* childField = nullptr;
    QLineEdit* mainField = nullptr;

    void Make(bool viewPrints) {
        fw::InstallAccelerators(&main, main.Commands(), fw::StandardAccelerators());
        child = new fw::ChildFrame(&main, nullptr);
        view = new PrintingView(viewPrints);
        child->SetView(view);
        childField = new QLineEdit;
        fw::AddDialogBar(child, 103, childField, Qt::TopToolBarArea);
        mainField = new QLineEdit(QStringLiteral("patient"));
        mainField->setReadOnly(true);
        fw::AddDialogBar(&main, 128, mainField, Qt::LeftToolBarArea);
        main.AddChildFrame(child)->show();
        main.show();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        main.MdiArea()->setActiveSubWindow(child->SubWindow());
        view->setFocus();
        QApplication::processEvents();
    }
    // Presses `keys` on the focused widget and lets the queued command run.
    static void Press(QKeyCombination keys) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
        QApplication::processEvents();
        QApplication::processEvents();
    }
};

TEST_F(Keys, CtrlPPrintsTheActiveViewOnlyWhereTheViewPrints) {
    Make(true);
    EXPECT_TRUE(main.Commands().State(fw::kIdFilePrint).enabled);
    Press(Qt::CTRL | Qt::Key_P);
    EXPECT_TRUE(view->printed);
    EXPECT_EQ(view->pages, (std::vector<int>{1}));
    EXPECT_EQ(PdfPages(pdf), 1);
}

TEST_F(Keys, CtrlPIsDisabledForAViewThatDoesNotPrint) {
    Make(false);
    EXPECT_FALSE(main.Commands().State(fw::kIdFilePrint).enabled);
    Press(Qt::CTRL | Qt::Key_P);
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(view->pages.empty());
}

TEST_F(Keys, EditKeysActOnTheFocusedField) {
    Make(false);
    childField->setFocus();
    QTest::keyClicks(childField, QStringLiteral("abc"));
    Press(Qt::ALT | Qt::Key_Backspace);
    EXPECT_EQ(childField->text(), QString());
    QTest::keyClicks(childField, QStringLiteral("xy"));
    Press(Qt::CTRL | Qt::Key_Z);
    EXPECT_EQ(childField->text(), QString());

    childField->setText(QStringLiteral("left right"));
    childField->setSelection(0, 5);
    Press(Qt::SHIFT | Qt::Key_Delete);
    EXPECT_EQ(childField->text(), QStringLiteral("right"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("left "));
    childField->setCursorPosition(5);
    Press(Qt::SHIFT | Qt::Key_Insert);
    EXPECT_EQ(childField->text(), QStringLiteral("rightleft "));

    // A read-only field copies but does not cut or paste.
    mainField->setFocus();
    mainField->selectAll();
    EXPECT_FALSE(fw::CanEditFocusedText(fw::kIdEditCut));
    EXPECT_FALSE(fw::CanEditFocusedText(fw::kIdEditPaste));
    Press(Qt::CTRL | Qt::Key_Insert);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("patient"));
    Press(Qt::SHIFT | Qt::Key_Delete);
    EXPECT_EQ(mainField->text(), QStringLiteral("patient"));

    // The same commands routed from a menu or toolbar button.
    childField->setFocus();
    childField->setText(QStringLiteral("one two"));
    childField->setSelection(3, 4);
    ASSERT_TRUE(main.Commands().Trigger(fw::kIdEditCut));
    EXPECT_EQ(childField->text(), QStringLiteral("one"));
    ASSERT_TRUE(main.Commands().Trigger(fw::kIdEditUndo));
    EXPECT_EQ(childField->text(), QStringLiteral("one two"));

    // Nothing to edit outside text fields.
    view->setFocus();
    EXPECT_FALSE(main.Commands().State(fw::kIdEditPaste).enabled);
}

TEST_F(Keys, F6AndShiftF6WalkThePanesAndWrapAround) {
    Make(false);
    ASSERT_EQ(main.Panes().size(), 3u);
    Press(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), childField);
    Press(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), mainField);
    Press(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), view);
    Press(Qt::SHIFT | Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), mainField);
}

} // namespace
