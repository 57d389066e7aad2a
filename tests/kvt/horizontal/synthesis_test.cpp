// The synthesis from a frontal and a sagittal analysis: cycle pairing, flags, the
// direction of the sagittal movie, the combination and the velocity curves.

#include "horz_fixture.h"

#include "kvt/appcore/strings.h"
#include "kvt/horizontal/jhd_file.h"
#include "kvt/horizontal/synthesis.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Measure() reports this rate, and the first test expects it unchanged in sagittalFrameRate.
constexpr double kRate = 30;
// Side() and Measure() share this width because a mirrored movie is flipped about the frame width;
// two different values would shift the mirrored positions.
constexpr int kWidth = 200;

// Answers for a movie without opening one: the path is ignored, so both sources get the same rate
// and size.
MovieMeasure Measure() {
    return [](const std::string&, double& rate, int32_t& w, int32_t& h) {
        rate = kRate;
        w = kWidth;
        h = 150;
        return true;
    };
}

class Synthesis : public ::testing::Test {
protected:
    // The default scale of 4 px/mm turns the 20 px forward movement into 5 mm. The returned path
    // goes straight into Synthesize(); a second call with the same name in one test writes to the
    // same path.
    std::string Analysis(const char* name, JawMotion m, std::vector<uint16_t> flags = {},
                         double scale = 4) {
        return WriteJawAnalysis(env.dir.path() / name, m, scale, std::move(flags));
    }
    static JawMotion Side(int cycles, bool mirror = false) {
        JawMotion m;
        m.sagittal = true;
        m.cycles = cycles;
        m.mirror = mirror;
        m.width = kWidth;
        return m;
    }
    static JawMotion Front(int cycles) {
        JawMotion m;
        m.cycles = cycles;
        return m;
    }
    HorzTestEnv env;
};

TEST_F(Synthesis, PairsCyclesByNumberAndKeepsOnlyFlagsOfTheRightCount) {
    // Six frontal cycles with six stored flags (cycle 2 excluded), four sagittal cycles with
    // three stored flags (of another count: discarded, every cycle valid).
    const std::string f = Analysis("f.kvt", Front(6), {1, 1, 0, 1, 1, 1});
    const std::string s = Analysis("s.kvt", Side(4), {1, 0, 1});
    CHorzDoc doc(env.app);
    // Only four cycles have a partner, min(6, 4) = 4, so frontal cycles 5 and 6 drop out. A
    // combined flag needs both sides: {1, 1, 0, 1} from the front with {1, 1, 1, 1} from the side
    // leaves three valid cycles.
    const SynthesisResult r = Synthesize(doc, f, s, Measure(), 0);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(doc.Data().sources[0].analysis.cycleCount, 6);
    EXPECT_EQ(doc.Data().sources[1].analysis.cycleCount, 4);
    EXPECT_EQ(doc.Data().sources[1].analysis.cycleValid, (std::vector<uint16_t>{1, 1, 1, 1}));
    ASSERT_EQ(doc.Data().cycleCount, 4);
    EXPECT_EQ(doc.Data().cycleValid, (std::vector<uint16_t>{1, 1, 0, 1}));
    EXPECT_EQ(doc.Data().validCycleCount, 3);
    EXPECT_EQ(doc.Data().frontalFileName, "f.kvt");
    EXPECT_EQ(doc.Data().sagittalFileName, "s.kvt");
    EXPECT_EQ(doc.Data().sagittalFrameRate, kRate);
    EXPECT_EQ(doc.Data().sagittalDirection, 1);
    EXPECT_TRUE(doc.IsModified());

    // Each list has one entry per cycle plus the mean at index cycleCount, so 4 + 1 = 5. The size
    // is asserted because the loop below indexes up to 4.
    for (auto* lists : {&doc.Data().openingPaths, &doc.Data().closingPaths, &doc.Data().openingVelocity,
                        &doc.Data().closingVelocity, &doc.Data().pathLevels})
        ASSERT_EQ(lists->size(), 5u);
    // The range takes in the mean at index 4 and the excluded cycle at index 2: a cleared flag
    // does not remove a cycle's own curves.
    for (int i = 0; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const auto& open = doc.Data().openingPaths[static_cast<size_t>(i)];
        ASSERT_FALSE(open.empty());
        // Paths are relative to their first point, so the start is exactly zero and needs no
        // tolerance.
        EXPECT_EQ(open.front(), CPointD(0, 0));
        // The jaw opens 40 px deep and 20 px forward at 4 px/mm: y reaches 5 mm at the turn.
        EXPECT_NEAR(open.back().y, 5.0, 0.3);
        EXPECT_EQ(doc.Data().pathLevels[static_cast<size_t>(i)].size(), 20u);
        // Points 0 to 120, which makes index 60 the middle of the curve.
        EXPECT_EQ(doc.Data().openingVelocity[static_cast<size_t>(i)].size(), 121u);
        EXPECT_EQ(doc.Data().openingVelocityLevels[static_cast<size_t>(i)].size(), 11u);
    }
    EXPECT_EQ(doc.Data().rawPoints[0].size(), doc.Data().sources[1].cyclePoints[0].size());
    // Raw points stay in whole pixels, before the start is subtracted or the scale applied: x is
    // the negated frontal x, y the sagittal x.
    EXPECT_EQ(doc.Data().rawPoints[0][0],
              PointI(-doc.Data().sources[0].cyclePoints[0][0].x, doc.Data().sources[1].cyclePoints[0][0].x));
    EXPECT_EQ(doc.Data().viewBounds.minY, 0);
    EXPECT_EQ(doc.Data().viewBounds.minX, -doc.Data().viewBounds.maxX);
}

