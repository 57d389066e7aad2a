// The progress window: a whole run, the damaged-database dialog, Cancel, and closing the
// window while the worker copies.
#include "backup_fixture.h"

#include "backup/backup_files.h"
#include "backup/backup_strings.h"
#include "backup/ltautobk_dlg.h"
#include "backup/resource_ids.h"
#include "backup/status_draw.h"
#include "backup/stop_dlg.h"
#include "framework/ask.h"
#include "framework/controls.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "tests/support/on_modal.h"

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace {

class BackupWindow : public BackupTest {
protected:
    void SetUp() override {
        BackupTest::SetUp();
        CommonSet(2);
        m_src = Source("DATABASE");
        fw::SetAnswerer([this](const QString& text, int style) {
            m_asked.push_back({text.toStdString(), style});
            if (m_onAsk)
                m_onAsk(text);
            if ((style & 0x0F) != fw::kYesNo)
                return static_cast<int>(fw::kIdOk);
            if (m_answers.empty())
                return static_cast<int>(fw::kIdYes);
            const int a = m_answers.front();
            m_answers.pop_front();
            return a;
        });
    }
    void TearDown() override {
        fw::SetAnswerer({});
        BackupTest::TearDown();
    }

    std::unique_ptr<CLTAutoBKDlg> MakeDlg() {
        return std::make_unique<CLTAutoBKDlg>(Suite(), FixedBackupTime(kMonday));
    }
    static void Press(QWidget* dlg, int id) {
        auto* button = fw::FindControl<QPushButton>(dlg, id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    // Runs `act` on dialog 129 as soon as it is shown.
    static void OnModalStop(std::function<void(CStop*)> act) { OnModal<CStop>(std::move(act)); }
    static bool WaitClosed(CLTAutoBKDlg& dlg) {
        return QTest::qWaitFor([&] { return !dlg.isVisible(); }, 60000);
    }
    // `folders` × `perFolder` files of a few kilobytes, and a few of several megabytes.
    void ManyFiles(int folders, int perFolder) {
        for (int f = 0; f < folders; ++f)
            for (int i = 0; i < perFolder; ++i)
                WriteFile(m_src / ("d" + std::to_string(f)) / ("file" + std::to_string(i)),
                          std::string(2000 + i, char('a' + f % 26)), kMonday);
        for (int f = 0; f < folders; f += 10)
            WriteFile(m_src / ("d" + std::to_string(f)) / "large.bin", std::string(3 << 20, 'L'),
                      kMonday);
    }
    // Every file in the backup under its real name is whole, and no temporary is left.
    void ExpectNoPartialFiles() {
        EXPECT_TRUE(TempFiles(m_backup).empty());
        const fs::path copy = m_backup / "CMN" / "1" / "DATABASE";
        int checked = 0;
        for (const auto& e : fs::recursive_directory_iterator(copy)) {
            if (!e.is_regular_file())
                continue;
            const fs::path source = m_src / fs::relative(e.path(), copy);
            ASSERT_EQ(fs::file_size(e.path()), fs::file_size(source)) << e.path();
            ++checked;
        }
        EXPECT_GT(checked, 0);
    }

    struct Asked {
        std::string text;
        int style;
    };
    std::vector<Asked> m_asked;
    std::deque<int> m_answers;
    std::function<void(const QString&)> m_onAsk;
    fs::path m_src;
};

TEST_F(BackupWindow, RunsToTheEndMarkingEachStageAndClosesItself) {
    const std::string deep = "a folder name long enough to be shortened in the middle of the line";
    WriteFile(m_src / "0.txt", "0", kMonday);
    WriteFile(m_src / deep / "b.txt", "b", kMonday); // the last file copied
    auto dlg = MakeDlg();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("サブディスクへのコピー"));
    EXPECT_FALSE(dlg->windowFlags() & Qt::WindowSystemMenuHint);
    auto* list = fw::FindControl<QTableWidget>(dlg.get(), bkid::kCtlList);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowCount(), 8);
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(list->item(row, 1)->text().toStdString(), BkString(kStrRowCounting + row));
    for (int id : {bkid::kCtlStatus1, bkid::kCtlStatus2, bkid::kCtlProgress})
        EXPECT_TRUE(fw::FindControl(dlg.get(), id)->isHidden()) << id;
    EXPECT_EQ(fw::FindControl<QPushButton>(dlg.get(), bkid::kCtlCancel)->text(),
              QStringLiteral("ｷｬﾝｾﾙ"));

    QImage shown;
    m_onAsk = [&](const QString&) { shown = dlg->grab().toImage(); };
    dlg->show();
    ASSERT_TRUE(WaitClosed(*dlg));
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    ASSERT_NE(dlg->Outcome(), nullptr);
    EXPECT_TRUE(dlg->Completed());
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(m_asked[0].text, BkString(kStrCopyFinished));
    EXPECT_EQ(m_asked[0].style, fw::kOk); // no icon
    EXPECT_EQ(ReadFile(m_backup / "CMN/1/DATABASE" / deep / "b.txt"), "b");

    // The database group ends with the calibration stage (row 7): the one marked row.
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(list->item(row, 0)->text(), row == 7 ? QStringLiteral(">>") : QString()) << row;
    EXPECT_TRUE(list->item(7, 1)->isSelected());
    EXPECT_EQ(dlg->Status().copied, 2u);
    EXPECT_EQ(dlg->Status().line2.toStdString(),
              (m_backup / "CMN/1/DATABASE" / deep / "b.txt").string());

    // The picture while message 104 was up: a full bar.
    ASSERT_FALSE(shown.isNull());
    const QRect bar = dlg->StatusRects().bar;
    EXPECT_EQ(shown.pixelColor(bar.left() + 3, bar.top() + 2), QColor(0, 200, 0));
    EXPECT_EQ(shown.pixelColor(bar.right() - 3, bar.top() + 2), QColor(0, 200, 0));
    if (const char* dir = std::getenv("VELVIX_BACKUP_SNAPSHOT"))
        shown.save(QString::fromUtf8(dir) + QStringLiteral("/ltautobk_window.png"));
}

TEST_F(BackupWindow, ProgressBarShowsTheShareCopiedWithinItsRectangle) {
    QImage image(400, 80, QImage::Format_RGB32);
    const StatusAreaRects rects{QRect(0, 0, 400, 20), QRect(0, 25, 400, 20), QRect(0, 50, 400, 25)};
    const QPalette palette = QApplication::palette();
    auto greenOnRow = [&](const StatusView& view) {
        image.fill(Qt::white);
        QPainter p(&image);
        DrawStatusArea(p, rects, view, QApplication::font(), palette);
        p.end();
        int green = 0;
        for (int x = 0; x < image.width(); ++x)
            green += image.pixelColor(x, rects.bar.top() + 2) == QColor(0, 200, 0) ? 1 : 0;
        return green;
    };
    // The border's left column is drawn over the bar.
    EXPECT_EQ(greenOnRow({"a", "b", 4, 1}), 100 - 1);
    EXPECT_EQ(greenOnRow({"a", "b", 3, 2}), 266 - 1);
    EXPECT_EQ(greenOnRow({"a", "b", 3, 5}), 400 - 2); // never past its rectangle
    EXPECT_EQ(greenOnRow({"a", "b", 0, 0}), 0);       // no total yet: no bar
    // With bytes counted the bar shows their share, not the files': 99 files of 100 are
    // through, but the last holds most of the bytes.
    EXPECT_EQ(greenOnRow({"a", "b", 100, 99, 1000, 100}), 40 - 1);
    EXPECT_EQ(greenOnRow({"a", "b", 100, 100, 1000, 1000}), 400 - 2);
    EXPECT_EQ(greenOnRow({"a", "b", 1, 1, uint64_t{1} << 62, uint64_t{1} << 61}), 200 - 1);
}

// When a message comes up the status lines name the file it is about, not one the
// repaints went past earlier: here the last of many files fails to copy.
TEST_F(BackupWindow, StatusNamesTheFileAtHandWhenAMessageComesUp) {
    for (int i = 0; i < 600; ++i)
        WriteFile(m_src / ("a" + std::to_string(1000 + i)), std::string(2000, 'a'), kMonday);
    const fs::path copy = m_backup / "CMN" / "1" / "DATABASE";
    WriteFile(m_src / "z-fails", "new", 2000);
    WriteFile(copy / "z-fails" / "inside.txt", "a folder in the way of the copy", 1000);
    SetTimes(copy / "z-fails", 1000);

    auto dlg = MakeDlg();
    StatusView atMessage;
    m_onAsk = [&](const QString&) {
        if (m_asked.size() == 1)
            atMessage = dlg->Status();
    };
    dlg->show();
    ASSERT_TRUE(WaitClosed(*dlg));
    ASSERT_FALSE(m_asked.empty());
    EXPECT_NE(m_asked[0].text.find((m_src / "z-fails").string()), std::string::npos);
    EXPECT_EQ(atMessage.line1.toStdString(), (m_src / "z-fails").string());
    EXPECT_EQ(atMessage.line2.toStdString(), (copy / "z-fails").string());
    EXPECT_EQ(atMessage.copied, 601u);
}

// A backup on the disk of its data (as here, one temporary folder) is warned of beside
// the window, once; the run does not wait for it and goes on to its end.
TEST_F(BackupWindow, SameDiskWarningComesUpBesideTheWindowAndTheRunGoesOn) {
    WriteFile(m_src / "a.txt", "a", kMonday);
    auto dlg = MakeDlg();
    QList<QMessageBox*> warnings;
    QImage shown;
    m_onAsk = [&](const QString&) {
        warnings = dlg->findChildren<QMessageBox*>();
        shown = dlg->grab().toImage();
    };
    dlg->show();
    ASSERT_TRUE(WaitClosed(*dlg));
    EXPECT_TRUE(dlg->Completed());
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(m_asked[0].text, BkString(kStrCopyFinished));
    ASSERT_EQ(warnings.size(), 1);
    QMessageBox* box = warnings[0];
    EXPECT_EQ(box->objectName(), QStringLiteral("warning_%1").arg(kStrSameDisk));
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->text().toStdString(),
              FormatString(BkString(kStrSameDisk), {m_backup.string() + "/"}));
    if (const char* dir = std::getenv("VELVIX_BACKUP_SNAPSHOT")) {
        box->grab().save(QString::fromUtf8(dir) + QStringLiteral("/ltautobk_warning.png"));
        shown.save(QString::fromUtf8(dir) + QStringLiteral("/ltautobk_window_warned.png"));
    }
}

