// `kvtbatch batch` on movies encoded at test time and registered in a suite root: every good
// row tracked and registered, the bad row reported, the summary's numbers, a rerun, and two
// batches at once.

#include "scene_movie.h"

#include "kvt/appcore/settings.h"
#include "outside/profile.h"
#include "outside/recordlink_ops.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs kvtbatch and velvix-admin as child processes on movies drawn at test time, then checks exit
// codes, standard error, the summary table and the stored analyses. A test registers its photos in
// the suite root that SetUp builds, writes a manifest, starts the batch and compares its report
// with the analyses listed afterwards. Start and Wait are the two halves of one run, joined by the
// process id and by a tag that names the output files. They are separate so that two batches can
// overlap, which needs a different tag for each.
struct Exit {
    int code = -1;
    std::string out, err;
};

// Starts `program args` with its output in `tag`.out and `tag`.err of `dir`.
pid_t Start(const std::string& program, const std::vector<std::string>& args, const fs::path& dir,
            const std::string& tag) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Output goes to files and not to pipes, so a child cannot block on a full pipe while the
        // test waits for another one.
        const int out = open((dir / (tag + ".out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open((dir / (tag + ".err")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Set after the fork, so the test process keeps its own environment and the programs read
        // the kvt.ini that SetUp wrote.
        setenv("VELVIX_SETTINGS_DIR", (dir / "settings").c_str(), 1);
        std::vector<std::string> copy = args;
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (std::string& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit leaves at once, so the child does not go on to run
        // the remaining tests; Wait then reports 127.
        _exit(127);
    }
    return pid;
}

// A file that cannot be opened yields an empty string and no error.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Call once for a process id from Start, with the same folder and tag: waitpid releases the
// process, and the files are read after it has ended. Death by a signal gives 128 plus the signal
// number, so signal 11 becomes 139.
Exit Wait(pid_t pid, const fs::path& dir, const std::string& tag) {
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
            ReadText(dir / (tag + ".out")), ReadText(dir / (tag + ".err"))};
}

// A red upper marker and a green lower one that opens and closes `cycles` times.
Scene JawScene(int frames, int cycles, int depth) {
    Scene s;
    s.width = 320;
    s.height = 240;
    s.radius = 7;
    s.background = {60, 80, 120};
    s.colours = {Bgr{30, 30, 220}, Bgr{0, 200, 0}};
    for (int f = 0; f < frames; ++f) {
        // The opening swings between 0 and `depth` pixels, closed at frame 0. With 90 frames, 3
        // cycles and depth 48 a cycle takes 30 frames; at frame 15 the cosine is -1, the opening
        // is 48 and the lower marker stands at y = 178.
        const double open = depth * (1 - std::cos(f * 2 * M_PI * cycles / frames)) / 2;
        // A sideways swing of up to 3 pixels gives the summary's lateral columns something to
        // show. It is 0 in frame 0, so the marker starts at (160, 130), the centre of the second
        // rectangle in kRects.
        const double side = 3 * std::sin(f * 2 * M_PI * cycles / frames);
        s.centres.push_back({PointI(160, 60), PointI(160 + static_cast<int>(std::lround(side)),
                                                     130 + static_cast<int>(std::lround(open)))});
    }
    return s;
}

const char* kPatient = "0000000007";

class KvtbatchBatch : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time apart.
        dir = fs::temp_directory_path() /
              ("kvtbatch_batch_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "settings");
        db = dir / "DATABASE";
        fs::create_directories(db / "Mova");
        fs::create_directories(dir / "PHOTO" / kPatient);
        CProfile profile(dir / "settings" / "kvt.ini");
        // The programs are given patient and photo numbers but no folders, so these settings must
        // be written before the first one starts. Both paths end in a slash, as does the database
        // path handed to the record functions.
        profile.WriteProfileString(kvtkey::kDbDir, kvtkey::kDatabase, db.string() + "/");
        profile.WriteProfileString(kvtkey::kDbDir, kvtkey::kPhoto, (dir / "PHOTO").string() + "/");
        PatientRecord patient;
        patient.m_strRegNo = kPatient;
        ASSERT_EQ(SavePatientRecord(db.string() + "/", patient), kRlOk);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Registers photo `id` of the patient with a movie of `scene`.
    void AddPhoto(const std::string& id, const Scene& scene) {
        // The movie is stored under the patient key and photo id, with the extension that belongs
        // to the movie type. A failed ASSERT leaves this helper but not the test that called it.
        PhotoRecord photo;
        photo.m_strPatientKey = kPatient;
        photo.m_strPhotoId = id;
        photo.m_strDate = "20220202";
        photo.m_nMovieType = 5; // .mp4
        ASSERT_EQ(SavePhotoRecord(db.string() + "/", photo), kRlOk);
        MovieWriterOptions o;
        o.codec = "libx264";
        o.fpsNum = 30;
        o.codecOptions = {{"crf", "12"}, {"preset", "veryfast"}};
        ASSERT_EQ(WriteSceneMovie((dir / "PHOTO" / kPatient / (id + ".mp4")).string(), scene, o),
                  "");
    }
    void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

    Exit Kvtbatch(const std::vector<std::string>& args, const std::string& tag = "kvtbatch") {
        return Wait(Start(KVTBATCH_EXE, args, dir, tag), dir, tag);
    }
    // The patient's analyses as `velvix-admin analysis list` shows them.
    nlohmann::json Analyses() {
        const Exit r =
            Wait(Start(VELVIX_ADMIN, {"analysis", "list", "--patient", kPatient}, dir, "admin"),
                 dir, "admin");
        EXPECT_EQ(r.code, 0) << r.err;
        // After a failed listing the caller gets an empty array, so its size check fails and parse
        // does not throw on output that is not JSON.
        return r.code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::array();
    }

    fs::path dir, db;
};

// Sample rectangles around the markers of frame 0 of JawScene.
const std::string kRects = "\"152,52,168,68;152,122,168,138\"";

// The rows cover both planes, a quoted comment with a comma, a photo without a record and an empty
// comment. Row numbers count from 1 below the header, so photo 0000000009 is row 3 and photo
// 0000000003 is row 4.
TEST_F(KvtbatchBatch, TracksRegistersAndSummarisesEveryGoodRowAndSkipsThemOnRerun) {
    AddPhoto("0000000001", JawScene(90, 3, 48));
    AddPhoto("0000000002", JawScene(60, 3, 30));
    AddPhoto("0000000003", JawScene(45, 2, 24));
    const fs::path manifest = dir / "manifest.csv";
    Write(manifest, "patient,photo,rects,plane,calibration,tolerance,comment\n"
                    "0000000007,0000000001," +
                        kRects +
                        ",0,10,40,first\n"
                        "0000000007,0000000002," +
                        kRects +
                        ",1,10,40,\"a, b\"\n"
                        "0000000007,0000000009," +
                        kRects +
                        ",0,10,40,no such photo\n"
                        "0000000007,0000000003," +
                        kRects + ",0,10,40,\n");
    const std::string summary = (dir / "summary.csv").string();
    const Exit first = Kvtbatch({"batch", manifest.string(), "--jobs", "2", "--summary", summary});
    EXPECT_EQ(first.code, 1) << first.err;
    EXPECT_NE(first.err.find("[4/4]"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("3 done, 0 skipped, 1 failed"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("row 3 (patient 0000000007, photo 0000000009): "), std::string::npos)
        << first.err;

    const nlohmann::json listed = Analyses();
    ASSERT_EQ(listed.size(), 3u) << listed.dump();
    // Two jobs can finish in either order, so analyses are looked up by photo id and not by their
    // place in the list. The size check after the loop shows that no two share a photo.
    std::map<std::string, nlohmann::json> byPhoto;
    for (const nlohmann::json& a : listed)
        byPhoto[a["photoId"]] = a;
    ASSERT_EQ(byPhoto.size(), 3u);
    EXPECT_EQ(byPhoto["0000000002"]["comment"], "a, b");
    EXPECT_EQ(byPhoto["0000000002"]["type"], "1");

    // Summary: a header and one row per analysis, in manifest order; the value-list numbers
    // are those of `kvtbatch values`.
    std::vector<std::vector<std::string>> table;
    {
        std::istringstream in(ReadText(summary));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> cells;
            std::istringstream fields(line);
            // getline gives no cell for an empty field after the last comma and does not
            // understand quotes. The check for 16 cells therefore needs a value in the last column
            // and no comma inside a cell.
            for (std::string f; std::getline(fields, f, ',');)
                cells.push_back(f);
            table.push_back(cells);
        }
    }
    ASSERT_EQ(table.size(), 4u);
    ASSERT_EQ(table[0].size(), 16u);
    EXPECT_EQ(table[0][7], "opening");
    EXPECT_EQ(table[1][0], "1");
    EXPECT_EQ(table[2][4], "1");
    // The failed row 3 has no line in the summary, so the third data line carries row number 4.
    EXPECT_EQ(table[3][0], "4");
    for (size_t r = 1; r < 4; ++r) {
        ASSERT_EQ(table[r].size(), 16u);
        const nlohmann::json& a = byPhoto[table[r][2]];
        EXPECT_EQ(table[r][3], a["analysisId"]);
        EXPECT_EQ(table[r][5], a["cycles"]);
    }
    ASSERT_NE(table[1][5], "0"); // its value lists have numbers
    const std::vector<std::string>& row = table[1];
    const std::string kvt = (db / "Mova" / kPatient / (row[3] + ".kvt")).string();
    const Exit path = Kvtbatch({"values", kvt, "--mode", "path"}, "path");
    const Exit velocity = Kvtbatch({"values", kvt, "--mode", "velocity"}, "velocity");
    ASSERT_EQ(path.code, 0) << path.err;
    ASSERT_EQ(velocity.code, 0) << velocity.err;
    const nlohmann::json levels = nlohmann::json::parse(path.out)["levels"];
    // Compared as text, so the summary has to show the very digits that `values` prints.
    EXPECT_EQ(row[7], levels[10]["cells"][3]);
    EXPECT_EQ(row[8], levels[10]["cells"][4]);
    EXPECT_GT(std::stod(row[7]), 3.0); // a 40-pixel opening at 10 px/mm
    double widest = -1;
    std::string lateral, lateralSd;
    for (const nlohmann::json& level : levels) {
        const double mx = std::fabs(std::stod(level["cells"][1].get<std::string>()));
        // The expected lateral value comes from the level with the largest deviation to either
        // side and keeps its sign. The strict comparison takes the first of equal levels, and the
        // start at -1 lets a level of 0 count.
        if (mx > widest) {
            widest = mx;
            lateral = level["cells"][1];
            lateralSd = level["cells"][2];
        }
    }
    EXPECT_EQ(row[9], lateral);
    EXPECT_EQ(row[10], lateralSd);
    EXPECT_EQ(row[15], nlohmann::json::parse(velocity.out)["cycles"].back()["cells"][2]);
    // Both halves move: each half's speed is positive, and the two lie around the mean speed.
    const double open = std::stod(row[11]), close = std::stod(row[13]), mean = std::stod(row[15]);
    EXPECT_GT(open, 0);
    EXPECT_GT(close, 0);
    EXPECT_LE(std::min(open, close), mean + 0.01);
    EXPECT_GE(std::max(open, close), mean - 0.01);

    // A rerun tracks nothing again; the skipped rows stay in the summary.
    const std::string summaryText = ReadText(summary);
    const Exit again = Kvtbatch({"batch", manifest.string(), "--summary", summary}, "again");
    EXPECT_EQ(again.code, 1) << again.err;
    EXPECT_NE(again.err.find("0 done, 3 skipped, 1 failed"), std::string::npos) << again.err;
    EXPECT_EQ(Analyses().size(), 3u);
    // The rerun wrote to the same path, so equal text means that a skipped row gives the very line
    // it gave when it was tracked.
    EXPECT_EQ(ReadText(summary), summaryText);

    // An analysis removed since is tracked and registered anew.
    const Exit removed =
        Wait(Start(VELVIX_ADMIN, {"analysis", "remove", "--patient", kPatient, "--id", table[3][3]},
                   dir, "remove"),
             dir, "remove");
    ASSERT_EQ(removed.code, 0) << removed.err;
    const Exit third = Kvtbatch({"batch", manifest.string()}, "third");
    // table[3] was manifest row 4, so photo 0000000003 is the one tracked again. The row with the
    // unknown photo is tried and fails in this run too.
    EXPECT_NE(third.err.find("1 done, 2 skipped, 1 failed"), std::string::npos) << third.err;
    EXPECT_EQ(Analyses().size(), 3u);
}

// Rows that cannot run fail with the row and the column named; the others still run.
TEST_F(KvtbatchBatch, RowsWithoutWhatTheyNeedFailAlone) {
    // Rows 1 and 6 can run. Row 2 has neither rectangles nor a source of samples, row 3 has no
    // plane, row 4 fills the unknown column `note`, and row 5 puts its first rectangle in the
    // corner of the frame. An unknown column left empty does not fail a row.
    AddPhoto("0000000001", JawScene(30, 1, 30));
    const fs::path manifest = dir / "m.csv";
    // The last row takes its samples from the first row's analysis (a path relative to the
    // manifest's folder).
    Write(manifest, "patient,photo,rects,plane,calibration,note,sample_from\n"
                    "0000000007,0000000001," +
                        kRects +
                        ",0,10,,\n"
                        "0000000007,0000000001,,0,10,,\n"
                        "0000000007,0000000001," +
                        kRects +
                        ",,10,,\n"
                        "0000000007,0000000001," +
                        kRects +
                        ",0,10,x,\n"
                        "0000000007,0000000001,\"0,0,10,10;152,122,168,138\",0,10,,\n"
                        "0000000007,0000000001,,0,10,,DATABASE/Mova/0000000007/0000000001.kvt\n");
    const Exit r = Kvtbatch({"batch", manifest.string()});
    EXPECT_EQ(r.code, 1);
    for (const char* message :
         {"2 done, 0 skipped, 4 failed",
          "row 2 (patient 0000000007, photo 0000000001): give exactly one of the columns",
          "row 3 (patient 0000000007, photo 0000000001): column \"plane\" has no value",
          "row 4 (patient 0000000007, photo 0000000001): column \"note\" is not a manifest",
          "row 5 (patient 0000000007, photo 0000000001): the sample circle of --rect 0,0,10,10"})
        EXPECT_NE(r.err.find(message), std::string::npos) << message << "\n" << r.err;
    const nlohmann::json listed = Analyses();
    // Row 6 reads the file that row 1 writes under the patient's first number, so it relies on row
    // 1 being finished. The same movie and samples must then give the same cycle count.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["cycles"], listed[1]["cycles"]);
}

TEST_F(KvtbatchBatch, TwoBatchesAtOnceDrawDistinctIdentifiers) {
    AddPhoto("0000000001", JawScene(30, 1, 30));
    const std::string rows = "patient,photo,rects,plane,calibration,comment\n"
                             "0000000007,0000000001," +
                             kRects +
                             ",0,10,a\n"
                             "0000000007,0000000001," +
                             kRects + ",0,10,b\n";
    Write(dir / "one.csv", rows);
    Write(dir / "two.csv", rows);
    const pid_t one =
        Start(KVTBATCH_EXE, {"batch", (dir / "one.csv").string(), "--jobs", "2"}, dir, "one");
    const pid_t two =
        Start(KVTBATCH_EXE, {"batch", (dir / "two.csv").string(), "--jobs", "2"}, dir, "two");
    // Both processes are already running here, so the order of the two waits does not matter.
    const Exit a = Wait(one, dir, "one"), b = Wait(two, dir, "two");
    EXPECT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(b.code, 0) << b.err;
    const nlohmann::json listed = Analyses();
    std::set<std::string> ids;
    for (const nlohmann::json& x : listed)
        ids.insert(x["analysisId"].get<std::string>());
    EXPECT_EQ(listed.size(), 4u);
    // The set drops duplicates: four records with four distinct ids mean that neither process
    // reused a number drawn by the other.
    EXPECT_EQ(ids.size(), 4u);
    for (const std::string& id : ids)
        EXPECT_TRUE(fs::exists(db / "Mova" / kPatient / (id + ".kvt"))) << id;
}

} // namespace
