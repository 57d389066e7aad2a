// A save of an analysis over an existing one, killed with SIGKILL at random moments: the
// analysis file is always the old one or the complete new one, its comparison data never
// belongs to the other analysis, the database record agrees with the file or the check of
// the next start reports the difference, and no temporary file accumulates.

#include "doc_test_env.h"
#include "tests/support/kill_rounds.h"

#include "kvt/document/comparison_file.h"
#include "kvt/document/record_check.h"
#include "kvt/document/save_analysis.h"
#include "outside/recordlink_ops.h"
#include "tests/support/kvt_doc_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>

namespace {

namespace fs = std::filesystem;

struct Saved {
    std::vector<uint8_t> kvt, kvc;
};

// The save sequence of the program: the analysis file (which first removes the old
// comparison data), then the comparison data file.
void Save(const CKVTDoc& doc, const ComparisonData& data, const std::string& kvt,
          const std::string& kvc) {
    if (doc.WriteAnalysisFile(kvt, nullptr))
        WriteComparisonFile(kvc, data, nullptr);
}

std::unique_ptr<CKVTDoc> DocOf(DocTestEnv& env, int frames, int seed) {
    auto doc = env.NewDoc();
    DocAccess::Track(*doc).resize(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        DocAccess::Track(*doc)[static_cast<size_t>(f)].m_ptUpper = PointI(100 + seed, f % 500);
        DocAccess::Track(*doc)[static_cast<size_t>(f)].m_ptLower[0] = PointI(120, 200 + f % 37);
    }
    doc->SetComment("seed " + std::to_string(seed));
    return doc;
}

ComparisonData DataOf(int seed) {
    ComparisonData d;
    d.comment = "seed " + std::to_string(seed);
    d.scale = 5;
    d.opening.assign(200, CPointD(seed, 1));
    d.closing.assign(200, CPointD(2, seed));
    return d;
}

int Temporaries(const fs::path& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        n += e.path().filename().string().find(".velvix-tmp-") != std::string::npos;
    return n;
}

TEST(SaveKill, KilledSavesLeaveTheOldOrTheNewAnalysisAndNoTemporaries) {
    DocTestEnv env;
    const std::string kvt = (env.dir.path() / "0000000001.kvt").string();
    const std::string kvc = (env.dir.path() / "0000000001.kvc").string();
    const auto oldDoc = DocOf(env, 300, 1);
    const auto newDoc = DocOf(env, 30000, 2); // about 8 MB: a save takes a while
    const ComparisonData oldData = DataOf(1), newData = DataOf(2);

    Save(*newDoc, newData, kvt, kvc);
    const Saved fresh{ReadAll(kvt), ReadAll(kvc)};
    killtest::Delays delays(killtest::TimeOf([&] { Save(*newDoc, newData, kvt, kvc); }));
    Save(*oldDoc, oldData, kvt, kvc);
    const Saved old{ReadAll(kvt), ReadAll(kvc)};

    std::map<std::string, int> outcomes;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // The existing file, saved completely (this save also removes what a killed
        // writer of the round before left behind).
        Save(*oldDoc, oldData, kvt, kvc);
        ASSERT_EQ(Temporaries(env.dir.path()), 0);
        ASSERT_TRUE(killtest::RunAndKill([&] { Save(*newDoc, newData, kvt, kvc); }, delays.Next()));

        const std::vector<uint8_t> nowKvt = ReadAll(kvt);
        const bool kvcThere = fs::exists(kvc);
        const std::vector<uint8_t> nowKvc = kvcThere ? ReadAll(kvc) : std::vector<uint8_t>();
        const bool isOld = nowKvt == old.kvt, isNew = nowKvt == fresh.kvt;
        ASSERT_TRUE(isOld || isNew) << "analysis file of " << nowKvt.size() << " bytes";
        if (kvcThere) {
            EXPECT_EQ(nowKvc, isNew ? fresh.kvc : old.kvc)
                << "comparison data of the other analysis";
        }
        EXPECT_LE(Temporaries(env.dir.path()), 1);
        ++outcomes[std::string(isNew ? "new" : "old") + (kvcThere ? "+kvc" : "")];

        // The document still loads whatever state the kill left.
        auto check = env.NewDoc();
        EXPECT_TRUE(check->OnOpenDocument(kvt).ok());
    }
    Save(*oldDoc, oldData, kvt, kvc);
    EXPECT_EQ(Temporaries(env.dir.path()), 0);
    for (const auto& [what, n] : outcomes)
        std::cout << "  " << what << ": " << n << "\n";
}

// The whole save sequence with its database record (file, comparison data, record in one
// transaction), killed: the record and the file agree, or the check at the next start
// names the analysis whose record is not the file's.
TEST(SaveKill, KilledSavesWithTheirRecordAgreeOrAreReported) {
    DocTestEnv env;
    env.UseDatabase();
    const SaveAnalysisInputs inputs{env.app.m_patient};

    auto doc = DocOf(env, 10000, 1);
    DocAccess::MovieExt(*doc) = ".avi";
    doc->SetShootingDate("20240131");
    ASSERT_EQ(SaveAnalysis(*doc, inputs).status, SaveStatus::Saved);
    const std::string kvt = doc->GetPathName();
    const std::string folder = env.app.PatientDataFolder();
    // The new version differs from the old in its comment, which the record holds too.
    auto saveAs = [&](const std::string& comment) {
        doc->SetComment(comment);
        doc->SetModifiedFlag();
        return SaveAnalysis(*doc, inputs).status;
    };
    ASSERT_EQ(saveAs("new"), SaveStatus::Saved);
    const std::vector<uint8_t> fresh = ReadAll(kvt);
    killtest::Delays delays(killtest::TimeOf([&] { saveAs("new"); }));

    std::map<std::string, int> outcomes;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(saveAs("old"), SaveStatus::Saved);
        const std::vector<uint8_t> old = ReadAll(kvt);
        ASSERT_TRUE(killtest::RunAndKill([&] { saveAs("new"); }, delays.Next()));

        const std::vector<uint8_t> now = ReadAll(kvt);
        ASSERT_TRUE(now == old || now == fresh) << "analysis file of " << now.size() << " bytes";
        std::vector<MovaRecord> records;
        ASSERT_EQ(ListPatientAnalyses(env.app.m_strDbDir, "P000000001", records), kRlOk);
        ASSERT_EQ(records.size(), 1u);
        const std::string recordComment = records[0].m_strComment;
        const bool agree = (recordComment == "new") == (now == fresh);

        std::vector<RecordMismatch> found;
        ASSERT_TRUE(CheckPatientAnalyses(env.app.m_strDbDir, "P000000001", folder, found));
        const bool reported =
            std::any_of(found.begin(), found.end(), [](const RecordMismatch& m) {
                return m.kind == RecordMismatchKind::RecordDiffers && m.analysisId == "0000000001";
            });
        EXPECT_EQ(reported, !agree);
        for (const RecordMismatch& m : found) // nothing else may disagree
            EXPECT_TRUE(m.kind == RecordMismatchKind::RecordDiffers ||
                        m.kind == RecordMismatchKind::StaleComparison)
                << m.path;
        EXPECT_LE(Temporaries(folder), 1);
        ++outcomes[std::string(now == fresh ? "new file" : "old file") +
                   (agree ? ", record agrees" : ", reported")];
    }
    ASSERT_EQ(saveAs("old"), SaveStatus::Saved);
    EXPECT_EQ(Temporaries(folder), 0);
    for (const auto& [what, n] : outcomes)
        std::cout << "  " << what << ": " << n << "\n";
}

} // namespace