TEST_F(BackupWindow, DamageFlagStopsUnlessResetIsConfirmed) {
    WriteFile(m_src / "a.txt", "a", kMonday);
    const fs::path flag = m_src / kDamageFlagName;
    WriteFile(flag, "", kMonday);

    // "コピーを中断する": the window closes, nothing is copied or logged.
    {
        OnModalStop([](CStop* stop) { Press(stop, bkid::kCtlStopCopy); });
        auto dlg = MakeDlg();
        dlg->show();
        ASSERT_TRUE(WaitClosed(*dlg));
        EXPECT_EQ(dlg->Outcome(), nullptr);
        EXPECT_TRUE(fs::exists(flag));
        EXPECT_FALSE(fs::exists(m_backup));
        EXPECT_TRUE(m_asked.empty());
    }
    // Reset, No to 114: the dialog stays and the flag too; reset, Yes: the flag goes and
    // the run starts.
    bool openAfterNo = false;
    bool flagAfterNo = false;
    m_answers = {fw::kIdNo, fw::kIdYes};
    OnModalStop([&](CStop* stop) {
        Press(stop, bkid::kCtlResetFlag);
        openAfterNo = stop->isVisible();
        flagAfterNo = fs::exists(flag);
        Press(stop, bkid::kCtlResetFlag);
    });
    auto dlg = MakeDlg();
    dlg->show();
    ASSERT_TRUE(WaitClosed(*dlg));
    EXPECT_TRUE(openAfterNo);
    EXPECT_TRUE(flagAfterNo);
    EXPECT_FALSE(fs::exists(flag));
    EXPECT_TRUE(dlg->Completed());
    ASSERT_EQ(m_asked.size(), 3u);
    EXPECT_EQ(m_asked[0].text, BkString(kStrResetQuestion));
    EXPECT_EQ(m_asked[0].style, fw::kYesNo); // no icon
    EXPECT_EQ(m_asked[2].text, BkString(kStrCopyFinished));
    EXPECT_TRUE(fs::exists(m_backup / "CMN/1/DATABASE/a.txt"));
}

