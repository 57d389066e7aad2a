/*
 * Gives each test a temporary folder with its own database, photo folder and settings, and runs
 * the application against them. A test first stores its records and movies, then registers its
 * dialog answers, and then calls Start, which replaces the previous application with a new one.
 * Messages and program launches are collected in the fixture instead of reaching the user or the
 * system, so they survive from one application to the next until a test clears them.
 */
#include "suite_fixture.h"

#include "framework/ask.h"
#include "kvt/appcore/app_state.h"
#include "kvt/video/movie_writer.h"
#include "outside/profile.h"
#include "outside/qntools.h"
#include "outside/recordlink_ops.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QMenu>

#include <atomic>
#include <cstdlib>
#include <filesystem>

void SuiteTest::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    // The folder strings end in a slash because paths are made by plain concatenation throughout.
    m_root = m_dir.path().toStdString() + "/";
    m_dbDir = m_root + "db/";
    m_photoDir = m_root + "photo/";
    std::filesystem::create_directories(m_dbDir);
    std::filesystem::create_directories(m_photoDir);
    // The variable has to be set before GetProfilePath is called below, so that the profile is the
    // one in the test's folder.
    setenv(kSettingsDirVariable, (m_root + "settings").c_str(), 1);
    CProfile profile(CQNTools::GetProfilePath());
    ASSERT_TRUE(profile.WriteProfileString("DB_DIR", "DATABASE", m_dbDir));
    ASSERT_TRUE(profile.WriteProfileString("DB_DIR", "PHOTO", m_photoDir));
    // Each message is recorded and answered from the front of m_answers; with no answer queued it
    // is answered OK, so a message does not hold up a test.
    fw::SetAnswerer([this](const QString& text, int) {
        m_asked.push_back(text);
        if (m_answers.empty())
            return static_cast<int>(fw::kIdOk);
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    });
}

void SuiteTest::TearDown() {
    // The application goes first, while messages can still be answered; Settle then carries out
    // deletions it left pending. The answerer holds this fixture's pointer, so it is removed last.
    m_app.reset();
    Settle();
    fw::SetAnswerer({});
}

void SuiteTest::Settle() {
    // A pass can post more (a layout that resizes a child posts the child's layout), so a
    // few passes; three cover the frame, its MDI child and the view inside.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        // Deferred deletions are sent explicitly because processEvents does not deliver them when
        // called outside an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void SuiteTest::ShowFrameAt(fw::ChildFrame* frame, QSize size) {
    ASSERT_NE(frame, nullptr);
    QMdiSubWindow* sub = frame->SubWindow();
    // A frame without an MDI window around it is sized directly, with no border to allow for.
    if (!sub) {
        frame->resize(size);
        frame->show();
        Settle();
        EXPECT_EQ(frame->size(), size);
        return;
    }
    // A maximised or minimised child would not keep the size asked for, so it is brought back to
    // normal first.
    sub->showNormal();
    frame->show();
    Settle();
    // The child's own border and title bar around the frame widget stay as they are.
    sub->resize(sub->size() - frame->size() + size);
    Settle();
    EXPECT_EQ(frame->size(), size);
}

