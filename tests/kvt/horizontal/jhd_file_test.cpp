// The horizontal document's file and derived data: the JHD layout (N + 1 curve blocks, the
// N = 0 layout), refused files leaving the document as it was, bounds, levels and means.

#include "horz_fixture.h"

#include "common/archive.h"
#include "kvt/appcore/strings.h"
#include "kvt/document/kvt_doc.h"
#include "kvt/horizontal/horz_doc.h"
#include "kvt/horizontal/jhd_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

namespace fs = std::filesystem;

// Builds a straight curve from the origin: point i is (i * dx, i * dy). Line(3, 0.25, 1) gives (0,
// 0), (0.25, 1), (0.5, 2). A count of 0 gives an empty list.
std::vector<CPointD> Line(int n, double dx, double dy) {
    std::vector<CPointD> out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(i * dx, i * dy);
    return out;
}

// A document of two cycles with curves of different lengths, as a JHD image.
std::vector<uint8_t> TwoCycleFile() {
    // Curve arrays have N + 1 = 3 entries, the last reserved for the mean and left empty until the
    // recompute calls fill it. The lengths differ on purpose from array to array, so that a block
    // read in the wrong place shows up in the counts.
    HorzData d;
    d.date = "20240301";
    d.comment = "水平面テスト";
    d.frontalFileName = "0000000001.kvt";
    d.sagittalFileName = "0000000002.kvt";
    d.cycleCount = 2;
    d.sagittalFrameRate = 30;
    d.frontalScale = 4;
    d.sagittalScale = 5;
    // Both flags are non-zero, so both cycles enter the mean, but only the value 1 is counted as
    // valid.
    d.cycleValid = {1, 2};
    // Raw points have one list per cycle and no entry for the mean, unlike the curves below.
    d.rawPoints = {{{-100, 60}, {-101, 62}}, {{-99, 61}}};
    d.openingPaths = {Line(5, 0.5, 1), Line(4, -0.5, 1.5), {}};
    d.closingPaths = {Line(3, 0.25, 1), Line(2, 0, 2), {}};
    d.openingVelocity = {Line(6, 3, 1), Line(6, 2, 1), {}};
    d.closingVelocity = {Line(4, 1, -1), Line(4, 1, -0.5), {}};
    // Bounds and levels need the same N + 1 entries in memory, though the file does not hold them:
    // the layout test reaches the end right after the curve blocks.
    d.cycleBounds.assign(3, {});
    d.pathLevels.assign(3, {});
    d.openingVelocityLevels.assign(3, {});
    d.closingVelocityLevels.assign(3, {});
    d.CountValidCycles();
    // Fills entry 2 of the path arrays, and the next call that of the velocity arrays, with 121
    // points each. Without these calls the image would carry empty means.
    d.RecomputeMeanPath();
    d.RecomputeMeanVelocity();
    return JhdFileBytes(d);
}