TEST_F(Synthesis, MirroredSagittalMovieGivesMinusOneAndTheSameHorizontalData) {
    const std::string f = Analysis("f.kvt", Front(3));
    // Both documents use the same frontal file, so a difference between them can only come from
    // the sagittal side.
    CHorzDoc plain(env.app), mirrored(env.app);
    ASSERT_TRUE(Synthesize(plain, f, Analysis("s.kvt", Side(3)), Measure(), 0).ok());
    ASSERT_TRUE(Synthesize(mirrored, f, Analysis("m.kvt", Side(3, true)), Measure(), 0).ok());
    EXPECT_EQ(plain.Data().sagittalDirection, 1);
    EXPECT_EQ(mirrored.Data().sagittalDirection, -1);
    ASSERT_EQ(mirrored.Data().cycleCount, 3);
    // x mirrored about the frame width before the differences: the same positions.
    EXPECT_EQ(mirrored.Data().rawPoints, plain.Data().rawPoints);
    for (size_t i = 0; i <= 3; ++i) {
        // Pointers to members pick the same list from both documents. Index 3, the mean of the
        // three cycles, is compared too.
        for (auto lists : {&HorzData::openingPaths, &HorzData::closingPaths,
                           &HorzData::openingVelocity, &HorzData::closingVelocity}) {
            const auto& a = (plain.Data().*lists)[i];
            const auto& b = (mirrored.Data().*lists)[i];
            ASSERT_EQ(a.size(), b.size()) << i;
            for (size_t j = 0; j < a.size(); ++j) {
                EXPECT_NEAR(a[j].x, b[j].x, 1e-9) << i << "/" << j;
                EXPECT_NEAR(a[j].y, b[j].y, 1e-9) << i << "/" << j;
            }
        }
    }
    // The opening velocity curve runs over the forward movement (20 px = 5 mm), in both
    // movies; without the direction the mirrored curve would collapse onto one point.
    for (const CHorzDoc* d : {&plain, &mirrored}) {
        // In a velocity curve y is the forward position and x the speed. The limit of 4.0 below
        // leaves some room under the nominal 20 / 4 = 5 mm.
        const auto& v = d->Data().openingVelocity[0];
        EXPECT_NEAR(v.front().y, 0, 1e-9);
        EXPECT_GT(v.back().y - v.front().y, 4.0);
        EXPECT_GT(v[60].x, 0) << "moving half-way down the opening";
    }
}

TEST(SagittalDirection, FollowsTheChinAndReadsAVerticalLineAsUndefined) {
    // The chin moves backwards while opening (y grows downwards): towards +x gives +1, its
    // mirror image -1; the 3-D viewer reads the same points the same way.
    EXPECT_EQ(SagittalDirection({{100, 150}, {105, 160}, {110, 170}}), 1);
    EXPECT_EQ(SagittalDirection({{100, 150}, {95, 160}, {90, 170}}), -1);
    // Straight down says nothing about the side.
    EXPECT_EQ(SagittalDirection({{100, 150}, {100, 160}, {100, 170}}), 1);
    EXPECT_EQ(SagittalDirection({{100, 150}, {110, 150}, {120, 150}}), 1);
    // Fewer than two points give no direction either; the answer is still 1, so the result is a
    // usable sign even for an empty cycle.
    EXPECT_EQ(SagittalDirection({{100, 150}}), 1);
    EXPECT_EQ(SagittalDirection({}), 1);
}

