#pragma once
// A suite root of its own for each GUI test: settings folder (VELVIX_SETTINGS_DIR),
// database with a patient, a small real movie registered as a photo, and an application
// object whose questions, viewer start and listener are the test's.

#include "framework/frame.h"
#include "kvt/app/kvt_app.h"
#include "tests/support/on_modal.h"

#include <QApplication>
#include <QColor>
#include <QPoint>
#include <QSize>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable test output for Qt values.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QColor& c, std::ostream* os) {
    *os << c.name().toStdString();
}

inline constexpr const char* kPatient = "0000000001";
inline constexpr const char* kPhoto = "0000000007";

class SuiteTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Patient kPatient with the given birth date.
    void AddPatient(const std::string& birthDate);
    // Writes a 64 × 48 movie of 10 frames in `rgb` as photo kPhoto (".avi") and registers
    // it; returns its path.
    std::string AddMovie(uint32_t rgb = 0x1E1EC8);
    // Registers photo kPhoto with `movieType` (1 ".avi" … 5 ".mp4") and returns the path
    // its movie file must have; the caller writes the file.
    std::string RegisterMovie(int movieType);
    void AddAnalysisRecord(const std::string& id, const std::string& type,
                           const std::string& photoId, const std::string& date = "20240102",
                           const std::string& comment = "");

    // A new application object on this suite root.
    CKVTApp& MakeApp();
    // Start-up with one argument.
    bool Start(const std::string& arg);

    // Answers the next questions in order (then OK); every question is recorded.
    void Answer(std::initializer_list<int> answers) { m_answers.assign(answers); }
    std::vector<QString> m_asked;

    // Processes pending events, lays out what asked for it and deletes what was closed
    // (documents go from the event loop), until nothing of that is left.
    static void Settle();
    // Shows `frame` as a normal (not maximised) MDI child whose frame widget has exactly
    // `size`, and settles. A maximised child is fitted to the MDI area again by any later
    // layout pass (its activation after a dialog closes, a toolbar change), so a size given
    // to the frame widget of a maximised child lasts only until an event the test does not
    // control.
    static void ShowFrameAt(fw::ChildFrame* frame, QSize size);
    // Opens `widget`'s right-button menu at `pos` and chooses the item `text` (in a
    // submenu too) as a click does: the menu closes and is destroyed, then the events are
    // processed. False when no menu opened or it had no enabled item of that text.
    static bool ChooseFromContextMenu(QWidget* widget, QPoint pos, const QString& text);

    QTemporaryDir m_dir;
    std::string m_root;  // ends in "/"
    std::string m_dbDir; // DATABASE, ends in "/"
    std::string m_photoDir;
    std::unique_ptr<CKVTApp> m_app;
    std::vector<std::pair<QString, QStringList>> m_launched;
    QString m_listenerName; // local socket of the last application made

private:
    std::deque<int> m_answers;
};
