// `kvtbatch info` on each kind of file the document reads, and its error exit.

#include "doc_test_env.h"
#include "kvt_image.h"

#include <nlohmann/json.hpp>

#include "tests/support/run_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// These tests run the kvtbatch program as a child process on files written to a temporary
// directory and judge it only by exit code, standard output and standard error. Info covers the
// successful runs: it adds the subcommand, expects exit code 0 and a silent error stream, and
// parses the output as JSON. The failing files go through RunKvtbatch directly, since they must
// print no JSON at all. Ordered JSON is used throughout because the order of the printed keys is
// part of what is checked.
extern char** environ;

namespace {

// Runs kvtbatch with an argument list (no shell), collecting both output streams.
RunResult RunKvtbatch(const TempDir& dir, std::vector<std::string> args) {
    return RunProgram(KVTBATCH_PATH, std::move(args), dir.path());
}

class KvtbatchInfoTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto p = dir.path() / name;
        WriteAll(p, bytes);
        return p.string();
    }
    // Makes a named pipe that nobody writes to. Opening such a pipe for reading normally blocks
    // until a writer appears, so the program has to check the file type first.
    std::string Fifo(const std::string& name) {
        const auto p = dir.path() / name;
        // EXPECT and not ASSERT, because the fatal form needs a function that returns void.
        EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
        return p.string();
    }
    // The checks here do not stop the test, but parse throws when the output is not JSON, so a
    // failed run still ends the test with its error text reported.
    nlohmann::ordered_json Info(std::vector<std::string> args) {
        args.insert(args.begin(), "info");
        RunResult r = RunKvtbatch(dir, args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        return nlohmann::ordered_json::parse(r.out);
    }
    TempDir dir;
};