TEST(JhdFile, RoundTripsByteForByteWithNPlusOneCurveBlocks) {
    HorzTestEnv env;
    const std::vector<uint8_t> bytes = TwoCycleFile();
    const fs::path path = env.dir.path() / "h.kvt";
    WriteBytes(path, bytes);

    CHorzDoc doc(env.app);
    ASSERT_TRUE(LoadJhdFile(doc, path.string()).ok());
    // Writing the loaded document again must reproduce the image, including the means, down to the
    // last bit of their doubles.
    EXPECT_EQ(JhdFileBytes(doc.Data()), bytes);
    ASSERT_EQ(doc.Data().cycleCount, 2);
    // Flag 2 joins the mean but is not counted valid.
    EXPECT_EQ(doc.Data().validCycleCount, 1);
    ASSERT_EQ(doc.Data().openingPaths.size(), 3u);
    EXPECT_EQ(doc.Data().openingPaths[2].size(), 121u) << "the mean is stored with the cycles";
    EXPECT_EQ(doc.Data().closingVelocity[1].size(), 4u);

    // The layout: after the header, two flags, two raw blocks and 4 x 3 curve blocks, with
    // nothing left over. A reader of N curve blocks per array would stop early.
    ArchiveReader ar(bytes);
    // From here the image is read by hand, without the loader, so that an error shared by the
    // loader and the writer cannot hide.
    EXPECT_EQ(ar.readString(), kJhdMagic);
    for (int i = 0; i < 2; ++i)
        ar.readString();
    ar.readU8();
    ar.readString();
    ar.readString();
    EXPECT_EQ(ar.readI32(), 2);
    for (int i = 0; i < 3; ++i)
        ar.readDouble();
    // One 16-bit flag per cycle; the mean has none.
    ar.readU16();
    ar.readU16();
    for (int i = 0; i < 2; ++i)
        ar.readBytes(static_cast<size_t>(ar.readI32()) * 8);
    // Twelve blocks: four arrays of three entries. Each is a 32-bit count followed by 16 bytes per
    // point, that is two doubles, where a raw point above takes 8.
    std::vector<int32_t> counts;
    for (int i = 0; i < 12; ++i) {
        counts.push_back(ar.readI32());
        ar.readBytes(static_cast<size_t>(counts.back()) * 16);
    }
    EXPECT_TRUE(ar.atEnd());
    // Read in groups of three: opening paths, closing paths, opening velocity, closing velocity.
    // Each group ends with the 121 points of the mean.
    EXPECT_EQ(counts, (std::vector<int32_t>{5, 4, 121, 3, 2, 121, 6, 6, 121, 4, 4, 121}));
}

// With no cycles the file may end right after the three doubles, without flags, raw blocks or
// curve blocks. Saving does not reproduce that short form: the image grows by 16 bytes.
TEST(JhdFile, NZeroLoadsWithoutArraysAndSavesOneEmptyBlockPerCurveArray) {
    HorzTestEnv env;
    ArchiveWriter w;
    w.writeString(kJhdMagic);
    w.writeString("20240301");
    w.writeString("");
    w.writeU8(2);
    w.writeString("f.kvt");
    w.writeString("s.kvt");
    w.writeI32(0);
    w.writeDouble(30);
    w.writeDouble(4);
    w.writeDouble(5);
    const std::vector<uint8_t> header = w.bytes();
    const fs::path path = env.dir.path() / "zero.kvt";
    WriteBytes(path, header);

    CHorzDoc doc(env.app);
    ASSERT_TRUE(LoadJhdFile(doc, path.string()).ok());
    EXPECT_EQ(doc.Data().cycleCount, 0);
    EXPECT_FALSE(doc.Data().HasArrays());
    EXPECT_TRUE(doc.Data().pathLevels.empty());

    std::vector<uint8_t> expected = header;
    // Four counts of four bytes, all zero. This is the N + 1 rule at N = 0: one entry per curve
    // array, and it is empty.
    expected.resize(header.size() + 4 * 4, 0); // items 13-16: one block of count 0 each
    EXPECT_EQ(JhdFileBytes(doc.Data()), expected);
}