TEST_F(BackupWindow, CancelBeforeCountingClosesAtOnce) {
    WriteFile(m_src / "a.txt", "a", kMonday);
    auto dlg = MakeDlg();
    dlg->show();
    Press(dlg.get(), bkid::kCtlCancel);
    EXPECT_FALSE(dlg->isVisible());
    QTest::qWait(50);
    EXPECT_FALSE(dlg->WorkerRunning());
    EXPECT_EQ(dlg->Outcome(), nullptr);
    EXPECT_FALSE(fs::exists(m_backup));
    EXPECT_TRUE(m_asked.empty());
}

// Cancel once while copying: question 103 (No the default) at the next entry; No goes on.
// One flat folder, so that the next entry is never in a parent folder (a stop request seen
// on the way back from a folder ends the run without asking).
TEST_F(BackupWindow, CancelWhileCopyingAsksAndNoResumes) {
    // Enough files that the window sees the copy under way even when the machine is busy
    // and its status arrives late.
    constexpr int kFiles = 4000;
    for (int i = 0; i < kFiles; ++i)
        WriteFile(m_src / ("file" + std::to_string(10000 + i)), std::string(3000, 'f'), kMonday);
    auto dlg = MakeDlg();
    bool pressed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!pressed && dlg->Status().total > 0 && dlg->Status().copied >= 1) {
            pressed = true;
            Press(dlg.get(), bkid::kCtlCancel);
        }
    });
    poll.start(1);
    m_answers = {fw::kIdNo};
    dlg->show();
    ASSERT_TRUE(WaitClosed(*dlg));
    ASSERT_TRUE(pressed);
    ASSERT_EQ(m_asked.size(), 2u);
    EXPECT_EQ(m_asked[0].text, BkString(kStrStopQuestion));
    EXPECT_EQ(m_asked[0].style, fw::kYesNo | fw::kIconQuestion | fw::kDefaultButton2);
    EXPECT_EQ(m_asked[1].text, BkString(kStrCopyFinished));
    EXPECT_TRUE(dlg->Completed());
    EXPECT_EQ(dlg->Outcome()->filesCopied, static_cast<uint32_t>(kFiles));
    ExpectNoPartialFiles();
}

// Closing the window in the middle of the copy (Cancel twice, or the window destroyed)
// ends and joins the worker; files in the backup are whole and the log says not completed.
TEST_F(BackupWindow, ClosingWhileCopyingEndsTheWorkerCleanly) {
    ManyFiles(30, 40);
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "Cancel twice");
        fs::remove_all(m_backup);
        m_asked.clear();
        auto dlg = MakeDlg();
        bool closed = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (closed || !dlg || dlg->Status().total == 0 || dlg->Status().copied < 100)
                return;
            closed = true;
            if (destroy) {
                dlg.reset();
            } else {
                Press(dlg.get(), bkid::kCtlCancel);
                Press(dlg.get(), bkid::kCtlCancel);
            }
        });
        poll.start(1);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 60000));
        if (dlg) {
            EXPECT_FALSE(dlg->isVisible());
            EXPECT_FALSE(dlg->WorkerRunning());
            ASSERT_NE(dlg->Outcome(), nullptr);
            EXPECT_FALSE(dlg->Completed());
        }
        QTest::qWait(20); // late queued signals of the ended worker
        EXPECT_TRUE(m_asked.empty());
        ExpectNoPartialFiles();
        const auto log = Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].completed, 0);
    }
}

} // namespace
