// Runs velvix-admin as a user would and checks the suite root and database it leaves.

#include "outside/profile.h"
#include "outside/qntools.h"
#include "outside/recordlink.h"

#include "tests/kvt/document/kvt_image.h"
#include "tests/support/run_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Folder for the tool's output streams; the fixture creates and removes it.
fs::path g_runDir;

// Runs the tool with an argument list (no shell).
RunResult admin(const std::vector<std::string>& args) {
    // RunProgram writes stdout.txt and stderr.txt under fixed names in g_runDir and truncates them
    // on each run, so calls through this helper must follow one another. The texts are already in
    // the returned RunResult, so a later call does not change an earlier result.
    return RunProgram(VELVIX_ADMIN, args, g_runDir);
}

// Every file and folder below `dir`.
std::set<fs::path> entries(const fs::path& dir) {
    // Holds paths only, so comparing two of these sets shows files that were added or removed but
    // not changed contents. The set is ordered, which makes the comparison independent of the
    // order in which the directory is walked.
    std::set<fs::path> all;
    for (auto& e : fs::recursive_directory_iterator(dir))
        all.insert(e.path());
    return all;
}

std::string readFile(const fs::path& file) {
    // A file that cannot be opened reads as an empty string, so a comparison with a movie's bytes
    // fails for a missing file as well as for a wrong one.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs SQL on the suite database directly, the way a damaged or foreign file would behave.
void execSql(const fs::path& dbFile, const char* sql) {
    sqlite3* db = nullptr;
    // A failed ASSERT returns from this helper only; the calling test runs on and has to notice
    // the effect through its own checks.
    ASSERT_EQ(sqlite3_open(dbFile.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // The connection is closed before the next run of the tool, so no handle of this process holds
    // a lock on the file.
    sqlite3_close(db);
}

// The tool does not decode movies; it checks that a file starts like one of its type.
std::string MovieBytes(const std::string& body) {
    // The length is given because the text starts with null bytes, where a plain C string would
    // end. It counts a whole ftyp box: 4 size bytes (0x14 = 20), "ftyp", "isom", 4 version bytes
    // and "isom" make 20. The literal is split after \x14 because the "f" of "ftyp" would
    // otherwise be read as one more hex digit.
    return std::string("\0\0\0\x14"
                       "ftypisom\0\0\0\x01isom",
                       20) +
           body;
}
const std::string kMovieText = MovieBytes("not really a movie");

// Gives each test an empty scratch folder with its own settings folder, output folder and a small
// movie, so a test starts with no suite set up and has to run "init" before anything else can
// succeed.
class SuiteAdmin : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time apart. Tests of one process
        // share the name, so whatever an interrupted run left there is removed first.
        m_dir = fs::temp_directory_path() / ("velvix_admin_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        g_runDir = m_dir / "run";
        // Must exist before the first run of the tool: the output files are opened in it while the
        // process is being spawned, and if that fails the program does not start and exitCode
        // stays -1.
        fs::create_directories(g_runDir);
        // RunProgram hands this process's environment to the tool, so setting the variable here is
        // enough to make the tool and the CProfile objects of the tests work on the same settings.
        setenv(kSettingsDirVariable, (m_dir / "settings").c_str(), 1);
        // The upper-case extension is deliberate: the tests expect the stored copy to end in .mp4
        // while the record keeps the name face.MP4.
        m_movie = m_dir / "face.MP4";
        // The temporary stream is closed at the end of the statement, so the bytes are on file
        // before the tool reads them. The tests rely on this each time they rewrite a movie this
        // way.
        std::ofstream(m_movie) << kMovieText;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
    fs::path m_movie;
};

TEST_F(SuiteAdmin, BuildsRootFromNothingAndListsWhatWasAdded) {
    const fs::path root = m_dir / "root";
    ASSERT_EQ(admin({"init", root.string()}).exitCode, 0);
    for (const char* f :
         {"DATABASE/Mova", "PHOTO", "REPORT", "TEMPLATE", "SLIDESHOW", "ANAITEM", "CALIB"})
        EXPECT_TRUE(fs::is_directory(root / f)) << f;
    EXPECT_TRUE(fs::exists(root / "DATABASE" / "velvix.sqlite3"));
    // The profiles are read here directly rather than through the tool, to check what other
    // programs of the suite will find. The folder values must end in a slash.
    CProfile profile(CQNTools::GetProfilePath());
    EXPECT_EQ(profile.GetProfileString("DB_DIR", "DATABASE", ""),
              (root / "DATABASE").string() + "/");
    CProfile suite(GetIniFileName());
    EXPECT_EQ(suite.GetProfileString("DB_DIR", "CALIBPATH", ""), (root / "CALIB").string() + "/");

    // The comment holds SQL that would end a quoted string and drop the table if it were pasted
    // into a statement; it has to come back from the list unchanged.
    ASSERT_EQ(admin({"patient", "set", "--key", "0000000007", "--name", "見本 花子", "--sex",
                     "female", "--birth", "19900412", "--comment", "x'); DROP TABLE patient; --"})
                  .exitCode,
              0);
    RunResult added =
        admin({"movie", "add", "--patient", "0000000007", "--file", m_movie.string()});
    ASSERT_EQ(added.exitCode, 0);
    // Without --photo-id the tool draws the number itself, and a patient's first movie gets
    // 0000000001.
    const fs::path stored = root / "PHOTO" / "0000000007" / "0000000001.mp4";
    // Standard output is exactly the stored path and a newline, so a caller can use it as it is.
    EXPECT_EQ(added.out, stored.string() + "\n");
    EXPECT_TRUE(fs::exists(stored));
    // The next movie gets the next identifier.
    RunResult second =
        admin({"movie", "add", "--patient", "0000000007", "--file", m_movie.string()});
    EXPECT_EQ(second.out, (root / "PHOTO" / "0000000007" / "0000000002.mp4").string() + "\n");

    // json::parse throws on anything that is not JSON, which fails the test, so the exit code of a
    // list is not checked separately here.
    json patients = json::parse(admin({"list", "patients"}).out);
    ASSERT_EQ(patients.size(), 1u);
    EXPECT_EQ(patients[0]["name"], "見本 花子");
    EXPECT_EQ(patients[0]["comment"], "x'); DROP TABLE patient; --");
    json photos = json::parse(admin({"list", "photos", "--patient", "0000000007"}).out);
    ASSERT_EQ(photos.size(), 2u);
    EXPECT_EQ(photos[0]["movieType"], 5);
    EXPECT_EQ(photos[0]["originalName"], "face.MP4");
    json analyses = json::parse(admin({"list", "analyses", "--patient", "0000000007"}).out);
    EXPECT_TRUE(analyses.empty());
}

TEST_F(SuiteAdmin, AnalysesMadeElsewhereAreRegisteredListedAndRemoved) {
    const fs::path root = m_dir / "root";
    ASSERT_EQ(admin({"init", root.string()}).exitCode, 0);
    ASSERT_EQ(admin({"patient", "set", "--key", "0000000007", "--name", "見本"}).exitCode, 0);
    ASSERT_EQ(admin({"movie", "add", "--patient", "0000000007", "--file", m_movie.string(),
                     "--date", "20230101"})
                  .exitCode,
              0);
    const fs::path analysis = m_dir / "made.kvt";
    {
        // Kept in a named variable so that the pointer and the size passed to write come from one
        // buffer that is still alive.
        const std::vector<uint8_t> bytes = KvtImage(8).bytes();
        std::ofstream(analysis, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    const std::vector<std::string> add = {"analysis", "add", "--patient", "0000000007",
                                          "--photo", "0000000001"};
    // Copies the common arguments on each call, so the refused file does not stay in the list when
    // the second one is added.
    auto with = [&add](const std::string& file) {
        std::vector<std::string> args = add;
        args.push_back(file);
        return args;
    };
    // A movie is no analysis: refused, nothing registered.
    const RunResult refused = admin(with(m_movie.string()));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("is not an analysis file"), std::string::npos) << refused.err;
    const fs::path folder = root / "DATABASE" / "Mova" / "0000000007";
    // The refused file must not use up a number either: the valid analysis added next still
    // becomes 0000000001.
    EXPECT_FALSE(fs::exists(folder / "0000000001.kvt"));

    const RunResult added = admin(with(analysis.string()));
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(added.out, (folder / "0000000001.kvt").string() + "\n");
    json listed = json::parse(admin({"analysis", "list", "--patient", "0000000007"}).out);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["analysisId"], "0000000001");
    EXPECT_EQ(listed[0]["photoId"], "0000000001");
    EXPECT_EQ(listed[0]["date"], "20230101"); // the movie's record, not the file's date

    ASSERT_EQ(admin({"analysis", "remove", "--patient", "0000000007", "--id", "0000000001"})
                  .exitCode,
              0);
    // Removal has to take away both the record and the file; removing the same identifier again is
    // then an error with exit code 1, not a silent success.
    EXPECT_TRUE(json::parse(admin({"analysis", "list", "--patient", "0000000007"}).out).empty());
    EXPECT_FALSE(fs::exists(folder / "0000000001.kvt"));
    EXPECT_EQ(admin({"analysis", "remove", "--patient", "0000000007", "--id", "0000000001"})
                  .exitCode,
              1);
}

TEST_F(SuiteAdmin, RefusesBadInputAndLeavesNoFileBehind) {
    const fs::path root = m_dir / "root";
    // Nothing is set up yet.
    EXPECT_NE(admin({"list", "patients"}).exitCode, 0);
    ASSERT_EQ(admin({"init", root.string()}).exitCode, 0);
    // A valid key has exactly 10 characters, as patient-01 does; the refused patient-1 has 9 and
    // patient-001 has 11.
    ASSERT_EQ(admin({"patient", "set", "--key", "patient-01"}).exitCode, 0);
    std::ofstream(m_dir / "notes.txt") << "x";
    // Taken after the tool has already run, so stdout.txt and stderr.txt are part of the set; the
    // later runs only rewrite them and do not disturb the comparison at the end.
    const std::set<fs::path> before = entries(m_dir);

    // Keys and photo identifiers are path components and 10-character parts of the analysis
    // program's command line.
    for (const char* key :
         {"../evil", "a/b", "..", "", "with space", "x\x01y", "patient-1", "patient-001"})
        EXPECT_NE(admin({"patient", "set", "--key", key}).exitCode, 0) << key;
    // The last two identifiers consist of digits only but have 9 and 11 of them, one to each side
    // of the required 10.
    for (const char* id : {"../../x", "a/b", "..", "000000001", "00000000001"})
        EXPECT_NE(admin({"movie", "add", "--patient", "patient-01", "--file", m_movie.string(),
                         "--photo-id", id})
                      .exitCode,
                  0)
            << id;
    // "../../evil" would put the photo folder beside the suite root.
    for (const char* key : {"../patient", "../../evil", "patient-1"})
        EXPECT_NE(admin({"movie", "add", "--patient", key, "--file", m_movie.string()}).exitCode, 0)
            << key;
    // Unknown patient, missing file, unknown movie type.
    EXPECT_NE(
        admin({"movie", "add", "--patient", "patient-02", "--file", m_movie.string()}).exitCode, 0);
    EXPECT_NE(
        admin({"movie", "add", "--patient", "patient-01", "--file", (m_dir / "none.avi").string()})
            .exitCode,
        0);
    EXPECT_NE(
        admin({"movie", "add", "--patient", "patient-01", "--file", (m_dir / "notes.txt").string()})
            .exitCode,
        0);

    // One comparison covers all the refusals above: no patient folder, no partial copy, and
    // nothing beside the suite root, which also lies inside m_dir.
    EXPECT_EQ(entries(m_dir), before);
    json photos = json::parse(admin({"list", "photos", "--patient", "patient-01"}).out);
    EXPECT_TRUE(photos.empty());
}

TEST_F(SuiteAdmin, PatientSetChangesOnlyTheFieldsGiven) {
    ASSERT_EQ(admin({"init", (m_dir / "root").string()}).exitCode, 0);
    ASSERT_EQ(admin({"patient", "set", "--key", "0000000001", "--name", "見本 太郎", "--reading",
                     "ミホン タロウ", "--sex", "male", "--birth", "19800102", "--patient-id",
                     "ID-77", "--comment", "first"})
                  .exitCode,
              0);
    // Gives the comment alone; the name, reading, sex, birth date and patient id of the first call
    // must survive.
    ASSERT_EQ(admin({"patient", "set", "--key", "0000000001", "--comment", "second"}).exitCode, 0);
    ASSERT_EQ(admin({"patient", "set", "--key", "0000000002"}).exitCode, 0);

    json patients = json::parse(admin({"list", "patients"}).out);
    ASSERT_EQ(patients.size(), 2u);
    // Compares the whole object, so a field that is missing, added or renamed in the output fails
    // too; the order of the keys does not matter.
    EXPECT_EQ(patients[0], json({{"key", "0000000001"},
                                 {"name", "見本 太郎"},
                                 {"reading", "ミホン タロウ"},
                                 {"sex", "male"},
                                 {"birth", "19800102"},
                                 {"patientId", "ID-77"},
                                 {"comment", "second"}}));
    EXPECT_EQ(patients[1]["sex"], "female"); // a new patient's default
}

TEST_F(SuiteAdmin, IfMissingKeepsAnExistingMovie) {
    ASSERT_EQ(admin({"init", (m_dir / "root").string()}).exitCode, 0);
    ASSERT_EQ(admin({"patient", "set", "--key", "patient-01"}).exitCode, 0);
    RunResult first = admin({"movie", "add", "--patient", "patient-01", "--file", m_movie.string(),
                             "--photo-id", "0000000005", "--if-missing"});
    ASSERT_EQ(first.exitCode, 0);
    // The source now differs from the stored copy, so a second copy made by mistake would show in
    // the contents.
    std::ofstream(m_movie) << MovieBytes("changed");
    RunResult again = admin({"movie", "add", "--patient", "patient-01", "--file", m_movie.string(),
                             "--photo-id", "0000000005", "--if-missing"});
    EXPECT_EQ(again.exitCode, 0);
    // The path is printed even though nothing was copied, so a caller gets the same answer whether
    // or not the movie was already there.
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(readFile(m_dir / "root" / "PHOTO" / "patient-01" / "0000000005.mp4"), kMovieText);
}

TEST_F(SuiteAdmin, ReplacingAMovieKeepsTheOldOneWhenItsRecordCannotBeSaved) {
    const fs::path root = m_dir / "root";
    ASSERT_EQ(admin({"init", root.string()}).exitCode, 0);
    ASSERT_EQ(admin({"patient", "set", "--key", "patient-01"}).exitCode, 0);
    const std::vector<std::string> add = {"movie",      "add",        "--patient",
                                          "patient-01", "--file",     m_movie.string(),
                                          "--photo-id", "0000000005", "--replace"};
    // With nothing registered yet, --replace acts as a plain add; the same command line is used
    // for all three runs.
    ASSERT_EQ(admin(add).exitCode, 0);
    const fs::path folder = root / "PHOTO" / "patient-01";
    const fs::path stored = folder / "0000000005.mp4";
    std::ofstream(m_movie) << MovieBytes("changed");

    const fs::path dbFile = root / "DATABASE" / "velvix.sqlite3";
    // The trigger makes SQLite abort each update of a photo row, so the replacement fails at its
    // record while the files themselves could be written.
    execSql(dbFile, "CREATE TRIGGER refuse BEFORE UPDATE ON photo "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_NE(admin(add).exitCode, 0);
    EXPECT_EQ(readFile(stored), kMovieText);
    EXPECT_EQ(entries(folder), std::set<fs::path>{stored}); // no temporary file left

    // With the trigger gone the same command succeeds, which shows that the failed attempt left
    // nothing that blocks a later one.
    execSql(dbFile, "DROP TRIGGER refuse;");
    RunResult replaced = admin(add);
    ASSERT_EQ(replaced.exitCode, 0);
    EXPECT_EQ(replaced.out, stored.string() + "\n");
    EXPECT_EQ(readFile(stored), MovieBytes("changed"));
    EXPECT_EQ(entries(folder), std::set<fs::path>{stored});
}

TEST_F(SuiteAdmin, ListsFailWhenTheDatabaseCannotBeRead) {
    // Enough records to fill several pages of one table; the last page of the file, one of
    // that table's, is then overwritten, so reading through the table fails midway.
    const std::string longText(200, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> list;
        // An ASSERT inside these functions leaves only the function, not the test; the row count
        // checked after the call catches an incomplete fill.
        std::function<void(const std::string& dbDir)> fill;
    };
    const Case cases[] = {
        {"patients",
         {"list", "patients"},
         [&](const std::string& dbDir) {
             CPatientDB db(dbDir);
             ASSERT_EQ(db.Open(0), kRlOk);
             // One transaction around all inserts avoids a commit for each of the 200 rows.
             ASSERT_EQ(db.BeginTran(), kRlOk);
             for (int i = 0; i < 200; ++i) {
                 char key[16];
                 // Pads to the 10 characters of a key: 7 becomes p000000007.
                 std::snprintf(key, sizeof key, "p%09d", i);
                 db.Record() = {key, "name", "kana", "1", "19900101", longText, longText};
                 ASSERT_EQ(db.Insert(), kRlOk);
             }
             ASSERT_EQ(db.EndTran(), kRlOk);
         }},
        {"photos",
         {"list", "photos", "--patient", "patient-01"},
         [&](const std::string& dbDir) {
             CPhotoDB db(dbDir);
             ASSERT_EQ(db.Open(0), kRlOk);
             ASSERT_EQ(db.BeginTran(), kRlOk);
             for (int i = 0; i < 200; ++i) {
                 char id[16];
                 std::snprintf(id, sizeof id, "%010d", i);
                 db.Record() = {"patient-01", id, "20240101", "", 5, longText};
                 ASSERT_EQ(db.Insert(), kRlOk);
             }
             ASSERT_EQ(db.EndTran(), kRlOk);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a root of its own, so the page damaged in the first cannot affect the
        // second; "init" also points the tool to the new root.
        const fs::path root = m_dir / c.name;
        ASSERT_EQ(admin({"init", root.string()}).exitCode, 0);
        ASSERT_EQ(admin({"patient", "set", "--key", "patient-01"}).exitCode, 0);
        c.fill((root / "DATABASE").string() + "/");
        // Shows that the list works before the damage. The patients number 201, the 200 inserted
        // here and patient-01, while the photos number 200, hence the lower bound.
        ASSERT_GE(json::parse(admin(c.list).out).size(), 200u);

        const fs::path dbFile = root / "DATABASE" / "velvix.sqlite3";
        // An SQLite file starts with a 100-byte header that holds the page size at offset 16 as
        // two bytes, high byte first: 0x10 0x00 gives 4096. The casts keep a byte of 0x80 or more
        // from turning negative.
        const std::string header = readFile(dbFile).substr(0, 100);
        const size_t pageSize =
            (static_cast<unsigned char>(header[16]) << 8) | static_cast<unsigned char>(header[17]);
        const size_t size = fs::file_size(dbFile);
        ASSERT_GT(size, 8 * pageSize); // more than the first leaf of the filled table
        {
            // Opening for both reading and writing keeps the existing contents; an output stream
            // alone would truncate the file. The block closes the stream before the tool reads the
            // database.
            std::fstream f(dbFile, std::ios::in | std::ios::out | std::ios::binary);
            // With pages of 4096 bytes, a file of 102400 bytes is overwritten from 98304 to its
            // end, so its size stays the same and only the last page is damaged.
            f.seekp(static_cast<std::streamoff>(size - pageSize));
            f << std::string(pageSize, '\xA5');
        }
        RunResult broken = admin(c.list);
        EXPECT_NE(broken.exitCode, 0);
        // The rows before the damaged page can still be read, so the tool must not print until it
        // has read them all; a shortened list would look complete to the caller.
        EXPECT_TRUE(broken.out.empty()) << "a list was printed";
        EXPECT_NE(broken.err.find("cannot read"), std::string::npos) << broken.err;
    }
}

TEST_F(SuiteAdmin, MovieAddSaysWhenTheDatabaseCannotBeOpened) {
    const fs::path root = m_dir / "root";
    ASSERT_EQ(admin({"init", root.string()}).exitCode, 0);
    ASSERT_EQ(admin({"patient", "set", "--key", "patient-01"}).exitCode, 0);
    fs::rename(root / "DATABASE", root / "DATABASE-gone");
    RunResult r = admin({"movie", "add", "--patient", "patient-01", "--file", m_movie.string()});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("cannot open the database"), std::string::npos) << r.err;
    // The failure has to come before any file work: not even the patient's folder may have been
    // created.
    EXPECT_TRUE(fs::is_empty(root / "PHOTO"));
}

// Registrations of one patient's movies running at the same moment in separate processes
// each draw an identifier of their own: every movie and record is kept.
TEST_F(SuiteAdmin, ConcurrentAddsNeverShareAnIdentifier) {
    const fs::path root = m_dir / "root";
    ASSERT_EQ(admin({"init", root.string()}).exitCode, 0);
    ASSERT_EQ(admin({"patient", "set", "--key", "patient-01"}).exitCode, 0);
    constexpr int kRounds = 4, kAtOnce = 6;
    std::vector<std::string> printed;
    for (int round = 0; round < kRounds; ++round) {
        // Sized before the threads start, so each one writes to an element of its own and the
        // vector never reallocates under them; no lock is needed.
        std::vector<RunResult> results(kAtOnce);
        std::vector<std::thread> threads;
        for (int i = 0; i < kAtOnce; ++i) {
            // RunProgram uses fixed names for its output files, so each process running at the
            // same time needs a separate folder, or they would overwrite each other's output.
            const fs::path out = m_dir / ("run" + std::to_string(round) + "_" + std::to_string(i));
            fs::create_directories(out);
            const fs::path movie = out / "face.mp4";
            // The folder name, such as run2_3, becomes part of the movie, which lets the contents
            // of a stored file tell which process it came from.
            std::ofstream(movie) << MovieBytes(out.filename().string());
            // The index and the paths are captured by value because they go out of scope with each
            // pass of the loop, before the thread is done; results outlives the threads through
            // the joins below.
            threads.emplace_back([&results, i, out, movie] {
                results[static_cast<size_t>(i)] = RunProgram(
                    VELVIX_ADMIN,
                    {"movie", "add", "--patient", "patient-01", "--file", movie.string()}, out);
            });
        }
        // All threads are joined before the first ASSERT: a failed one returns from the test, and
        // destroying a thread that is still joinable would terminate the program.
        for (std::thread& t : threads)
            t.join();
        for (int i = 0; i < kAtOnce; ++i) {
            const RunResult& r = results[static_cast<size_t>(i)];
            ASSERT_EQ(r.exitCode, 0) << r.err;
            printed.push_back(r.out);
            // The stored file is this process's movie, not another's.
            const std::string stored = r.out.substr(0, r.out.size() - 1);
            EXPECT_EQ(readFile(stored),
                      MovieBytes("run" + std::to_string(round) + "_" + std::to_string(i)));
        }
    }
    // A set drops duplicates, so the sizes agree only if all 4 × 6 = 24 printed paths differ.
    EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()).size(), printed.size());
    const json photos = json::parse(admin({"list", "photos", "--patient", "patient-01"}).out);
    EXPECT_EQ(photos.size(), static_cast<size_t>(kRounds * kAtOnce));
}

// A photo identifier that is registered is not replaced unless asked.
TEST_F(SuiteAdmin, AnExistingPhotoIsReplacedOnlyWhenAsked) {
    ASSERT_EQ(admin({"init", (m_dir / "root").string()}).exitCode, 0);
    ASSERT_EQ(admin({"patient", "set", "--key", "patient-01"}).exitCode, 0);
    std::vector<std::string> add = {"movie",      "add",       "--patient",
                                    "patient-01", "--file",    m_movie.string(),
                                    "--photo-id", "0000000005"};
    ASSERT_EQ(admin(add).exitCode, 0);
    const fs::path stored = m_dir / "root" / "PHOTO" / "patient-01" / "0000000005.mp4";
    std::ofstream(m_movie) << MovieBytes("second");
    // The identifier is taken and neither --if-missing nor --replace says what to do, so the
    // command must fail and leave the stored movie alone.
    RunResult r = admin(add);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("already registered: give --replace"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(stored), kMovieText);
    add.push_back("--replace");
    ASSERT_EQ(admin(add).exitCode, 0);
    EXPECT_EQ(readFile(stored), MovieBytes("second"));
}

// Impossible values are refused with a message that echoes them escaped, and nothing is
// written.
TEST_F(SuiteAdmin, RefusesImpossibleValuesWithAnEscapedMessage) {
    const fs::path root = m_dir / "root";
    ASSERT_EQ(admin({"init", root.string()}).exitCode, 0);
    ASSERT_EQ(admin({"patient", "set", "--key", "patient-01"}).exitCode, 0);
    std::ofstream(m_dir / "empty.mp4");
    // Starts with the RIFF tag of a real AVI file, so a check of the first four bytes alone would
    // accept it.
    std::ofstream(m_dir / "text.avi") << "RIFF but only text, no movie";
    std::ofstream(m_dir / "text.wmv") << "a text file renamed to look like a movie";
    std::ofstream(m_dir / std::string("bad\xFFname.mp4")) << kMovieText;
    const std::set<fs::path> before = entries(m_dir);
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<std::string> patient = {"patient", "set", "--key", "patient-01"};
    auto with = [](std::vector<std::string> a, std::initializer_list<std::string> more) {
        a.insert(a.end(), more);
        return a;
    };
    const std::vector<std::string> movie = {"movie", "add", "--patient", "patient-01", "--file"};
    // Among the dates, 20260230 has a day February lacks, 19000229 falls in a year that was no
    // leap year, 199004120 has nine digits and 20261301 a thirteenth month. "\xE3\x81" is a
    // three-byte UTF-8 character without its last byte. The doubled backslashes in the expected
    // texts stand for a printed backslash: the message must show \x1B as four visible characters,
    // not send the escape byte to the terminal.
    const Case cases[] = {
        {with(patient, {"--birth", "abc"}), "is not a date"},
        {with(patient, {"--birth", "-1"}), "is not a date"},
        {with(patient, {"--birth", "20260230"}), "is not a date"},
        {with(patient, {"--birth", "19000229"}), "is not a date"},
        {with(patient, {"--birth", "199004120"}), "is not a date"},
        {with(patient, {"--name", "\xFF\xFE"}), "\"\\xFF\\xFE\" is not valid UTF-8"},
        {with(patient, {"--name", "\xE3\x81"}), "is not valid UTF-8"},
        {with(patient, {"--reading", "a\nb"}), "\"a\\x0Ab\" holds a control character"},
        {with(patient, {"--name", "\x1B[31mred"}), "\\x1B[31mred"},
        {with(movie, {m_movie.string(), "--date", "20261301"}), "is not a date"},
        {with(movie, {(m_dir / "empty.mp4").string()}), "is not a .mp4 movie"},
        {with(movie, {(m_dir / "text.avi").string()}), "is not a .avi movie"},
        {with(movie, {(m_dir / "text.wmv").string()}), "is not a .wmv movie"},
        {with(movie, {(m_dir / "bad\xFFname.mp4").string()}), "bad\\xFFname.mp4"},
        {{"patient", "set", "--key", "x\x1B[2Jyyyyyy"}, "x\\x1B[2Jyyyyyy"},
        {{"init", (m_dir / "new\nroot").string()}, "holds a control character"},
    };
    for (const Case& c : cases) {
        const RunResult r = admin(c.args);
        SCOPED_TRACE(c.args.back());
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Checks the whole message, so a raw control byte is found even outside the echoed value;
        // a newline is the one exception. Without the cast, bytes from 0x80 up would be negative
        // where char is signed and fail the comparison.
        for (char ch : r.err)
            EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 || ch == '\n') << r.err;
    }
    EXPECT_EQ(entries(m_dir), before);
    const json patients = json::parse(admin({"list", "patients"}).out);
    ASSERT_EQ(patients.size(), 1u);
    // The patient was created with the key alone, so a birth date or name here would mean that a
    // refused command had still written it.
    EXPECT_EQ(patients[0]["birth"], "");
    EXPECT_EQ(patients[0]["name"], "");
}

// A name longer than its record column is cut as the records always were, with a warning;
// bytes that are not UTF-8 stored by another program never stop a list.
TEST_F(SuiteAdmin, LongNamesAreCutWithAWarningAndForeignBytesStillList) {
    const fs::path root = m_dir / "root";
    ASSERT_EQ(admin({"init", root.string()}).exitCode, 0);
    const std::string longName(60, 'n');
    const RunResult r = admin({"patient", "set", "--key", "patient-01", "--name", longName});
    // Cutting is not an error: the tool warns but exits with 0, and 40 of the 60 characters are
    // kept.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("warning: --name is longer than the record holds"), std::string::npos)
        << r.err;
    json patients = json::parse(admin({"list", "patients"}).out);
    EXPECT_EQ(patients[0]["name"], std::string(40, 'n'));

    // The cast stores the bytes 41 FF 42 as text without checking them; FF never occurs in UTF-8.
    // The update has no WHERE clause, as the table holds a single patient.
    execSql(root / "DATABASE" / "velvix.sqlite3",
            "UPDATE patient SET name = CAST(X'41FF42' AS TEXT);");
    const RunResult listed = admin({"list", "patients"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    patients = json::parse(listed.out);
    // The invalid byte comes out as U+FFFD, which is EF BF BD in UTF-8, between the intact A and
    // B. The literal is split because "B" directly after \xBD would be read as another hex digit.
    EXPECT_EQ(patients[0]["name"], "A\xEF\xBF\xBD"
                                   "B");
}

} // namespace
