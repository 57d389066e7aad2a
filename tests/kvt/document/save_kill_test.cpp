// A save of an analysis over an existing one, killed with SIGKILL at random moments: the
// analysis file is always the old one or the complete new one, its comparison data never
// belongs to the other analysis, and no temporary file accumulates.

#include "doc_test_env.h"

#include "kvt/document/comparison_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
    doc->m_arrTrack.resize(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        doc->m_arrTrack[static_cast<size_t>(f)].m_ptUpper = PointI(100 + seed, f % 500);
        doc->m_arrTrack[static_cast<size_t>(f)].m_ptLower[0] = PointI(120, 200 + f % 37);
    }
    doc->m_strComment = "seed " + std::to_string(seed);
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
    // How long one whole save takes, so the kills spread over it and a little beyond.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        Save(*newDoc, newData, kvt, kvc);
    const auto saveTime = (std::chrono::steady_clock::now() - t0) / 3;
    Save(*oldDoc, oldData, kvt, kvc);
    const Saved old{ReadAll(kvt), ReadAll(kvc)};

    std::mt19937 random(20261215);
    std::uniform_int_distribution<int64_t> when(
        0,
        std::chrono::duration_cast<std::chrono::microseconds>(saveTime * 13 / 10).count() + 2000);
    std::map<std::string, int> outcomes;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // The existing file, saved completely (this save also removes what a killed
        // writer of the round before left behind).
        Save(*oldDoc, oldData, kvt, kvc);
        ASSERT_EQ(Temporaries(env.dir.path()), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Save(*newDoc, newData, kvt, kvc);
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(when(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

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

} // namespace