bool SuiteTest::ChooseFromContextMenu(QWidget* widget, QPoint pos, const QString& text) {
    bool chosen = false;
    // The timer is queued before the menu is requested, because a menu run modally blocks the
    // sendEvent call below until it closes.
    QTimer::singleShot(0, widget, [&chosen, text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // The search also reaches actions in submenus, and a matching but disabled action is
        // passed over, leaving the result false.
        for (QAction* action : menu->findChildren<QAction*>()) {
            if (action->text() == text && action->isEnabled()) {
                action->trigger();
                chosen = true;
                break;
            }
        }
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &event);
    // Also lets the timer fire if no menu opened, while the local flag it refers to still exists.
    Settle();
    return chosen;
}

void SuiteTest::AddPatient(const std::string& birthDate) {
    PatientRecord rec;
    rec.m_strRegNo = kPatient;
    rec.m_strName = "見本 花子";
    rec.m_strKana = "ミホン ハナコ";
    rec.m_strSex = "2";
    rec.m_strBirthDate = birthDate;
    rec.m_strPatientId = "DEMO-1";
    rec.m_strComment = "test patient";
    ASSERT_EQ(SavePatientRecord(m_dbDir, rec), 0);
}

// Stores the photo record and creates the folder, but writes no movie; the caller puts a file at
// the returned path.
std::string SuiteTest::RegisterMovie(int movieType) {
    const std::string path = MoviePathFor(m_photoDir, kPatient, kPhoto, movieType);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    PhotoRecord photo;
    photo.m_strPatientKey = kPatient;
    photo.m_strPhotoId = kPhoto;
    photo.m_strDate = "20240102";
    photo.m_nMovieType = movieType;
    EXPECT_EQ(SavePhotoRecord(m_dbDir, photo), 0);
    return path;
}

// Writes ten identical frames of one colour. The low byte of rgb is red, so 0x0000FF gives a red
// movie; each row is 64 × 3 = 192 bytes.
std::string SuiteTest::AddMovie(uint32_t rgb) {
    const std::string path = RegisterMovie(1);
    MovieWriterOptions options;
    options.format = "avi";
    options.codec = "mpeg4";
    options.width = 64;
    options.height = 48;
    options.qscale = 2;
    CMovieWriter writer;
    EXPECT_TRUE(writer.Open(path, options)) << writer.Error();
    std::vector<uint8_t> picture(64 * 48 * 3);
    for (size_t i = 0; i < picture.size(); i += 3) {
        picture[i] = static_cast<uint8_t>(rgb & 0xFF);
        picture[i + 1] = static_cast<uint8_t>((rgb >> 8) & 0xFF);
        picture[i + 2] = static_cast<uint8_t>((rgb >> 16) & 0xFF);
    }
    for (int f = 0; f < 10; ++f)
        EXPECT_TRUE(writer.WriteFrame(picture.data(), 64 * 3));
    // The writer is finished before the path is handed back, so callers get a completed file.
    EXPECT_TRUE(writer.Finish()) << writer.Error();
    return path;
}

// Stores only the database record; a test that needs the matching data file has to write it
// itself.
void SuiteTest::AddAnalysisRecord(const std::string& id, const std::string& type,
                                  const std::string& photoId, const std::string& date,
                                  const std::string& comment) {
    MovaRecord rec;
    rec.m_strPatientKey = kPatient;
    rec.m_strAnalysisId = id;
    rec.m_strType = type;
    rec.m_strPhotoId = photoId;
    rec.m_strDate = date;
    rec.m_strComment = comment;
    ASSERT_EQ(SaveMovaRecord(m_dbDir, rec), 0);
}

CKVTApp& SuiteTest::MakeApp() {
    static std::atomic<int> counter{0};
    // The old application is destroyed and its pending deletions are run before the new one is
    // built, so the two never overlap.
    m_app.reset();
    Settle();
    m_app = std::make_unique<CKVTApp>(CProfile(CQNTools::GetProfilePath()));
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for successive applications within one process.
    m_listenerName =
        QStringLiteral("velvix-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(counter++);
    m_app->SetListenerName(m_listenerName);
    // Launches are only noted and reported as successful, so no external viewer is started.
    m_app->SetLauncher([this](const QString& program, const QStringList& args) {
        m_launched.emplace_back(program, args);
        return true;
    });
    return *m_app;
}

// Settings made on an earlier application do not carry over. A test that needs its own launcher or
// movie factory calls MakeApp, sets it, and then calls InitInstance.
bool SuiteTest::Start(const std::string& arg) {
    return MakeApp().InitInstance({QString::fromStdString(arg)});
}
