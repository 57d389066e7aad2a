// velvix-screens: opens the windows of the suite's four programs one after another and
// writes each as a PNG picture, so that every screen can be looked at on one sheet
// (scripts/screens.sh runs it at two screen sizes and makes the index page).
//
//   velvix-screens kvt OUTDIR PATIENT PHOTO FRONTAL_ID SAGITTAL_ID
//   velvix-screens viewer3d OUTDIR FILE.qnd
//   velvix-screens stepview OUTDIR
//   velvix-screens backup OUTDIR
//
// The screen is the platform's (the script gives the offscreen platform a screen of the
// wanted size); main windows are shown maximised, dialogs at their own size. Questions the
// programs ask are answered "OK" and printed. Pictures are named PROGRAM-WINDOW.png.
#include "../stepview/stepview_fixture.h"

#include "backup/backup_time.h"
#include "backup/ltautobk_dlg.h"
#include "framework/ask.h"
#include "framework/frame.h"
#include "framework/png_output.h"
#include "framework/qt_japanese.h"
#include "kvt/app/analysis_document.h"
#include "kvt/app/child_frame.h"
#include "kvt/app/kvt_app.h"
#include "kvt/app/main_frame.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"
#include "kvt/app/set_calib_dlg.h"
#include "kvt/horizontal/ui/new_horz_dlg.h"
#include "kvt/tracking/his_dlg.h"
#include "outside/profile.h"
#include "outside/qntools.h"
#include "outside/tools_draw.h"
#include "stepview/about_dlg.h"
#include "stepview/main_frame.h"
#include "stepview/stepview_app.h"
#include "viewer3d/qn3d_data.h"
#include "viewer3d/viewer_dlg.h"
#include "viewer3d/viewer_start.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// These three are shared by the tours: Shot() reads the folder and keeps both counts, and main()
// turns the counts into the summary line and the exit status.
QString g_outDir;
int g_written = 0;
int g_failed = 0;

// Brings windows to a state fit for a picture. Layout requests go first so that sizes are final
// before painting. Deferred deletions are sent explicitly because processEvents() does not deliver
// them when no event loop is running. Handling events can post new ones, so the pass is repeated.
void Settle(int rounds = 3) {
    for (int pass = 0; pass < rounds; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Takes a null widget on purpose: callers pass what they found, and a window that did not appear
// is counted as missing while the tour goes on.
void Shot(QWidget* widget, const QString& name) {
    if (!widget) {
        std::fprintf(stderr, "screens: %s: no window\n", qPrintable(name));
        ++g_failed;
        return;
    }
    Settle();
    // grab() renders the widget and its children, not the screen, so other windows that cover it
    // do not appear in the picture.
    const QImage image = widget->grab().toImage();
    std::string error;
    const QString path = g_outDir + QLatin1Char('/') + name + QStringLiteral(".png");
    // Any result other than Written counts as a missing picture, and so makes the exit status
    // nonzero.
    if (WritePngAtomically(image, path.toStdString(), &error) != PngWriteResult::Written) {
        std::fprintf(stderr, "screens: cannot write %s: %s\n", qPrintable(path), error.c_str());
        ++g_failed;
        return;
    }
    ++g_written;
    std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
}

// Shows `dialog` at its own size, pictures it and closes it.
void ShotDialog(QDialog* dialog, const QString& name) {
    // show() returns at once where exec() would block until the dialog closed. The dialog belongs
    // to the caller, which must keep it alive until this function returns.
    dialog->show();
    Settle();
    Shot(dialog, name);
    dialog->reject();
    Settle();
}

// Pictures the next modal window that shows within a few seconds, then runs `close` on it
// (reject when none is given).
void ShotNextModal(const QString& name, std::function<void(QDialog*)> close = {}) {
    // Must be called before the command that opens the window: a modal dialog blocks its caller,
    // and only a timer still runs inside its event loop. The timer has no parent and deletes
    // itself after its one use. The counter is shared through a pointer because the captures of
    // the lambda are const.
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, name, close] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // At 20 ms a tick, 500 tries give up after about ten seconds. Then Shot() gets a null
        // widget and records the picture as missing.
        if (!dialog && ++*tries < 500)
            return;
        timer->stop();
        timer->deleteLater();
        if (!dialog) {
            Shot(nullptr, name);
            return;
        }
        Shot(dialog, name);
        if (close)
            close(dialog);
        else
            dialog->reject();
    });
    timer->start(20);
}