TEST(JhdFile, RefusedFilesLeaveTheDocumentAsItWas) {
    HorzTestEnv env;
    const std::vector<uint8_t> good = TwoCycleFile();
    // A well-formed string that is not the horizontal magic, so the refusal comes from the kind of
    // file and not from its length.
    ArchiveWriter foreign;
    foreign.writeString("KVT 0.0.0.8");
    // A valid header for one cycle and its flag, then -3 as the count of the first raw block. Such
    // a count has to be refused before it serves as a size, since converted to an unsigned type it
    // would be enormous.
    ArchiveWriter negative;
    negative.writeString(kJhdMagic);
    for (int i = 0; i < 2; ++i)
        negative.writeString("");
    negative.writeU8(2);
    negative.writeString("");
    negative.writeString("");
    negative.writeI32(1);
    for (int i = 0; i < 3; ++i)
        negative.writeDouble(1);
    negative.writeU16(1);
    negative.writeI32(-3);
    // An empty message means that the exact text is not compared; the loop still requires some
    // message.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        JhdLoadStatus status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"foreign magic", foreign.bytes(), JhdLoadStatus::NotJhd,
         LoadResourceString(kStrNotVelvixFile)},
        {"short by one byte",
         {good.begin(), good.end() - 1},
         JhdLoadStatus::EndOfFile,
         FormatResourceString(kStrFileTruncated, {"x.kvt"})},
        {"ends in the header",
         {good.begin(), good.begin() + 30},
         JhdLoadStatus::EndOfFile,
         FormatResourceString(kStrFileTruncated, {"x.kvt"})},
        {"negative count", negative.bytes(), JhdLoadStatus::Malformed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHorzDoc doc(env.app);
        // Each case begins with a loaded, modified document under another name. Any part of a
        // failed load that reached the document would change its bytes, its path or its flag.
        ASSERT_TRUE(LoadJhdBytes(doc, good, "keep.kvt").ok());
        doc.SetModifiedFlag(true);
        const std::vector<uint8_t> before = JhdFileBytes(doc.Data());
        const JhdLoadResult r = LoadJhdBytes(doc, c.bytes, "x.kvt");
        EXPECT_EQ(r.status, c.status);
        if (!c.message.empty()) {
            EXPECT_EQ(r.message, c.message);
        }
        EXPECT_FALSE(r.message.empty());
        EXPECT_EQ(JhdFileBytes(doc.Data()), before);
        EXPECT_EQ(doc.GetPathName(), "keep.kvt");
        EXPECT_TRUE(doc.IsModified());
    }
}

