// Saves of horizontal data and of 3-D data sets over existing files, killed with SIGKILL at
// random moments: the file is always the old one or the complete new one, it still reads,
// and no temporary file accumulates.
#include "horz_fixture.h"
#include "tests/support/kill_rounds.h"

#include "common/qn3d_file.h"
#include "kvt/document/record_check.h"
#include "kvt/horizontal/jhd_file.h"
#include "kvt/horizontal/save_horizontal.h"
#include "outside/recordlink_ops.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>

namespace {

namespace fs = std::filesystem;

int Temporaries(const fs::path& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        n += e.path().filename().string().find(".velvix-tmp-") != std::string::npos;
    return n;
}

HorzData Horizontal(int cycles, int points) {
    HorzData d;
    d.date = "20240131";
    d.comment = "cycles " + std::to_string(cycles);
    d.cycleCount = cycles;
    d.cycleValid.assign(static_cast<size_t>(cycles), 1);
    d.rawPoints.assign(static_cast<size_t>(cycles), std::vector<PointI>(static_cast<size_t>(points)));
    const std::vector<CPointD> path(static_cast<size_t>(points), CPointD(1.5, -2.5));
    for (auto* lists : {&d.openingPaths, &d.closingPaths, &d.openingVelocity, &d.closingVelocity})
        lists->assign(static_cast<size_t>(cycles) + 1, path);
    return d;
}

Qn3dFile ThreeD(int frames) {
    Qn3dFile q;
    q.date = "20240131";
    q.comment = "frames " + std::to_string(frames);
    for (Qn3dAnalysisBlock& b : q.blocks) {
        b.trackRecords.resize(static_cast<size_t>(frames));
        b.cycleFlags = {1, 0, 1};
    }
    return q;
}

// 50 kills of `saveNew` over the file `saveOld` writes; `reads` tells whether a file image
// still reads; `afterKill`, when given, checks more of a round's outcome (the new file or
// the old one is in place) and names it.
void KillRounds(const fs::path& file, const std::function<void()>& saveOld,
                const std::function<void()>& saveNew,
                const std::function<bool(const fs::path&)>& reads,
                const std::function<std::string(bool isNew)>& afterKill = {}) {
    saveNew();
    const std::vector<uint8_t> fresh = ReadBytes(file);
    killtest::Delays delays(killtest::TimeOf(saveNew));
    saveOld();
    const std::vector<uint8_t> old = ReadBytes(file);
    ASSERT_NE(old, fresh);
    std::map<std::string, int> outcomes;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        saveOld(); // also removes what the writer killed in the round before left
        ASSERT_EQ(Temporaries(file.parent_path()), 0);
        ASSERT_TRUE(killtest::RunAndKill(saveNew, delays.Next()));
        const std::vector<uint8_t> now = ReadBytes(file);
        ASSERT_TRUE(now == old || now == fresh) << "file of " << now.size() << " bytes";
        EXPECT_TRUE(reads(file));
        EXPECT_LE(Temporaries(file.parent_path()), 1);
        ++outcomes[(now == fresh ? "new" : "old") + (afterKill ? afterKill(now == fresh) : "")];
    }
    saveOld();
    EXPECT_EQ(Temporaries(file.parent_path()), 0);
    for (const auto& [what, n] : outcomes)
        std::cout << "  " << what << ": " << n << "\n";
}

TEST(FileKill, KilledHorizontalSavesLeaveTheOldOrTheNewFile) {
    HorzTempDir dir;
    CKvtAppState app{CProfile(dir.path() / "kvt.ini")};
    const fs::path file = dir.path() / "0000000003.kvt";
    const HorzData old = Horizontal(2, 100), fresh = Horizontal(40, 4000); // about 10 MB
    KillRounds(
        file, [&] { ASSERT_TRUE(WriteJhdFile(old, file.string(), nullptr)); },
        [&] { WriteJhdFile(fresh, file.string(), nullptr); },
        [&](const fs::path& p) {
            CHorzDoc doc(app);
            return LoadJhdFile(doc, p.string()).ok();
        });
}

TEST(FileKill, KilledThreeDimensionalSavesLeaveTheOldOrTheNewFile) {
    HorzTempDir dir;
    const fs::path file = dir.path() / "0000000004.qnd";
    const Qn3dFile old = ThreeD(30), fresh = ThreeD(20000); // about 10 MB
    KillRounds(
        file, [&] { ASSERT_TRUE(WriteQn3dFile(file, old)); }, [&] { WriteQn3dFile(file, fresh); },
        [](const fs::path& p) {
            try {
                ReadQn3dFile(p);
                return true;
            } catch (const ArchiveError&) {
                return false;
            }
        });
}

// The whole save of horizontal data with its record, killed: the record and the file agree,
// or the check of the next start names the analysis whose record is not the file's.
TEST(FileKill, KilledHorizontalSavesWithTheirRecordAgreeOrAreReported) {
    HorzTestEnv env;
    env.UseDatabase();
    CHorzDoc doc(env.app);
    doc.TakeData(Horizontal(40, 4000));
    doc.SetNewUnsaved();
    auto saveAs = [&](const std::string& comment) {
        doc.SetComment(comment);
        return SaveHorizontal(doc, {env.app.m_patient}).status;
    };
    ASSERT_EQ(saveAs("old"), SaveStatus::Saved);
    const std::string folder = env.app.PatientDataFolder();
    KillRounds(
        doc.GetPathName(), [&] { ASSERT_EQ(saveAs("old"), SaveStatus::Saved); },
        [&] { saveAs("new"); },
        [&](const fs::path& p) {
            CHorzDoc loaded(env.app);
            return LoadJhdFile(loaded, p.string()).ok();
        },
        [&](bool isNew) {
            std::vector<MovaRecord> records;
            EXPECT_EQ(ListPatientAnalyses(env.app.m_strDbDir, "P000000001", records), kRlOk);
            const bool agree =
                records.size() == 1 && (records[0].m_strComment == "new") == isNew;
            std::vector<RecordMismatch> found;
            EXPECT_TRUE(CheckPatientAnalyses(env.app.m_strDbDir, "P000000001", folder, found));
            size_t differs = 0;
            for (const RecordMismatch& m : found) {
                differs += m.kind == RecordMismatchKind::RecordDiffers;
                EXPECT_TRUE(m.kind == RecordMismatchKind::RecordDiffers ||
                            m.kind == RecordMismatchKind::StaleComparison)
                    << m.path;
            }
            EXPECT_EQ(differs, agree ? 0u : 1u);
            return std::string(agree ? ", record agrees" : ", reported");
        });
}

} // namespace