// Answers every question "OK"; with a `prefix`, the window that asks is pictured first
// (PREFIX-question-N), since some windows close once their question is answered.
void AnswerEverythingOk(const QString& prefix = {}) {
    // The answerer is called in place of a message box, so no question can stop the run. The
    // counter belongs to the installed lambda and starts again with each call of this function;
    // the first picture for the prefix backup is backup-question-1.
    fw::SetAnswerer([prefix, asked = 0](const QString& text, int) mutable {
        std::printf("question: %s\n", qPrintable(text.simplified()));
        QWidget* window = QApplication::activeModalWidget();
        if (!window)
            window = QApplication::activeWindow();
        if (!prefix.isEmpty() && window)
            Shot(window, QStringLiteral("%1-question-%2").arg(prefix).arg(++asked));
        return static_cast<int>(fw::kIdOk);
    });
}

// ---- the analysis program ----

int TourAnalysisProgram(const QStringList& args) {
    if (args.size() != 4) {
        std::fputs("kvt OUTDIR PATIENT PHOTO FRONTAL_ID SAGITTAL_ID\n", stderr);
        return 2;
    }
    const QString patient = args[0];
    const QString frontalId = args[2];
    const QString sagittalId = args[3];
    AnswerEverythingOk();
    CKVTApp app(CProfile(CQNTools::GetProfilePath()));
    // The launcher reports success without starting anything, so commands that would run another
    // program of the suite go on as usual.
    app.SetLauncher([](const QString&, const QStringList&) { return true; });
    // The registered frontal analysis, opened by patient, photo and analysis identifiers.
    if (!app.InitInstance({patient + args[1] + frontalId})) {
        std::fputs("screens: the analysis program did not start on the frontal analysis\n",
                   stderr);
        return 1;
    }
    CMainFrame* main = app.MainFrame();
    main->showMaximized();
    Settle();
    std::vector<CAnalysisDocument*> docs = app.AnalysisDocuments();
    if (docs.empty()) {
        std::fputs("screens: no analysis window\n", stderr);
        return 1;
    }
    CAnalysisDocument* doc = docs.front();
    Shot(main, QStringLiteral("kvt-analysis"));

    fw::CommandRegistry& commands = main->Commands();
    using namespace kvtid;
    const struct {
        int command;
        const char* name;
    } further[] = {{kCmdPathList, "kvt-path-list"},
                   {kCmdVelocity, "kvt-velocity"},
                   {kCmdPathGraph, "kvt-path-graph"}};
    for (const auto& f : further) {
        // The command before may have opened a window that is now active, so the analysis window
        // is brought back to the front for each command.
        doc->AnalysisFrame()->ActivateFrame();
        Settle();
        // A refused command is only reported. The picture is still taken and the count of failures
        // does not change.
        if (!commands.Trigger(f.command))
            std::fprintf(stderr, "screens: %s: command refused\n", f.name);
        Shot(main, QString::fromUtf8(f.name));
    }
    main->MdiArea()->tileSubWindows();
    Shot(main, QStringLiteral("kvt-tiled"));
    main->MdiArea()->cascadeSubWindows();
    Shot(main, QStringLiteral("kvt-cascaded"));

    // The cascade left the windows small and overlapping; the calibration is pictured with the
    // analysis window filling the area.
    doc->AnalysisFrame()->ActivateFrame();
    if (QMdiSubWindow* sub = doc->AnalysisFrame()->SubWindow())
        sub->showMaximized();
    Settle();
    if (commands.Trigger(kCmdCalibration)) {
        Shot(main, QStringLiteral("kvt-calibration"));
        // Cancelling leaves the calibration before the tracking command is given.
        commands.Trigger(kCmdCalibCancel);
    }

    // The tracking screen, its marker dialog first.
    ShotNextModal(QStringLiteral("kvt-tracking-screen"), [](QDialog* screen) {
        if (auto* his = qobject_cast<CHisDlg*>(screen)) {
            ShotNextModal(QStringLiteral("kvt-marker-dialog"), [](QDialog* marker) {
                marker->reject();
            });
            his->OnMarkerSetting();
        }
        screen->reject();
    });
    commands.Trigger(kCmdTracking);
    Settle();
    // The poll is armed before the command because the settings dialog holds up Trigger() until it
    // is closed. The about box below follows the same order.
    ShotNextModal(QStringLiteral("kvt-settings"));
    commands.Trigger(kCmdSettings);
    Settle();
    ShotNextModal(QStringLiteral("kvt-about"));
    commands.Trigger(kCmdAbout);
    Settle();

    // Dialogs of the start-up and of the calibration.
    {
        // These dialogs are built directly with the main window as parent, not through their
        // commands, so the program does not act on a choice. Each one lives on the stack and is
        // closed by ShotDialog() before the next is built.
        uint8_t direction = 0;
        CNewOperationSelect select(direction, main);
        ShotDialog(&select, QStringLiteral("kvt-select-operation"));
        int32_t choice = 0;
        CNewCombinationSelectDlg combination(choice, main);
        ShotDialog(&combination, QStringLiteral("kvt-select-combination"));
        CNewHorzDlg pairs(0, app.State(), main);
        ShotDialog(&pairs, QStringLiteral("kvt-select-horizontal-pair"));
        CSetCalibDlg calib(main);
        ShotDialog(&calib, QStringLiteral("kvt-calibration-distance"));
    }

    // The comparison window, empty.
    if (fw::DocTemplate* compare = app.Template(kTplCompare);
        compare && compare->OpenDocumentFile({})) {
        if (fw::ChildFrame* active = main->ActiveChild(); active && active->SubWindow())
            active->SubWindow()->showMaximized();
        Shot(main, QStringLiteral("kvt-compare"));
    }

    // A horizontal analysis of the frontal and the sagittal analysis.
    const std::string base = app.State().m_strMovaDir + patient.toStdString() + "/";
    app.m_strHorzFrontalPath = base + frontalId.toStdString() + ".kvt";
    app.m_strHorzSagittalPath = base + sagittalId.toStdString() + ".kvt";
    if (fw::DocTemplate* horz = app.Template(kTplHorizontal); horz && horz->OpenDocumentFile({})) {
        if (fw::ChildFrame* active = main->ActiveChild(); active && active->SubWindow())
            active->SubWindow()->showMaximized();
        Shot(main, QStringLiteral("kvt-horizontal"));
        main->MdiArea()->tileSubWindows();
        Shot(main, QStringLiteral("kvt-horizontal-tiled"));
    } else {
        std::fputs("screens: no horizontal analysis window\n", stderr);
        ++g_failed;
    }
    // The tour has nothing to save, so the documents are marked unmodified before the application
    // goes out of scope.
    for (fw::Document* d : app.Docs().Documents())
        d->SetModifiedFlag(false);
    return 0;
}

