// kvtbatch info on a 3-D data file: every item in file order, frames on request, and a
// truncated file refused.
#include "tests/support/run_process.h"
#include "viewer_fixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace viewer3d_test;

namespace {

// Runs kvtbatch as a separate process on a written data set and compares the JSON it prints with
// the Qn3dFile the set was made from. Everything is parsed as ordered_json, which keeps the
// printed order, where plain json would sort the keys and hide a misplaced item. The same file
// serves all three runs, and the last one damages it, so that step has to stay at the end.
std::vector<std::string> Keys(const nlohmann::ordered_json& j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

TEST(KvtbatchInfo3d, ItemsInFileOrder) {
    TempDir dir;
    Qn3dFile f = MakePair(dir.path());
    // The 0 in the middle shows that the flags' values are carried over and not just their number,
    // which the cycleCount of 3 below matches.
    f.blocks[1].cycleFlags = {1, 0, 1};
    const auto qnd = dir.path() / "pair.qnd";
    ASSERT_TRUE(WriteQn3dFile(qnd, f));
    RunResult r = RunProgram(KVTBATCH_PATH, {"info", qnd.string()}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(Keys(j), (std::vector<std::string>{"file", "kind", "version", "date", "comment",
                                                 "regNo", "patientName", "nameReading", "patientId",
                                                 "birthDate", "sex", "method", "frontalComparison",
                                                 "sagittalComparison", "frontal", "sagittal"}));
    EXPECT_EQ(j["kind"], "3d");
    EXPECT_EQ(j["patientName"], "山田 花子");
    EXPECT_EQ(j["sex"], 1);
    EXPECT_EQ(j["sagittalComparison"], f.sagittalComparisonPath);
    EXPECT_EQ(Keys(j["frontal"]), (std::vector<std::string>{
                                      "plane", "scale", "frameRate", "cycleCount", "startFrame",
                                      "endFrame", "comment", "date", "frameCount", "cycleFlags"}));
    EXPECT_EQ(j["sagittal"]["plane"], 1);
    EXPECT_EQ(j["sagittal"]["scale"], 4.0);
    EXPECT_EQ(j["sagittal"]["cycleCount"], 3);
    EXPECT_EQ(j["sagittal"]["cycleFlags"], nlohmann::json::array({1, 0, 1}));
    EXPECT_EQ(j["frontal"]["frameCount"], f.blocks[0].trackRecords.size());

    r = RunProgram(KVTBATCH_PATH, {"info", "--frames", qnd.string()}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto frames = nlohmann::ordered_json::parse(r.out);
    // `upper` is a single [x, y] pair, while `lower` is a list of such pairs, hence the extra
    // index.
    const auto& t = frames["sagittal"]["tracks"][7];
    EXPECT_EQ(t["upper"][1], f.blocks[1].trackRecords[7].m_ptUpper.y);
    EXPECT_EQ(t["lower"][0][0], f.blocks[1].trackRecords[7].m_ptLower[0].x);

    // One missing byte is enough: the program must exit with 1 and say so on its error output.
    std::vector<uint8_t> bytes = ReadBytes(qnd);
    bytes.resize(bytes.size() - 1);
    ASSERT_TRUE(writeFileAtomically(qnd, bytes));
    r = RunProgram(KVTBATCH_PATH, {"info", qnd.string()}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("truncated"), std::string::npos) << r.err;
}

} // namespace
