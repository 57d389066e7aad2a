// The application core: command line, settings defaults, movie paths, data folders,
// opening an analysis by identifier, the string table.

#include "kvt/appcore/analysis_lookup.h"
#include "kvt/appcore/app_state.h"
#include "kvt/appcore/command_line.h"
#include "kvt/appcore/movie_types.h"
#include "kvt/appcore/settings.h"
#include "kvt/appcore/strings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Gives a test a fresh folder and removes it with its contents at the end of the scope. The tests
// declare it before the application state, so that the folder outlives the objects whose paths
// point into it.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "appcore-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer; afterwards tmpl
        // holds the name of the folder it made.
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        path = tmpl;
    }
    ~TempDir() {
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not let out.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// The stream is a temporary and closes at the end of the statement, so the next line of a test can
// already read the file. An existing file is replaced; the folder must exist.
void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// An archive string with a one-byte length.
std::string Str(const std::string& s) {
    return std::string(1, static_cast<char>(s.size())) + s;
}

// The argument is cut into pieces of ten characters: patient, photo, analysis. Identifiers that a
// shorter argument does not reach stay empty.
TEST(CommandLineTest, LengthDecidesTheIdentifiers) {
    auto ten = ParseCommandLine("P000000001");
    ASSERT_TRUE(ten);
    EXPECT_EQ(ten->m_strPatientKey, "P000000001");
    EXPECT_EQ(ten->m_strPhotoId, "");
    EXPECT_EQ(ten->m_strAnalysisId, "");

    auto twenty = ParseCommandLine("P0000000010000000005");
    ASSERT_TRUE(twenty);
    EXPECT_EQ(twenty->m_strPatientKey, "P000000001");
    EXPECT_EQ(twenty->m_strPhotoId, "0000000005");
    EXPECT_EQ(twenty->m_strAnalysisId, "");

    auto thirty = ParseCommandLine("P00000000100000000050000000012");
    ASSERT_TRUE(thirty);
    EXPECT_EQ(thirty->m_strPatientKey, "P000000001");
    EXPECT_EQ(thirty->m_strPhotoId, "0000000005");
    EXPECT_EQ(thirty->m_strAnalysisId, "0000000012");
}

// The first five arguments fail by length (0, 11, 9, 21 and 29 characters). The others have a
// permitted length of 10, 20 or 30 and fail because of a slash, dot, blank or backslash;
// identifiers become parts of file paths, as MoviePathFor shows.
TEST(CommandLineTest, OtherLengthsAndUnsafeCharactersFail) {
    for (std::string_view bad :
         {"", "P0000000011", "P00000000", "P00000000100000000050", "P0000000010000000005000000001",
          "../../etc0", "P0000/0001", "P000000 01", "P000000001..........",
          "P0000000010000000005\\000000001"})
        EXPECT_FALSE(ParseCommandLine(bad)) << bad;
    EXPECT_FALSE(ParseCommandLine(std::string_view("P00000\0001", 10)));
    EXPECT_FALSE(ParseCommandLine("P0000000\xc3\xa9")); // 10 bytes, not ASCII

    // A rejected argument must leave the state as it was, which the key "KEEP" makes visible.
    CKvtAppState app{CProfile("/nonexistent/kvt.ini")};
    app.m_strPatientKey = "KEEP";
    EXPECT_FALSE(app.ApplyCommandLine("P0000000011"));
    EXPECT_EQ(app.m_strPatientKey, "KEEP");
    EXPECT_TRUE(app.ApplyCommandLine("P0000000010000000005"));
    EXPECT_EQ(app.m_strPhotoId, "0000000005");
}

TEST(MovieTypeTest, CodesAndMoviePath) {
    EXPECT_EQ(MovieExtensionForType(6), ".3gp");
    EXPECT_EQ(MovieExtensionForType(7), ".wmv");
    EXPECT_EQ(MovieExtensionForType(1), ".avi");
    EXPECT_EQ(MovieExtensionForType(0), "");
    EXPECT_EQ(MovieExtensionForType(8), "");
    EXPECT_EQ(MoviePathFor("/photos", "P000000001", "0000000005", 6),
              "/photos/P000000001/0000000005.3gp");
    // The folder may come with or without its final slash. The unknown type 9 still gives a path,
    // just without an extension.
    EXPECT_EQ(MoviePathFor("/photos/", "P000000001", "0000000005", 9),
              "/photos/P000000001/0000000005");
    // An identifier unfit for a path, or an empty one, gives an empty path rather than a partly
    // built one.
    EXPECT_EQ(MoviePathFor("/photos", "P000000001", "../secret", 1), "");
    EXPECT_EQ(MoviePathFor("/photos", "", "0000000005", 1), "");
}

// The profile exists but holds no keys, so each value comes from the defaults in ReadSettings. A
// changed default has to be changed here too.
TEST(SettingsTest, EmptyProfileGivesEveryDefault) {
    TempDir dir;
    WriteBytes(dir.path / "kvt.ini", "");
    CKvtAppState app{CProfile(dir.path / "kvt.ini")};
    app.ReadSettings();
    const CKvtSettings& s = app.m_settings;
    EXPECT_EQ(s.m_nChaseHorz, 0);
    EXPECT_EQ(s.m_nPointUsed, 1);
    EXPECT_EQ(s.m_clrOfCycleOpen, 38400u);
    EXPECT_EQ(s.m_clrOfCycleClose, 38400u);
    EXPECT_EQ(s.m_clrOfMeanCycleOpen, 255u);
    EXPECT_EQ(s.m_clrOfMeanCycleClose, 255u);
    EXPECT_EQ(s.m_clrOfCycleBk, 0u);
    EXPECT_EQ(s.m_clrOfText, 65280u);
    EXPECT_EQ(s.m_clrOfGridLine, 13158600u);
    EXPECT_EQ(s.m_nGridUnit, 1);
    EXPECT_EQ(s.m_nGraphSize, 0);
    EXPECT_EQ(s.m_nCycleType, 0);
    EXPECT_EQ(s.m_nHowToCreate3D, 1);
    EXPECT_EQ(s.m_strProgram, "");
    EXPECT_DOUBLE_EQ(s.m_dAV, 80.0);
    EXPECT_EQ(s.m_nCAV, 60);
    EXPECT_EQ(s.m_nDetectingMode, 0);
    EXPECT_EQ(s.m_nZoomMode, 0);
    EXPECT_EQ(s.m_nShowPoint, 1);
    EXPECT_EQ(s.m_strDatabase, "");
    EXPECT_EQ(s.m_strPhoto, "");
    // ReadSettings also works out the slot count: one point used without ChaseHorz gives 1 + 1 =
    // 2.
    EXPECT_EQ(app.m_nSlotCount, 2);
}

TEST(SettingsTest, StoredValuesAndSlotCount) {
    TempDir dir;
    // CAV=0 is there on purpose: a stored zero must be kept and not taken for a missing key, which
    // would give the default 60.
    WriteBytes(dir.path / "kvt.ini", "[GLOBAL]\nChaseHorz=1\nPOINTUSED=3\nClrOfText=16711680\n"
                                     "[SearchSettings]\nAV=72.5\nCAV=0\n"
                                     "[DB_DIR]\nDATABASE=/data/db\nPHOTO=/data/photo/\n");
    CKvtAppState app{CProfile(dir.path / "kvt.ini")};
    app.ReadSettings();
    // ChaseHorz=1 adds three slots instead of one, so three points give 3 + 3 = 6.
    EXPECT_EQ(app.m_nSlotCount, 6);
    EXPECT_EQ(app.m_settings.m_clrOfText, 16711680u);
    EXPECT_DOUBLE_EQ(app.m_settings.m_dAV, 72.5);
    EXPECT_EQ(app.m_settings.m_nCAV, 0);

    // Builds the folders from the settings, so it comes after ReadSettings. DATABASE lacks the
    // final slash and gets one; PHOTO has it and must not get a second.
    app.DeriveDataFolders();
    EXPECT_EQ(app.m_strDbDir, "/data/db/");
    EXPECT_EQ(app.m_strMovaDir, "/data/db/Mova/");
    EXPECT_EQ(app.m_strPhotoDir, "/data/photo/");

    // More lower-jaw markers than a record holds are limited to 30.
    EXPECT_EQ(SlotCountFor(0, 50), 31);
    // 30 points are still within the limit, and with ChaseHorz set three are added: 33. In the
    // next line a negative number counts as no points, which leaves the one extra slot.
    EXPECT_EQ(SlotCountFor(1, 30), 33);
    EXPECT_EQ(SlotCountFor(0, -4), 1);
}

// When the program folder is read-only, the folder for temporary files moves to the user's cache
// folder.
TEST(AppStateTest, AProgramFolderTheUserCannotWriteKeepsNoTemporaryFiles) {
    TempDir dir;
    const fs::path bin = dir.path / "opt";
    fs::create_directories(bin);
    fs::permissions(bin, fs::perms::owner_read | fs::perms::owner_exec);
    // Permission bits do not hold back root, so the read-only folder cannot be set up for that
    // user and the test would prove nothing.
    if (::access(bin.c_str(), W_OK) == 0)
        GTEST_SKIP() << "this user writes into read-only folders (root)";
    const char* home = std::getenv("HOME");
    // Copied before setenv, since changing the variable may invalidate the pointer that getenv
    // returned.
    const std::string saved = home ? home : "";
    setenv("HOME", (dir.path / "home").c_str(), 1);
    // XDG_CACHE_HOME, when set, takes the place of $HOME/.cache; without it the expected path
    // depends on HOME alone.
    unsetenv("XDG_CACHE_HOME");
    CKvtAppState app{CProfile(dir.path / "kvt.ini")};
    app.SetProgramDir(bin);
    EXPECT_EQ(app.m_strTmpDir, (dir.path / "home").string() + "/.cache/velvix/tmp/");
    // The test never creates the home folder, so success means that the missing parent folders are
    // made as well.
    EXPECT_TRUE(app.CreateTmpDir());
    setenv("HOME", saved.c_str(), 1);
    fs::permissions(bin, fs::perms::owner_all);
}

TEST(AppStateTest, ProgramFolderAndPatient) {
    TempDir dir;
    CKvtAppState app{CProfile(dir.path / "kvt.ini")};
    // Nothing in this test creates "bin" beforehand, so CreateTmpDir below has to cope with a
    // missing parent.
    app.SetProgramDir(dir.path / "bin");
    EXPECT_EQ(app.m_strProgramDir, (dir.path / "bin").string() + "/");
    EXPECT_EQ(app.m_strTmpDir, (dir.path / "bin").string() + "/tmp/");
    EXPECT_TRUE(app.CreateTmpDir());
    EXPECT_TRUE(fs::is_directory(app.m_strTmpDir));
    // SetProgramDir also writes the folder to the profile, with its final slash, under
    // GLOBAL/Program.
    EXPECT_EQ(app.m_profile.GetProfileString("GLOBAL", "Program", ""), app.m_strProgramDir);

    PatientRecord rec;
    rec.m_strRegNo = "P000000001";
    rec.m_strName = "山田 花子";
    rec.m_strSex = "1";
    app.TakePatient(rec);
    EXPECT_EQ(app.m_patient.m_strName, "山田 花子");
    // The record holds the sex as text, "1" or "2"; the application state counts from zero, so
    // they become 0 and 1.
    EXPECT_EQ(app.m_patient.m_nSex, 0);
    rec.m_strSex = "2";
    app.TakePatient(rec);
    EXPECT_EQ(app.m_patient.m_nSex, 1);

    // Without a database folder there is no data folder.
    app.m_strPatientKey = "P000000001";
    EXPECT_EQ(app.PatientDataFolder(), "");
    // ApplyPatientBar returns an error text and an empty string on success, so a non-empty result
    // here means that it failed.
    EXPECT_FALSE(app.ApplyPatientBar(app.m_patient).empty());
}

// Follows the start-up order: settings, folders derived from them, identifiers from the command
// line, then the look-up, which needs all three.
TEST(AppStateTest, LooksUpPatientAndPhotoAndAssignsIdentifiers) {
    TempDir dir;
    const fs::path db = dir.path / "DATABASE";
    fs::create_directories(db);
    WriteBytes(dir.path / "kvt.ini", "[DB_DIR]\nDATABASE=" + db.string() + "\nPHOTO=/photo\n");
    CKvtAppState app{CProfile(dir.path / "kvt.ini")};
    app.ReadSettings();
    app.DeriveDataFolders();
    ASSERT_TRUE(app.ApplyCommandLine("P0000000010000000005"));

    PatientRecord patient;
    patient.m_strRegNo = "P000000001";
    patient.m_strName = "鈴木";
    // Saved under the same patient key and photo identifier as in the argument above, otherwise
    // the look-up would find nothing.
    ASSERT_EQ(SavePatientRecord(app.m_strDbDir, patient), kRlOk);
    PhotoRecord photo;
    photo.m_strPatientKey = "P000000001";
    photo.m_strPhotoId = "0000000005";
    // Type 7 stands for ".wmv"; the look-up has to turn it into the extension and the full movie
    // path checked below.
    photo.m_nMovieType = 7;
    ASSERT_EQ(SavePhotoRecord(app.m_strDbDir, photo), kRlOk);

    CKvtAppState::LookUpResult found = app.LookUpPatientAndPhoto();
    EXPECT_TRUE(found.patientFound);
    EXPECT_TRUE(found.photoFound);
    EXPECT_EQ(app.m_patient.m_strName, "鈴木");
    EXPECT_EQ(app.m_strMovieExt, ".wmv");
    EXPECT_EQ(app.m_strMoviePath, "/photo/P000000001/0000000005.wmv");

    // The patient bar creates the analysis root and the patient's data folder.
    EXPECT_EQ(app.ApplyPatientBar(app.m_patient), "");
    EXPECT_TRUE(fs::is_directory(db / "Mova" / "P000000001"));

    // With 0000000007 already stored, the next identifier is 0000000008, again padded to ten
    // digits.
    MovaRecord rec{"P000000001", "0000000007", "0", "0000000005", "20240101", "", "0"};
    ASSERT_EQ(SaveMovaRecord(app.m_strDbDir, rec), kRlOk);
    {
        // Each session has a block of its own, so the first has ended before the second is opened.
        CMovaSaveSession session(app.m_strDbDir);
        ASSERT_TRUE(app.AssignAnalysisId(session));
        EXPECT_EQ(app.m_strAnalysisId, "0000000008");
    }
    {
        CMovaSaveSession session(app.m_strDbDir);
        ASSERT_TRUE(app.AssignAnalysisId(session)); // an identifier stays
        EXPECT_EQ(app.m_strAnalysisId, "0000000008");
    }
}

TEST(AnalysisLookupTest, FileKindFromTheFirstString) {
    TempDir dir;
    struct Case {
        std::string bytes;
        FileKind kind;
    };
    const Case cases[] = {
        {Str("KVT 0.0.0.4"), FileKind::Analysis},
        {Str("KVT 0.0.0.8") + "x", FileKind::Analysis},
        {Str("KVT 0.0.0.3"), FileKind::Unknown},
        {Str("JHD 0.0.0.1"), FileKind::Horizontal},
        {Str("QN3D 0.0.0.1"), FileKind::ThreeD},
        {Str("KVC 0.0.0.1"), FileKind::Unknown},
        {"", FileKind::Unknown},
        {"\x0bKVT", FileKind::Unknown},
    };
    for (const Case& c : cases) {
        WriteBytes(dir.path / "f.kvt", c.bytes);
        EXPECT_EQ(ReadFileKind(dir.path / "f.kvt"), c.kind) << c.bytes;
    }
    // The wide form of an archive string is read as well.
    std::string wide = "\xff\xfe\xff\x0b";
    // After the marker ff fe ff comes the length 0x0b, counted in characters: 11 characters take
    // 22 bytes, each followed by a zero high byte.
    for (char ch : std::string("KVT 0.0.0.5"))
        wide += std::string{ch, '\0'};
    WriteBytes(dir.path / "w.kvt", wide);
    EXPECT_EQ(ReadFileKind(dir.path / "w.kvt"), FileKind::Analysis);
    EXPECT_EQ(ReadFileKind(dir.path / "missing.kvt"), FileKind::Unknown);
}

// An analysis is found by file names that begin with its identifier, and its kind is then read
// from the content. The folder is filled with near misses that the search has to pass over.
TEST(AnalysisLookupTest, OpensAnExistingAnalysisByIdentifier) {
    TempDir dir;
    CKvtAppState app{CProfile(dir.path / "kvt.ini")};
    app.m_strMovaDir = (dir.path / "Mova").string() + "/";
    app.m_strPatientKey = "P000000001";
    const fs::path folder = dir.path / "Mova" / "P000000001";
    fs::create_directories(folder / "0000000003.kvt"); // a folder is not a file
    // The content is that of a valid analysis, so only the extension can rule this file out.
    WriteBytes(folder / "0000000003.txt", Str("KVT 0.0.0.8"));
    WriteBytes(folder / "0000000004.kvt", Str("KVT 0.0.0.8"));
    WriteBytes(folder / "0000000003.QND", Str("QN3D 0.0.0.1"));
    WriteBytes(folder / "0000000003_b.kvt", Str("JHD 0.0.0.1"));

    app.m_strAnalysisId = "0000000003";
    std::optional<ExistingAnalysis> found = LocateExistingAnalysis(app);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, folder / "0000000003.QND"); // first in name order
    EXPECT_EQ(found->kind, FileKind::ThreeD);

    // Without the .QND file the search must pass over both the folder "0000000003.kvt" and the
    // .txt file. They sort before "0000000003_b.kvt" because '.' comes before '_'.
    fs::remove(folder / "0000000003.QND");
    found = LocateExistingAnalysis(app);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, folder / "0000000003_b.kvt");
    EXPECT_EQ(found->kind, FileKind::Horizontal);

    app.m_strAnalysisId = "0000000009";
    EXPECT_FALSE(LocateExistingAnalysis(app));
    // An identifier that is not one never reaches the file system.
    EXPECT_FALSE(FindAnalysisFile(folder, "../P0000000"));
    // Every file name begins with an empty string, so an empty identifier has to be refused or it
    // could match whatever file comes first.
    EXPECT_FALSE(FindAnalysisFile(folder, ""));
}

// Unknown numbers give an empty string in both tables. The plane numbers have a gap: 0 to 2 are
// the planes, 9 is the three-dimensional kind, and 3 has no name.
TEST(StringTableTest, MessagesAndPlaneNames) {
    EXPECT_EQ(LoadResourceString(223), "Velvixのﾌｧｲﾙではありません。");
    EXPECT_EQ(LoadResourceString(228), "データの変更を保存しますか。");
    EXPECT_EQ(LoadResourceString(99999), "");
    EXPECT_EQ(PlaneName(0), "前頭面");
    EXPECT_EQ(PlaneName(1), "矢状面");
    EXPECT_EQ(PlaneName(2), "水平面");
    EXPECT_EQ(PlaneName(9), "3次元");
    EXPECT_EQ(PlaneName(3), "");
    // The arguments fill the message in the order given: first the path, then the reason.
    EXPECT_EQ(FormatResourceString(kStrFileNotSaved, {"/a.kvt", "disk full"}),
              "ファイル /a.kvt を保存できませんでした。\ndisk full");
}

} // namespace