// ---- the 3-D viewer ----

int TourViewer(const QStringList& args) {
    if (args.size() != 1) {
        std::fputs("viewer3d OUTDIR FILE.qnd\n", stderr);
        return 2;
    }
    AnswerEverythingOk();
    const CProfile profile(CQNTools::GetProfilePath());
    const ViewerSettings settings = ViewerSettings::Read(profile);
    CQn3DData data;
    // The data is loaded before the dialog is built; without it there is nothing to show, and the
    // tour ends with status 1 and no picture.
    if (!LoadStartData(args[0], settings, data))
        return 1;
    CQN3DViewerDlg dlg(data, settings, profile);
    dlg.show();
    Settle();
    // The first picture shows the dialog at its own size, the second shows how its layout uses the
    // whole screen.
    Shot(&dlg, QStringLiteral("viewer3d"));
    dlg.showMaximized();
    Settle();
    Shot(&dlg, QStringLiteral("viewer3d-maximised"));
    dlg.reject();
    return 0;
}

// ---- the step viewer ----

int TourStepviewer(const QStringList& args) {
    if (!args.isEmpty()) {
        std::fputs("stepview OUTDIR\n", stderr);
        return 2;
    }
    AnswerEverythingOk();
    const QString folder = g_outDir + QStringLiteral("/.steps");
    // A run that was broken off may have left its steps here, and they would mix with the new
    // ones.
    QDir(folder).removeRecursively();
    if (!svtest::BuildFixture(folder)) {
        std::fputs("screens: cannot write the illustration folder\n", stderr);
        return 1;
    }
    CStepviewApp app;
    app.InitInstance({folder, QString()});
    Settle();
    // The frame may be null. Shot() then counts the picture as missing, and the direct calls on
    // the frame below are guarded.
    QWidget* frame = app.MainFrame();
    Shot(frame, QStringLiteral("stepview-overview"));
    app.ChooseCategory(2);
    app.ChooseStep(2);
    Shot(frame, QStringLiteral("stepview-step"));
    if (frame) {
        frame->showMaximized();
        Shot(frame, QStringLiteral("stepview-step-maximised"));
    }
    {
        CStepviewAboutDlg about(frame);
        ShotDialog(&about, QStringLiteral("stepview-about"));
    }
    if (frame)
        frame->close();
    // The window is closed and its pending events are handled before the folder it shows is
    // deleted.
    Settle();
    QDir(folder).removeRecursively();
    return 0;
}

