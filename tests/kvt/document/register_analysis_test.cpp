// Registering an analysis made without the analysis program's window, and removing one.

#include "doc_test_env.h"
#include "kvt_image.h"
#include "kvt/document/register_analysis.h"
#include "outside/recordlink_ops.h"

#include <gtest/gtest.h>

#include <set>

namespace fs = std::filesystem;

namespace {

// Registers an analysis file made elsewhere for a stored patient and photo, then removes it or has
// the request refused. The constructor fills the database and writes the source file; each test
// loads that file through Loaded() and passes the document to RegisterAnalysis. The outcome is
// checked on both sides of the store, the rows from Records() and the file names from
// PatientFiles(), because a registration has to change both or neither.
class RegisterAnalysisTest : public ::testing::Test {
protected:
    RegisterAnalysisTest() {
        env.UseDatabase();
        // With no current patient or photo in the application state, a registration has to take
        // both from its request.
        env.app.m_strPatientKey.clear();
        env.app.m_strPhotoId.clear();
        PatientRecord patient;
        patient.m_strRegNo = kPatient;
        patient.m_strName = "山田";
        EXPECT_EQ(SavePatientRecord(env.app.m_strDbDir, patient), kRlOk);
        PhotoRecord photo;
        photo.m_strPatientKey = kPatient;
        photo.m_strPhotoId = "0000000005";
        photo.m_strDate = "20231115"; // the file says 20240131
        photo.m_nMovieType = 5;
        EXPECT_EQ(SavePhotoRecord(env.app.m_strDbDir, photo), kRlOk);
        file = env.Write("made-elsewhere.kvt", KvtImage(8).bytes());
    }

    // A document read from the file made elsewhere, analysed.
    std::unique_ptr<CKVTDoc> Loaded() {
        auto doc = env.NewDoc();
        EXPECT_TRUE(doc->OnOpenDocument(file).ok());
        doc->Analyse();
        return doc;
    }

    std::vector<MovaRecord> Records() {
        std::vector<MovaRecord> out;
        ListPatientAnalyses(env.app.m_strDbDir, kPatient, out);
        return out;
    }

    std::set<std::string> PatientFiles() {
        std::set<std::string> names;
        const fs::path folder = fs::path(env.app.m_strMovaDir) / kPatient;
        // directory_iterator throws on a missing folder, so a patient without one counts as having
        // no files.
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder))
                names.insert(e.path().filename().string());
        return names;
    }

    static constexpr const char* kPatient = "P000000001";
    DocTestEnv env;
    std::string file;
};

TEST_F(RegisterAnalysisTest, EachRegistrationIsThePatientsNextAnalysisDatedByItsPhoto) {
    auto first = Loaded();
    const RegisterResult a = RegisterAnalysis(*first, {kPatient, "0000000005", "", "batch"});
    ASSERT_TRUE(a.ok()) << a.error;
    // A freshly loaded document, so nothing the first registration set can carry over into this
    // one.
    auto second = Loaded();
    const RegisterResult b = RegisterAnalysis(*second, {kPatient, "0000000005", "20240202", {}});
    ASSERT_TRUE(b.ok()) << b.error;

    EXPECT_EQ(a.analysisId, "0000000001");
    EXPECT_EQ(b.analysisId, "0000000002");
    // The folder string already ends in its separator, so the key is appended directly.
    EXPECT_EQ(a.path, env.app.m_strMovaDir + kPatient + "/0000000001.kvt");
    EXPECT_TRUE(fs::exists(a.path));
    EXPECT_TRUE(fs::exists(file)) << "the source file stays";
    const std::vector<MovaRecord> records = Records();
    ASSERT_EQ(records.size(), 2u);
    // The photo record's date, not the file's; an explicit date wins.
    EXPECT_EQ(records[0].m_strDate, "20231115");
    EXPECT_EQ(records[0].m_strComment, "batch");
    EXPECT_EQ(records[0].m_strPhotoId, "0000000005");
    EXPECT_EQ(records[1].m_strDate, "20240202");
    EXPECT_EQ(records[1].m_strComment, Loaded()->Comment()); // the file's own

    // The stored file reads back with the registered date and comment.
    auto reread = env.NewDoc();
    ASSERT_TRUE(reread->OnOpenDocument(a.path).ok());
    EXPECT_EQ(reread->Date(), "20231115");
    EXPECT_EQ(reread->Comment(), "batch");

    // Removing the first takes its record and its files; the second stays.
    ASSERT_EQ(RemoveAnalysis(env.app, kPatient, "0000000001"), "");
    EXPECT_FALSE(fs::exists(a.path));
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0].m_strAnalysisId, "0000000002");
    const std::set<std::string> left = PatientFiles();
    // rfind with position 0 matches only at the start of the name, so a leftover 0000000001 file
    // of whatever extension fails here.
    for (const std::string& name : left)
        EXPECT_EQ(name.rfind("0000000002", 0), 0u) << name;
    // An empty string means success; removing the same analysis twice has to return a message
    // instead.
    EXPECT_NE(RemoveAnalysis(env.app, kPatient, "0000000001"), "");
}

TEST_F(RegisterAnalysisTest, RefusedRequestsWriteNothing) {
    // Each case spoils one field and keeps the others valid, so the expected text shows which
    // check refused it. 20241301 has the right length but month 13, while 2024-01-31 is a real day
    // in the wrong form. The keys with ../ matter because the patient key becomes a folder name.
    // The bytes FF FE can't occur in UTF-8.
    const struct {
        RegisterRequest request;
        const char* why;
    } cases[] = {
        {{"P000000002", "0000000005", "", {}}, "not registered"},
        {{kPatient, "0000000009", "", {}}, "not registered"},
        {{kPatient, "0000000005", "20241301", {}}, "not a date"},
        {{kPatient, "0000000005", "2024-01-31", {}}, "not a date"},
        {{"../../etc/x", "0000000005", "", {}}, "patient key"},
        {{kPatient, "../00000001", "", {}}, "photo identifier"},
        {{kPatient, "0000000005", "", std::string("\xff\xfe")}, "UTF-8"},
    };
    for (const auto& c : cases) {
        auto doc = Loaded();
        const RegisterResult r = RegisterAnalysis(*doc, c.request);
        EXPECT_NE(r.error.find(c.why), std::string::npos) << c.request.patientKey << ": " << r.error;
        // Checked after each case, so a stray row or file is pinned to the request that left it.
        EXPECT_TRUE(Records().empty());
        EXPECT_TRUE(PatientFiles().empty());
    }
    // The identifier is well formed but nothing was registered above, so the removal is refused
    // for that reason.
    EXPECT_NE(RemoveAnalysis(env.app, kPatient, "0000000001").find("not registered"),
              std::string::npos);
}

} // namespace
