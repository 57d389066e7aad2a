// The 3-D data file layout: items in order, byte for byte, and refusal of broken files.
#include "common/qn3d_file.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

Qn3dFile Sample() {
    Qn3dFile d;
    d.date = "20240105";
    d.comment = "開口テスト";
    d.regNo = "0000000007";
    d.patientName = "山田 花子";
    d.nameReading = "ﾔﾏﾀﾞ ﾊﾅｺ";
    d.patientId = "P-7";
    d.birthDate = "19900412";
    d.sex = 1;
    d.method = 0;
    d.frontalComparisonPath = "/d/Mova/0000000007/0000000001.kvc";
    d.sagittalComparisonPath = "/d/Mova/0000000007/0000000002.kvc";
    for (int a = 0; a < 2; ++a) {
        Qn3dAnalysisBlock& b = d.blocks[static_cast<size_t>(a)];
        b.planeType = static_cast<uint8_t>(a);
        b.scale = 3.5 + a;
        b.frameRate = 29.97;
        b.startFrame = 1;
        b.endFrame = 2 + a;
        b.comment = a == 0 ? "正面" : "側面";
        b.date = "2024010" + std::to_string(5 + a);
        b.trackRecords.resize(static_cast<size_t>(3 + a));
        b.trackRecords[1].m_ptUpper = {10 + a, 20};
        b.trackRecords[1].m_ptLower[0] = {30, 40 + a};
        b.cycleFlags = a == 0 ? std::vector<uint16_t>{1, 0} : std::vector<uint16_t>{1};
    }
    return d;
}

TEST(Qn3dFile, ItemsInOrderAndRoundTripByteExact) {
    const Qn3dFile d = Sample();
    const std::vector<uint8_t> bytes = Qn3dFileBytes(d);

    // The expected image, written item by item.
    ArchiveWriter w;
    w.writeString("QN3D 0.0.0.1");
    for (const std::string& s :
         {d.date, d.comment, d.regNo, d.patientName, d.nameReading, d.patientId, d.birthDate})
        w.writeString(s);
    w.writeI32(1);
    w.writeU8(0);
    w.writeString(d.frontalComparisonPath);
    w.writeString(d.sagittalComparisonPath);
    for (const Qn3dAnalysisBlock& b : d.blocks) {
        w.writeU8(b.planeType);
        w.writeDouble(b.scale);
        w.writeDouble(b.frameRate);
        w.writeI32(static_cast<int32_t>(b.cycleFlags.size())); // C before the frames
        w.writeI32(b.startFrame);
        w.writeI32(b.endFrame);
        w.writeString(b.comment); // comment, then date
        w.writeString(b.date);
        w.writeI32(static_cast<int32_t>(b.trackRecords.size()));
        for (const CTrackObject& t : b.trackRecords)
            t.Serialize(w);
        for (uint16_t f : b.cycleFlags)
            w.writeU16(f);
    }
    EXPECT_EQ(bytes, w.bytes());

    const Qn3dFile back = ReadQn3dBytes(bytes);
    EXPECT_EQ(back, d);
    EXPECT_EQ(Qn3dFileBytes(back), bytes);
}

TEST(Qn3dFile, EmptyAnalysisBlocksRoundTrip) {
    Qn3dFile d; // an analysis that could not be loaded: zero values, T = 0, C = 0
    EXPECT_EQ(ReadQn3dBytes(Qn3dFileBytes(d)), d);
}

TEST(Qn3dFile, BrokenFilesAreRefused) {
    const std::vector<uint8_t> good = Qn3dFileBytes(Sample());
    // Every cut through the file ends early.
    for (size_t cut : {size_t{0}, size_t{5}, good.size() / 2, good.size() - 1}) {
        std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<long>(cut));
        EXPECT_THROW(ReadQn3dBytes(part), ArchiveEndOfFile) << cut;
    }
    ArchiveWriter other;
    other.writeString("KVC 0.0.0.1");
    EXPECT_THROW(ReadQn3dBytes(other.bytes()), ArchiveError);

    // A negative track record count in the frontal block.
    Qn3dFile d;
    std::vector<uint8_t> bytes = Qn3dFileBytes(d);
    const size_t countAt =
        bytes.size() - 2 * (1 + 8 + 8 + 4 * 3 + 1 + 1 + 4) + (1 + 8 + 8 + 4 * 3 + 1 + 1);
    const int32_t negative = -1;
    std::memcpy(bytes.data() + countAt, &negative, 4);
    EXPECT_THROW(ReadQn3dBytes(bytes), ArchiveError);
    // A huge count with few bytes behind it ends early instead of allocating.
    const int32_t huge = 0x7FFFFFFF;
    std::memcpy(bytes.data() + countAt, &huge, 4);
    EXPECT_THROW(ReadQn3dBytes(bytes), ArchiveEndOfFile);

    // A marker far outside any frame would overflow the viewer's corrected points.
    Qn3dFile far = Sample();
    far.blocks[1].trackRecords[2].m_ptLower[0] = {5, -2130706432};
    EXPECT_THROW(ReadQn3dBytes(Qn3dFileBytes(far)), ArchiveError);
    far.blocks[1].trackRecords[2].m_ptLower[0] = {5, 1 << 20};
    EXPECT_NO_THROW(ReadQn3dBytes(Qn3dFileBytes(far)));
}

TEST(Qn3dFile, WrittenFileReadsBack) {
    const auto path =
        std::filesystem::temp_directory_path() /
        ("qn3d_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".qnd");
    ASSERT_TRUE(WriteQn3dFile(path, Sample()));
    EXPECT_EQ(ReadQn3dFile(path), Sample());
    std::filesystem::remove(path);
    EXPECT_THROW(ReadQn3dFile(path), ArchiveError);
}

} // namespace