// ---- the backup ----

int TourBackup(const QStringList& args) {
    if (!args.isEmpty()) {
        std::fputs("backup OUTDIR\n", stderr);
        return 2;
    }
    // With a prefix, each question also gives a picture of the window that asks it, before the
    // answer lets the backup go on.
    AnswerEverythingOk(QStringLiteral("backup"));
    CLTAutoBKDlg dlg(CProfile(GetIniFileName()), FixedBackupTime(std::time(nullptr)));
    // The window as the copy starts, then once the worker has finished (or after 20 s).
    QTimer::singleShot(200, &dlg, [&dlg] { Shot(&dlg, QStringLiteral("backup")); });
    auto* poll = new QTimer(&dlg);
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, &dlg, [&dlg, poll, waited] {
        // The count goes up only while the worker runs, so a quick backup is pictured at the first
        // tick. At 100 ms a tick, 200 ticks are the 20 seconds of the limit, after which the
        // picture is taken all the same.
        if (dlg.WorkerRunning() && ++*waited < 200)
            return;
        poll->stop();
        Shot(&dlg, QStringLiteral("backup-finished"));
        // Rejecting the dialog ends exec() below, so the tour cannot hang on an open window.
        dlg.reject();
    });
    // Polling starts at 300 ms, after the first picture at 200 ms. Otherwise a backup that
    // finished at once could close the dialog before that picture was taken.
    QTimer::singleShot(300, poll, [poll] { poll->start(100); });
    dlg.exec();
    Settle();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velvix-screens"));
    // Fonts and Japanese texts are set up before a tour creates its first window, so that the
    // pictures show them throughout.
    InstallJapaneseFontSubstitutes();
    InstallQtJapanese(qapp);
    QApplication::setFont(QFont(QString::fromUtf8(kUiFontFamily), 9));
    // Qt removes its own options, such as -platform, from the argument list. The positions below
    // therefore count only this program's arguments.
    QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fputs("velvix-screens kvt|viewer3d|stepview|backup OUTDIR ...\n", stderr);
        return 2;
    }
    const QString program = args[1];
    g_outDir = args[2];
    QDir().mkpath(g_outDir);
    // The tours receive only what follows OUTDIR: four values for kvt, one for viewer3d and none
    // for the other two.
    args = args.mid(3);
    // Status 2 stands for wrong usage and stays in place when no program name matches.
    int status = 2;
    if (program == QLatin1String("kvt"))
        status = TourAnalysisProgram(args);
    else if (program == QLatin1String("viewer3d"))
        status = TourViewer(args);
    else if (program == QLatin1String("stepview"))
        status = TourStepviewer(args);
    else if (program == QLatin1String("backup"))
        status = TourBackup(args);
    else
        std::fprintf(stderr, "screens: no program %s\n", qPrintable(program));
    std::printf("%d pictures written, %d missing\n", g_written, g_failed);
    // A failed tour keeps its own status. A tour that ran to its end still gives 1 when a picture
    // is missing, so a calling script notices an incomplete sheet.
    return status != 0 ? status : (g_failed ? 1 : 0);
}