// Values that no pair of face movies can give are refused at load, so that nothing draws
// without bound or prints "inf"; the limits themselves load.
TEST(JhdFile, ValuesBeyondAnyFaceMovieAreRefused) {
    HorzTestEnv env;
    CHorzDoc good(env.app);
    ASSERT_TRUE(LoadJhdBytes(good, TwoCycleFile(), "good.kvt").ok());
    const double inf = std::numeric_limits<double>::infinity();
    // One change to an otherwise good document, and whether the result may still load.
    struct Case {
        const char* name;
        std::function<void(HorzData&)> change;
        bool loads;
    };
    // A rate of 0 stands for unknown and loads, while 0.5 is refused, so the lower limit does not
    // apply to zero. The 999 mm case uses -999 and thus covers the negative side.
    const Case cases[] = {
        {"frame rate 1e12", [](HorzData& d) { d.sagittalFrameRate = 1e12; }, false},
        {"frame rate 0.5", [](HorzData& d) { d.sagittalFrameRate = 0.5; }, false},
        {"frame rate unknown", [](HorzData& d) { d.sagittalFrameRate = 0; }, true},
        {"frame rate 1000", [](HorzData& d) { d.sagittalFrameRate = 1000; }, true},
        {"calibration 1e6", [](HorzData& d) { d.frontalScale = 1e6; }, false},
        {"raw point 2e9 px", [](HorzData& d) { d.rawPoints[0][0] = PointI(2000000000, 5); }, false},
        {"path point 1e7 mm", [](HorzData& d) { d.openingPaths[1][1].x = 1e7; }, false},
        {"path point inf", [=](HorzData& d) { d.closingPaths[0][0].y = inf; }, false},
        {"path point 999 mm", [](HorzData& d) { d.openingPaths[1][1].x = -999; }, true},
        {"speed 2e11 mm/s", [](HorzData& d) { d.openingVelocity[0][1].x = 2.2e11; }, false},
        {"speed 5e5 mm/s", [](HorzData& d) { d.openingVelocity[0][1].x = 5e5; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, so changes do not add up from case to case.
        HorzData changed = good.Data();
        c.change(changed);
        CHorzDoc doc(env.app);
        // The changed value travels through a real file image. The means are not recomputed, so
        // the changed value is the only difference from the good file.
        const JhdLoadResult r = LoadJhdBytes(doc, JhdFileBytes(changed), "x.kvt");
        EXPECT_EQ(r.ok(), c.loads) << r.message;
        if (!c.loads) {
            // The image is complete and its counts are right, so the status must be Malformed and
            // not EndOfFile.
            EXPECT_EQ(r.status, JhdLoadStatus::Malformed);
            EXPECT_NE(r.message.find("horizontal data file"), std::string::npos) << r.message;
        }
    }
}

TEST(JhdFile, EmptyDateIsStoredAsTodayAndTheDocumentsOwnValuesStay) {
    HorzTestEnv env;
    CHorzDoc doc(env.app);
    // Fills in the date only when it is empty; the second call below finds one set and leaves it.
    doc.PrepareStore();
    EXPECT_EQ(doc.Data().date, TodayDate());
    doc.SetShootingDate("20230405");
    doc.SetComment("c");
    doc.PrepareStore();
    EXPECT_EQ(doc.Data().date, "20230405");
    EXPECT_EQ(doc.Data().comment, "c");
}

TEST(HorzDerived, ViewBoundsAreSymmetricAndStartAtZero) {
    // Paths on the left only: the bounds hold 0 (the closed position), so x runs -5 .. 5.
    const HorzBounds left = PathBounds({{0, 0}, {-2, 1}, {-5, 3}}, {{-4, 2}, {-1, 0.5}});
    EXPECT_EQ(left, (HorzBounds{-5, 0, 0, 3}));
    // Here x runs from 0 to 6 and y from -1 to 4, a height of 5 against 3 for the other cycle. An
    // empty closing list adds nothing.
    const HorzBounds right = PathBounds({{0, 0}, {1, -1}, {6, 4}}, {});
    const HorzBounds v = ViewBounds({left, right, HorzBounds{-50, -50, 50, 50}}, 2);
    // The half width is the larger of 5 and 6. The bottom is the greatest cycle height plus 5: 4 -
    // (-1) + 5 = 10, where the first cycle alone gives 3 + 5 = 8. The third box would widen the
    // view to 50 if the count of 2 did not exclude it.
    EXPECT_EQ(v, (HorzBounds{-6, 0, 6, 4 - (-1) + 5})) << "entry N (the mean) is left out";
    EXPECT_EQ(ViewBounds({left}, 0), (HorzBounds{-5, 0, 5, 8}));
}

TEST(HorzDerived, MeanRepeatsTheLastPointOfAShortListAndTakesAnyNonZeroFlag) {
    const std::vector<std::vector<CPointD>> lists = {
        Line(121, 1, 1), Line(3, 3, 3), Line(121, 9, 9), {}};
    // Lists 0 and 1 contribute, list 2 is switched off by its flag, and list 3 is flagged but
    // empty, so the divisor is 2 and not 3.
    const std::vector<CPointD> mean = MeanOfCycles(lists, {1, 2, 0, 1}, 4);
    ASSERT_EQ(mean.size(), 121u);
    // List 0 has (1, 1) and list 1 has (3, 3) at this index, and their mean is (2, 2).
    EXPECT_EQ(mean[1], CPointD(2, 2));
    EXPECT_EQ(mean[100], CPointD((100 + 6) / 2.0, (100 + 6) / 2.0)) << "cycle 1 repeats (6, 6)";
    EXPECT_TRUE(MeanOfCycles(lists, {0, 0, 0, 1}, 4).empty()) << "no contributing list";
}

TEST(TenLevelResample, ParallelSegmentsAnswerOnlyTheirOwnLevel) {
    // A level on a horizontal segment: its midpoint.
    const std::vector<CPointD> flat = {{0, 0}, {1, 2}, {3, 2}, {4, 4}};
    // The two numbers are the x range of the horizontal line that is intersected with the curve at
    // the asked level.
    TenLevelResample onFlat(flat, -10, 10);
    EXPECT_EQ(onFlat.At(2), CPointD(2, 2));

    // Repeated points (a zero-length segment) and a horizontal segment off the level are
    // passed over; read literally they would answer every level with (0, 0) and (6, 5).
    const std::vector<CPointD> repeated = {{0, 0}, {0, 0}, {0, 0}, {2, 2},
                                           {4, 4}, {6, 5}, {8, 5}, {10, 7}};
    TenLevelResample scan(repeated, -10, 10);
    // Level 1 is met on (0, 0)-(2, 2), level 3 on (2, 2)-(4, 4) and level 6 on (8, 5)-(10, 7). The
    // levels are asked in rising order because the scan moves forward only.
    EXPECT_EQ(scan.At(1), CPointD(1, 1));
    EXPECT_EQ(scan.At(3), CPointD(3, 3));
    EXPECT_EQ(scan.At(6), CPointD(9, 6));
    // Nothing above: the point where the search began, the scan position unchanged.
    EXPECT_EQ(scan.At(8), repeated[7]);
    // A fresh scan would find (9.5, 6.5) on the last segment, but the position is already at the
    // final point, so that point is the answer.
    EXPECT_EQ(scan.At(6.5), repeated[7]) << "the scan never goes back";

    // A crossing line of zero width still finds the crossing.
    TenLevelResample narrow(repeated, 0, 0);
    EXPECT_EQ(narrow.At(1), CPointD(1, 1));
}

TEST(HorzDerived, PathLevelsGiveBothSidesOfTheLoop) {
    HorzData d;
    d.cycleCount = 1;
    d.cycleValid = {1};
    d.CountValidCycles();
    // Opening straight down the right side to y = 10, closing back up the left side.
    std::vector<CPointD> open, close;
    // The opening is (0, 0), (2, 1) down to (2, 10); the closing runs from (-2, 10) up to (-2, 1)
    // and ends at (0, 0). The signs of x tell the two sides apart in the checks.
    for (int i = 0; i <= 10; ++i)
        open.emplace_back(i == 0 ? 0 : 2, i);
    for (int i = 10; i >= 0; --i)
        close.emplace_back(i == 0 ? 0 : -2, i);
    d.openingPaths = {open, {}};
    d.closingPaths = {close, {}};
    d.openingVelocity = {{}, {}};
    d.closingVelocity = {{}, {}};
    d.cycleBounds.assign(2, {});
    d.pathLevels.assign(2, {});
    d.openingVelocityLevels.assign(2, {});
    d.closingVelocityLevels.assign(2, {});
    // The mean has to exist before the derived data, because the levels of entry N are taken from
    // it.
    d.RecomputeMeanPath();
    d.ComputeDerivedData();
    ASSERT_EQ(d.pathLevels[0].size(), 20u);
    EXPECT_EQ(d.pathLevels[0][0], CPointD(0, 0));
    for (int j = 1; j <= 9; ++j) {
        EXPECT_EQ(d.pathLevels[0][static_cast<size_t>(j)], CPointD(2, j)) << j;
        // The closing side is stored from the bottom up: index 11 is level 9 and index 19 is level
        // 1, while on the opening side the index is the level itself.
        EXPECT_EQ(d.pathLevels[0][static_cast<size_t>(10 + j)], CPointD(-2, 10 - j)) << j;
    }
    // Index 10 is the turning point at the full depth, between the nine opening levels and the
    // nine closing ones.
    EXPECT_EQ(d.pathLevels[0][10], CPointD(2, 10));
    // The mean (entry N) equals the one cycle.
    EXPECT_EQ(d.pathLevels[1], d.pathLevels[0]);
}

} // namespace