// Gives the keys in printed order. This works only with ordered_json; the plain json type would
// sort them by name.
std::vector<std::string> Keys(const nlohmann::ordered_json& j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

TEST_F(KvtbatchInfoTest, AnalysisFileOfTheCurrentVersion) {
    ImageOptions o;
    o.slots = 5;
    o.chaseHorz = 1;
    o.pointUsed = 2;
    const std::string path = Write("a.kvt", KvtImage(8, o).bytes());
    nlohmann::ordered_json j = Info({path});
    const std::vector<std::string> order = {
        "file",        "kind",       "version",        "date",        "comment",     "plane",
        "rotation",    "movieName",  "frameCount",     "sampleFrame", "startFrame",  "endFrame",
        "chaseHorz",   "pointUsed",  "slotCount",      "samples",     "pixelsPerMM", "cycleFlags",
        "searchRects", "detectMode", "colorTolerance", "judgeRate",   "cycleMethod"};
    EXPECT_EQ(Keys(j), order);
    EXPECT_EQ(j["file"], path);
    EXPECT_EQ(j["kind"], "analysis");
    EXPECT_EQ(j["version"], "KVT 0.0.0.8");
    EXPECT_EQ(j["comment"], "テスト");
    EXPECT_EQ(j["rotation"], -1);
    EXPECT_EQ(j["frameCount"], 3);
    EXPECT_EQ(j["slotCount"], 5);
    ASSERT_EQ(j["samples"].size(), 5u);
    EXPECT_EQ(j["samples"][1]["pos"], nlohmann::json::array({11, 21}));
    EXPECT_EQ(j["samples"][1]["rect"], nlohmann::json::array({1, 1, 6, 6}));
    // Bytes are stride times height, 8 * 2 = 16, not width times height. Sample 3 has no image and
    // reports 0.
    EXPECT_EQ(j["samples"][1]["pixelBytes"], 16);
    EXPECT_EQ(j["samples"][3]["pixelBytes"], 0);
    EXPECT_EQ(j["pixelsPerMM"], 12.5);
    EXPECT_EQ(j["cycleFlags"], nlohmann::json::array({1, 0, 1}));
    // The fifth rectangle exists only because slotCount is 5; it starts at 4 * 10 and is 30 wide
    // and high.
    EXPECT_EQ(j["searchRects"][4], nlohmann::json::array({40, 40, 70, 70}));
    EXPECT_EQ(j["judgeRate"], 72.5);
    EXPECT_EQ(j["cycleMethod"], 1);
    EXPECT_FALSE(j.contains("tracks"));

    nlohmann::ordered_json frames = Info({path, "--frames"});
    ASSERT_EQ(frames["tracks"].size(), 3u);
    EXPECT_EQ(frames["tracks"][2]["upper"], nlohmann::json::array({102, 52}));
    ASSERT_EQ(frames["tracks"][2]["lower"].size(), 30u);
    // Frame 2, point 29: x is 2 * 100 + 29 = 229. Being the last of 30 points, it shows that the
    // whole record was read.
    EXPECT_EQ(frames["tracks"][2]["lower"][29], nlohmann::json::array({229, 29}));
    EXPECT_EQ(frames["tracks"][0]["upperLeft"], nlohmann::json::array({130, 45}));
}

// The sample checksum is CRC-32: the classic check value of "123456789" is cbf43926.
TEST_F(KvtbatchInfoTest, SamplePixelsChecksum) {
    ByteImage b;
    // The final number is the frame count, 0, so no track records follow the samples.
    b.str("KVT 0.0.0.8").str("20240101").str("").u8(0).i32(0).str("m.avi").i32(0);
    // Sample, start and end frame, then the chase and point settings, all 0, and a slot count of
    // 1: a single sample follows.
    b.i32(0).i32(0).i32(0).i32(0).i16(0).i16(1);
    // Width 3, height 1 and stride 9 give exactly nine pixel bytes, the digits of the check value.
    b.i32(3).i32(1).i32(9).pt({-1, -1}).rc({}).i32(0).raw(
        {'1', '2', '3', '4', '5', '6', '7', '8', '9'});
    // Scale, no cycle flags, one search rectangle for the one slot, then the detection settings.
    // The file ends after the last double, which is why cycleMethod is null.
    b.f64(0).i32(0).rc({}).i32(0).i32(0).f64(0);
    nlohmann::ordered_json j = Info({Write("crc.kvt", b.bytes())});
    EXPECT_EQ(j["samples"][0]["pixelCrc32"], "cbf43926");
    EXPECT_TRUE(j["cycleMethod"].is_null()); // the optional field is absent
}

TEST_F(KvtbatchInfoTest, OlderAnalysisVersionsInTheirFieldOrder) {
    nlohmann::ordered_json v3 = Info({Write("v3.kvt", KvtImage(3).bytes()), "--frames"});
    // Versions before 5 store the frame count twice, before and after the date, hence frameCount2.
    // The tracks appear between samples and scale, where the file has them.
    EXPECT_EQ(Keys(v3),
              (std::vector<std::string>{"file", "kind", "version", "movieName", "frameCount",
                                        "date", "frameCount2", "plane", "sampleFrame", "startFrame",
                                        "endFrame", "samples", "tracks", "pixelsPerMM", "pairs"}));
    // The image stores the count 2 and then 1, 2, 3, 4, which are grouped two by two.
    EXPECT_EQ(v3["pairs"], nlohmann::json::array({{1, 2}, {3, 4}}));
    // An older record has one lower point, but it is still printed as a list, so readers of the
    // JSON see the same shape for every version.
    EXPECT_EQ(v3["tracks"][1]["lower"], nlohmann::json::array({{111, 81}}));

    nlohmann::ordered_json v5 = Info({Write("v5.kvt", KvtImage(5).bytes())});
    EXPECT_FALSE(v5.contains("rotation"));
    EXPECT_FALSE(v5.contains("searchRects"));
    EXPECT_EQ(v5["cycleFlags"], nlohmann::json::array({1, 0, 1}));
}

TEST_F(KvtbatchInfoTest, ComparisonFile) {
    ByteImage b;
    // The last two numbers are the counts: two opening points and one closing point. The six
    // doubles that follow are used up in that order, two for each point.
    b.str("KVC 0.0.0.1").str("20240101").str("c").u8(1).f64(6.5).i32(2).i32(1);
    b.f64(1.5).f64(2.5).f64(3.5).f64(4.5).f64(5.5).f64(6.5);
    nlohmann::ordered_json j = Info({Write("a.kvc", b.bytes())});
    EXPECT_EQ(Keys(j), (std::vector<std::string>{"file", "kind", "version", "date", "comment",
                                                 "plane", "scale", "openingCount", "closingCount",
                                                 "opening", "closing"}));
    EXPECT_EQ(j["kind"], "comparison");
    EXPECT_EQ(j["scale"], 6.5);
    EXPECT_EQ(j["opening"], nlohmann::json::array({{1.5, 2.5}, {3.5, 4.5}}));
    EXPECT_EQ(j["closing"], nlohmann::json::array({{5.5, 6.5}}));
}

TEST_F(KvtbatchInfoTest, BadFilesExitWithAMessage) {
    const std::vector<uint8_t> image = KvtImage(8).bytes();
    ByteImage foreign;
    foreign.str("PNG?").i32(1);
    ByteImage kvc;
    // Promises five opening points, ten doubles, but only one double follows.
    kvc.str("KVC 0.0.0.1").str("20240101").str("").u8(0).f64(1).i32(5).i32(0).f64(1);
    struct Case {
        std::string path;
        const char* expected;
    };
    // The cut at 300 bytes falls in the first track record, after the header and all samples were
    // read. An empty file counts as ending early, not as foreign, because there is no version
    // string to judge.
    const Case cases[] = {
        {(dir.path() / "missing.kvt").string(), "cannot open"},
        {Write("cut.kvt", {image.begin(), image.begin() + 300}), "ends early"},
        {Write("cut.kvc", kvc.bytes()), "ends early"},
        {Write("foreign.kvt", foreign.bytes()), "Velvixのﾌｧｲﾙではありません。"},
        {Write("empty.kvt", {}), "ends early"},
        // Not files at all: read without end or blocking for ever before.
        {"/dev/zero", "not a regular file"},
        {Fifo("pipe.kvt"), "not a regular file"},
        {dir.path().string(), "not a regular file"},
    };
    for (const Case& c : cases) {
        RunResult r = RunKvtbatch(dir, {"info", c.path});
        EXPECT_EQ(r.exitCode, 1) << c.path;
        // Some of these files fail only after many fields were read, so nothing may be printed
        // until the whole file is in; otherwise a caller would receive half a JSON document.
        EXPECT_TRUE(r.out.empty()) << c.path;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.path), std::string::npos) << r.err;
    }
}

} // namespace