TEST(CombineSources, AShorterFrontalPathGivesAsManyPointsAsItHas) {
    HorzData doc;
    doc.frontalScale = 2;
    doc.sagittalScale = 4;
    // Both sources get the same three raw points, filled in by hand so that the combination runs
    // without analysis files.
    for (PreparedSource& s : doc.sources) {
        s.analysis.cycleCount = 1;
        s.analysis.cycleValid = {1};
        s.analysis.frameWidth = 300;
        s.cyclePoints = {{{10, 10}, {11, 20}, {12, 30}}};
    }
    std::vector<CPointD> shortOpen, longOpen, close;
    // The frontal opening stops after j = 49 while the sagittal one has all 121 points.
    for (int j = 0; j < 121; ++j) {
        longOpen.emplace_back(200 + j, 2 * j);
        if (j < 50)
            shortOpen.emplace_back(100 - j, 2 * j);
        close.emplace_back(300, 240 - 2 * j);
    }
    // The empty second entry is the place of the mean, at index 1 for a single cycle.
    doc.sources[0].openingPaths = {shortOpen, {}};
    doc.sources[0].closingPaths = {close, {}};
    doc.sources[1].openingPaths = {longOpen, {}};
    // Here the sagittal path is the shorter one, so the cut to the common length is checked from
    // both sides.
    doc.sources[1].closingPaths = {{close.begin(), close.begin() + 7}, {}};
    CombineSources(doc);
    ASSERT_EQ(doc.cycleCount, 1);
    // At j = 10 the frontal x is 90 and the sagittal x 210, which gives -(90 - 100) / 4 = 2.5 and
    // (210 - 200) / 8 = 1.25.
    ASSERT_EQ(doc.openingPaths[0].size(), 50u);
    EXPECT_EQ(doc.closingPaths[0].size(), 7u);
    // x = -(frontal x - first) / (2 * 2), y = (sagittal x - first) / (2 * 4).
    EXPECT_EQ(doc.openingPaths[0][10], CPointD(10 / 4.0, 10 / 8.0));
    EXPECT_EQ(doc.rawPoints[0], (std::vector<PointI>{{-10, 10}, {-11, 11}, {-12, 12}}));
    // The last common point, j = 49, has frontal x 51, so the bound is 49 / 4 = 12.25.
    EXPECT_EQ(doc.cycleBounds[0].maxX, 49 / 4.0);
}

TEST_F(Synthesis, FailuresAreToldAndLeaveTheDocumentEmpty) {
    const std::string f = Analysis("f.kvt", Front(3));
    const std::string s = Analysis("s.kvt", Side(3));
    CHorzDoc doc(env.app);
    SynthesisResult r = Synthesize(doc, "", s, Measure(), 0);
    EXPECT_EQ(r.status, SynthesisStatus::NotChosen);
    EXPECT_EQ(r.message, LoadResourceString(kStrNoSynthesisFiles));

    // A horizontal data file is not an analysis.
    ASSERT_TRUE(Synthesize(doc, f, s, Measure(), 0).ok());
    const fs::path jhd = env.dir.path() / "h.kvt";
    // The file carries the extension of an analysis, so it has to be refused for its content.
    WriteBytes(jhd, JhdFileBytes(doc.Data()));
    for (const std::string& bad : {jhd.string(), (env.dir.path() / "none.kvt").string()}) {
        SCOPED_TRACE(bad);
        CHorzDoc other(env.app);
        // Filled by a successful run first: the zero count afterwards then shows that a failure
        // clears old results, not merely that nothing was stored.
        ASSERT_TRUE(Synthesize(other, f, s, Measure(), 0).ok());
        r = Synthesize(other, f, bad, Measure(), 0);
        EXPECT_EQ(r.status, SynthesisStatus::SourceFailed);
        EXPECT_EQ(r.message, LoadResourceString(kStrSynthesisFailed));
        EXPECT_EQ(other.Data().cycleCount, 0);
        EXPECT_FALSE(other.Data().HasArrays());
    }

    // A sagittal analysis without cycles: N = 0, no message; the file has the N = 0 layout.
    JawMotion still = Side(0);
    CHorzDoc empty(env.app);
    r = Synthesize(empty, f, Analysis("still.kvt", still), Measure(), 0);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(empty.Data().cycleCount, 0);
    CHorzDoc loaded(env.app);
    // Overwrites the earlier horizontal file, so the load below reads the layout without cycles.
    // Equal bytes after loading show that nothing is lost on the way.
    WriteBytes(jhd, JhdFileBytes(empty.Data()));
    ASSERT_TRUE(LoadJhdFile(loaded, jhd.string()).ok());
    EXPECT_EQ(JhdFileBytes(loaded.Data()), JhdFileBytes(empty.Data()));
}

TEST_F(Synthesis, NoFrameRateLeavesTheVelocityCurvesEmpty) {
    const std::string f = Analysis("f.kvt", Front(2));
    const std::string s = Analysis("s.kvt", Side(2));
    CHorzDoc doc(env.app);
    // An empty MovieMeasure supplies no frame rate. Paths need only positions and are still built,
    // but a speed needs the time between frames.
    ASSERT_TRUE(Synthesize(doc, f, s, MovieMeasure{}, 0).ok());
    ASSERT_EQ(doc.Data().cycleCount, 2);
    EXPECT_FALSE(doc.Data().openingPaths[0].empty());
    for (const auto& v : doc.Data().openingVelocity)
        EXPECT_TRUE(v.empty());
    // Index 2 is the mean of the two cycles, which stays empty as well.
    EXPECT_TRUE(doc.Data().openingVelocityLevels[2].empty());
}

} // namespace
