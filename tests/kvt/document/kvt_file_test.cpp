// Loading every analysis file version from images built in the test, storing 0.0.0.8,
// and the file's edge cases (optional last field, truncation, foreign versions, slots).

#include "doc_test_env.h"
#include "kvt_image.h"

#include "kvt/appcore/strings.h"
#include "kvt/document/kvt_file.h"
#include "kvt/document/kvt_readers.h"
#include "outside/recordlink_ops.h"
#include "tests/support/kvt_doc_access.h"

#include <gtest/gtest.h>

namespace {

// Each test builds file bytes with KvtImage or ByteImage, writes them into the temporary directory
// of DocTestEnv and loads them through the document, ReadKvtContents, LookUpPlane or
// ReadSourceAnalysis. Because those images come from code that does not use the document's writer,
// a mistake shared by reader and writer cannot hide itself. Slot settings live in env and have to
// be set before NewDoc, since a new document takes its slot count from them. DocAccess reaches
// document members that the tests need to preset or compare.
class KvtFileTest : public ::testing::Test {
protected:
    DocTestEnv env;
};

// Every version loads with the values of its image; fields a version lacks keep the
// values of a new document.
TEST_F(KvtFileTest, EveryVersionLoadsItsFields) {
    for (int v = 2; v <= 8; ++v) {
        SCOPED_TRACE("KVT 0.0.0." + std::to_string(v));
        auto doc = env.NewDoc();
        const std::string path = env.Write("v" + std::to_string(v) + ".kvt", KvtImage(v).bytes());
        LoadResult r = doc->OnOpenDocument(path);
        ASSERT_TRUE(r.ok()) << r.message;

        EXPECT_EQ(doc->Version(), "KVT 0.0.0." + std::to_string(v));
        EXPECT_EQ(doc->Date(), img::kDate);
        // The image holds the comment as code page 932 bytes while the expected literal is UTF-8,
        // so equality needs the conversion on load.
        EXPECT_EQ(doc->Comment(), v >= 5 ? "テスト" : "");
        EXPECT_EQ(doc->Direction(), img::kPlane);
        EXPECT_EQ(doc->Rotation(), v >= 6 ? img::kRotation : 0);
        EXPECT_EQ(doc->MovieName(), img::kMovie);
        EXPECT_EQ(doc->SampleFrame(), img::kSampleFrame);
        EXPECT_EQ(doc->StartFrame(), img::kStart);
        EXPECT_EQ(doc->EndFrame(), img::kEnd);
        EXPECT_DOUBLE_EQ(doc->PixelsPerMM(), v >= 3 ? img::kScale : 0.0);
        EXPECT_EQ(doc->CycleEnabled(), v >= 5 ? img::kFlags : std::vector<uint16_t>{});
        EXPECT_EQ(doc->Results().m_bResetCycleFlags, 0);
        EXPECT_EQ(doc->GetPathName(), path);
        EXPECT_FALSE(doc->IsModified());

        // Fatal on purpose: the loop below indexes the records up to kFrames - 1.
        ASSERT_EQ(doc->Track().size(), static_cast<size_t>(img::kFrames));
        for (int f = 0; f < img::kFrames; ++f) {
            const CTrackObject& t = doc->Track()[static_cast<size_t>(f)];
            EXPECT_EQ(t.m_ptUpper, img::upper(f));
            EXPECT_EQ(t.m_ptLower[0], img::lower0(f));
            EXPECT_EQ(t.m_ptUpperRight, img::upperRight(f));
            EXPECT_EQ(t.m_ptUpperLeft, img::upperLeft(f));
            // Older versions store four points; the others stay as constructed.
            EXPECT_EQ(t.m_ptLower[1], v == 8 ? img::lowerK(f, 1) : PointI(0, 0));
            EXPECT_EQ(t.m_ptLower[29], v == 8 ? img::lowerK(f, 29) : PointI(0, 0));
        }

        // 0.0.0.8 brings its own four slots here; 0.0.0.7 is converted to the settings
        // (one lower marker: two slots); older versions keep four.
        const int slots = v == 7 ? 2 : 4;
        // The three sizes have to agree before the loop, which uses one index for samples and
        // search rectangles alike.
        ASSERT_EQ(doc->SlotCount(), slots);
        ASSERT_EQ(doc->Samples().size(), static_cast<size_t>(slots));
        ASSERT_EQ(doc->SearchRects().size(), static_cast<size_t>(slots));
        for (int i = 0; i < slots; ++i) {
            const tagTrackPoint& s = doc->Samples()[static_cast<size_t>(i)];
            EXPECT_EQ(s.nWidth, img::sampleWidth(i));
            EXPECT_EQ(s.nHeight, img::sampleHeight(i));
            EXPECT_EQ(s.nStride, img::sampleStride(i));
            EXPECT_EQ(s.ptPos, img::samplePos(i));
            EXPECT_EQ(s.rcSample, img::sampleRect(i));
            EXPECT_EQ(s.nLimit, img::sampleLimit(i));
            // Pixel data is stride times height bytes: samples 0 to 2 have 8 * 2 = 16, numbered
            // from i * 16, so swapped samples differ. Sample 3 has stride and height 0 and must
            // load as an empty vector.
            EXPECT_EQ(s.hImage, img::samplePixels(i));
            EXPECT_EQ(doc->SearchRects()[static_cast<size_t>(i)],
                      v >= 7 ? img::searchRect(i) : RectI());
        }
        EXPECT_EQ(doc->DetectMode(), v >= 7 ? 1 : 0);
        EXPECT_EQ(doc->ColorTolerance(), v >= 7 ? 45 : 0);
        EXPECT_DOUBLE_EQ(doc->JudgeRate(), v >= 7 ? 72.5 : 0.0);
        EXPECT_EQ(doc->CycleMethod(), v >= 7 ? 1 : 0);
    }
}

TEST_F(KvtFileTest, StoredFileReadsBackByteIdentical) {
    ImageOptions o;
    // The three options are set to agree: one upper marker, two lower markers and the two side
    // markers of horizontal tracking make five slots.
    o.slots = 5;
    o.chaseHorz = 1;
    o.pointUsed = 2;
    const std::vector<uint8_t> image = KvtImage(8, o).bytes();
    auto doc = env.NewDoc();
    ASSERT_TRUE(doc->OnOpenDocument(env.Write("a.kvt", image)).ok());
    // Compared with the independent image, not with a second load, so the order and width of every
    // stored field is pinned.
    EXPECT_EQ(doc->StoreBytes(), image);

    const auto out = env.dir.path() / "b.kvt";
    std::string error;
    ASSERT_TRUE(doc->WriteAnalysisFile(out.string(), &error)) << error;
    EXPECT_EQ(ReadAll(out), image);
}

TEST_F(KvtFileTest, FileEndingAfterDecisionRateHasCycleMethodZero) {
    for (int v : {7, 8}) {
        ImageOptions o;
        // Leaves out the two-byte last field, so the file ends right after the decision rate.
        o.cycleMethod = false;
        auto doc = env.NewDoc();
        // Preset to a value other than zero, so the zero expected below must come from the load
        // and not from the state of a new document.
        DocAccess::CycleMethod(*doc) = 5;
        ASSERT_TRUE(doc->OnOpenDocument(env.Write("nocm.kvt", KvtImage(v, o).bytes())).ok());
        EXPECT_EQ(doc->CycleMethod(), 0) << v;
        // The decision rate is the last field before the missing one; reading 72.5 shows that the
        // earlier fields were still taken at the right offsets.
        EXPECT_DOUBLE_EQ(doc->JudgeRate(), 72.5) << v;
    }
}

// Every cut of a 0.0.0.8 file raises the end-of-file error, except the one right after
// the decision rate, where only the optional field is missing.
TEST_F(KvtFileTest, TruncatedFileRaisesEndOfFile) {
    const std::vector<uint8_t> image = KvtImage(8).bytes();
    // n stops one short of the full size, so each pass is a real cut, starting with no bytes at
    // all.
    for (size_t n = 0; n < image.size(); ++n) {
        ArchiveReader ar(std::vector<uint8_t>(image.begin(), image.begin() + n));
        KvtFileContents c;
        // The optional field is a 16-bit number, so size - 2 ends exactly before it. A cut at size
        // - 1 leaves half of the field and must still throw: absent is allowed, incomplete is not.
        if (n == image.size() - 2) {
            EXPECT_TRUE(ReadKvtContents(ar, c));
            EXPECT_FALSE(c.hasCycleMethod);
        } else {
            EXPECT_THROW(ReadKvtContents(ar, c), ArchiveEndOfFile) << "cut at " << n;
        }
    }

    // Through the document: an error status and the document stays as it was.
    auto doc = env.NewDoc();
    // A marker value: if the load copied fields into the document while still reading, this
    // comment would be replaced before the error came up.
    doc->SetComment("before");
    const std::vector<uint8_t> cut(image.begin(), image.begin() + image.size() / 2);
    LoadResult r = doc->OnOpenDocument(env.Write("cut.kvt", cut));
    EXPECT_EQ(r.status, LoadStatus::EndOfFile);
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(doc->Comment(), "before");
    EXPECT_TRUE(doc->Track().empty());
    EXPECT_TRUE(doc->GetPathName().empty());

    EXPECT_EQ(doc->OnOpenDocument((env.dir.path() / "missing.kvt").string()).status,
              LoadStatus::CannotOpen);
}

// A frame count far beyond the file's size is refused before anything is allocated.
TEST_F(KvtFileTest, ImpossibleCountsAreRefused) {
    ImageOptions huge;
    // Only the stored count changes. The image still holds three track records, so the count
    // promises far more bytes than follow it.
    huge.declaredFrames = 0x7FFFFFFF;
    std::vector<uint8_t> bytes = KvtImage(8, huge).bytes();
    ArchiveReader ar(bytes);
    KvtFileContents c;
    EXPECT_THROW(ReadKvtContents(ar, c), ArchiveEndOfFile);

    ImageOptions negative;
    // A negative count is wrong whatever the length of the file, so it has its own status,
    // Malformed, and not EndOfFile.
    negative.declaredFrames = -1;
    auto doc = env.NewDoc();
    LoadResult r = doc->OnOpenDocument(env.Write("neg.kvt", KvtImage(6, negative).bytes()));
    EXPECT_EQ(r.status, LoadStatus::Malformed);
}

TEST_F(KvtFileTest, ForeignVersionGivesMessage223) {
    // The first two lie just outside the accepted range of 2 to 8. The other two are prefixes used
    // by other kinds of file; the document refuses them too, although LookUpPlane does read a JHD
    // header.
    for (const char* magic : {"KVT 0.0.0.9", "KVT 0.0.0.1", "JHD 0.0.0.1", "KVC 0.0.0.1"}) {
        ByteImage b;
        b.str(magic).str(img::kDate);
        auto doc = env.NewDoc();
        LoadResult r = doc->OnOpenDocument(env.Write("foreign.kvt", b.bytes()));
        EXPECT_EQ(r.status, LoadStatus::ForeignVersion) << magic;
        EXPECT_EQ(r.message, "Velvixのﾌｧｲﾙではありません。");
        EXPECT_EQ(r.message, LoadResourceString(223));
        // The version string was read in order to refuse the file, but it must not be left behind
        // in the document.
        EXPECT_TRUE(doc->Version().empty());
    }
}

// Five slots (horizontal tracking, two lower markers) survive a reopen under settings
// that now say one lower marker and no side markers.
TEST_F(KvtFileTest, FiveSlotsSurviveReopenUnderOtherSettings) {
    env.SetSlots(1, 2);
    auto doc = env.NewDoc();
    ASSERT_EQ(doc->SlotCount(), 5);
    // SlotPoint returns a pointer into a track record, so one record has to exist before the loop
    // writes through it.
    DocAccess::Track(*doc).resize(1);
    // Values are derived from the slot index so that mixed-up slots show. Slot 4 gets position (4,
    // 4), rectangle (4, 0, 5, 1) and track point (104, 204).
    for (int i = 0; i < 5; ++i) {
        DocAccess::Samples(*doc)[static_cast<size_t>(i)].ptPos = PointI(i, i);
        DocAccess::SearchRects(*doc)[static_cast<size_t>(i)] = RectI(i, 0, i + 1, 1);
        *doc->SlotPoint(DocAccess::Track(*doc)[0], i) = PointI(100 + i, 200 + i);
    }
    doc->SetShootingDate(img::kDate);
    std::string error;
    const std::string path = (env.dir.path() / "five.kvt").string();
    ASSERT_TRUE(doc->WriteAnalysisFile(path, &error)) << error;

    // The settings change after the file is written and before the second document is made. Its
    // two slots prove that the change took hold, so the five found after loading can only come
    // from the file.
    env.SetSlots(0, 1);
    auto reopened = env.NewDoc();
    ASSERT_EQ(reopened->SlotCount(), 2);
    ASSERT_TRUE(reopened->OnOpenDocument(path).ok());
    EXPECT_EQ(reopened->SlotCount(), 5);
    EXPECT_EQ(reopened->ChaseHorz(), 1);
    EXPECT_EQ(reopened->PointUsed(), 2);
    EXPECT_EQ(reopened->Samples(), DocAccess::Samples(*doc));
    EXPECT_EQ(reopened->SearchRects(), DocAccess::SearchRects(*doc));
    // Slot 4 is the second lower marker, stored in m_ptLower[1].
    EXPECT_EQ(reopened->SlotLabel(4), "下顎2");
    EXPECT_EQ(reopened->Track()[0].m_ptLower[1], PointI(104, 204));
    // Slots 2 and 3 are the side markers, right before left, which is why the second lower marker
    // comes last, as slot 4.
    EXPECT_EQ(reopened->Track()[0].m_ptUpperRight, PointI(102, 202));
    EXPECT_EQ(reopened->Track()[0].m_ptUpperLeft, PointI(103, 203));
}

// A 0.0.0.7 file takes the current configuration, keeping the stored slots by index.
TEST_F(KvtFileTest, Version7ConvertsToCurrentSlots) {
    struct Case {
        int chase, pointUsed, slots;
    };
    // The stored four slots are cut to two, extended to six and cut to one. The slot count is 1 +
    // pointUsed, plus 2 when chase is set: 1 + 3 + 2 = 6.
    for (Case c : {Case{0, 1, 2}, Case{1, 3, 6}, Case{0, 0, 1}}) {
        SCOPED_TRACE(c.slots);
        env.SetSlots(c.chase, c.pointUsed);
        auto doc = env.NewDoc();
        ASSERT_TRUE(doc->OnOpenDocument(env.Write("v7.kvt", KvtImage(7).bytes())).ok());
        EXPECT_EQ(doc->ChaseHorz(), c.chase);
        EXPECT_EQ(doc->PointUsed(), c.pointUsed);
        ASSERT_EQ(doc->SlotCount(), c.slots);
        ASSERT_EQ(doc->Samples().size(), static_cast<size_t>(c.slots));
        for (int i = 0; i < c.slots; ++i) {
            const tagTrackPoint& s = doc->Samples()[static_cast<size_t>(i)];
            const RectI& r = doc->SearchRects()[static_cast<size_t>(i)];
            // The image holds slots 0 to 3. In the six-slot case indexes 4 and 5 have no stored
            // data and must be default constructed, not filled with leftovers.
            if (i < 4) {
                EXPECT_EQ(s.ptPos, img::samplePos(i));
                EXPECT_EQ(s.hImage, img::samplePixels(i));
                EXPECT_EQ(r, img::searchRect(i));
            } else {
                EXPECT_EQ(s, tagTrackPoint());
                // Spelled out because the comparison above would also pass if the default position
                // itself changed.
                EXPECT_EQ(s.ptPos, PointI(-1, -1));
                EXPECT_EQ(r, RectI());
            }
        }
    }
}

// Loading keeps the stored flags and clears the reset flag, so the first analysis keeps
// them; saving writes them back unchanged.
TEST_F(KvtFileTest, LoadingKeepsStoredCycleFlags) {
    auto doc = env.NewDoc();
    // A new document starts with the flag set, so the 0 after loading is the work of the load.
    EXPECT_EQ(doc->Results().m_bResetCycleFlags, 1);
    ASSERT_TRUE(doc->OnOpenDocument(env.Write("flags.kvt", KvtImage(8).bytes())).ok());
    EXPECT_EQ(doc->Results().m_bResetCycleFlags, 0);
    EXPECT_EQ(doc->CycleEnabled(), img::kFlags);
    doc->Analyse();
    // The 0 in the middle of 1, 0, 1 is what matters: an analysis that marked its cycles afresh
    // would be likely to lose it.
    EXPECT_EQ(doc->CycleEnabled(), img::kFlags);
    EXPECT_EQ(doc->Results().m_bResetCycleFlags, 0);

    const std::string again = (env.dir.path() / "again.kvt").string();
    ASSERT_TRUE(doc->WriteAnalysisFile(again, nullptr));
    auto reread = env.NewDoc();
    ASSERT_TRUE(reread->OnOpenDocument(again).ok());
    EXPECT_EQ(reread->CycleEnabled(), img::kFlags);
}

TEST_F(KvtFileTest, PlaneLookup) {
    // The images of versions 2 and 3 do contain the plane byte, yet the lookup answers 255 for
    // them; only from version 4 on does it return the stored plane.
    for (int v = 2; v <= 8; ++v)
        EXPECT_EQ(LookUpPlane(env.Write("p.kvt", KvtImage(v).bytes())), v >= 4 ? img::kPlane : 255)
            << v;
    // The plane follows the version, the date and one more string. It is 2 here, unlike the 1 of
    // the KVT images, so the two cases cannot be confused.
    ByteImage jhd;
    jhd.str("JHD 0.0.0.1").str(img::kDate).str("").u8(2);
    EXPECT_EQ(LookUpPlane(env.Write("h.kvt", jhd.bytes())), 2);
    // Ends after the date, before the plane. Callers get the same 255 as for a missing file, with
    // no exception.
    ByteImage cut;
    cut.str("KVT 0.0.0.8").str(img::kDate);
    EXPECT_EQ(LookUpPlane(env.Write("c.kvt", cut.bytes())), 255);
    EXPECT_EQ(LookUpPlane((env.dir.path() / "missing.kvt").string()), 255);
}

// The analysis record names the photo; the photo's movie lies in the photo folder.
TEST_F(KvtFileTest, AnalysisMovieComesFromTheDatabase) {
    // The file is never created: the lookup uses the name only, whose digits are the number of the
    // analysis record.
    const std::string analysis = (env.dir.path() / "Mova/P000000001/0000000042.kvt").string();
    EXPECT_EQ(AnalysisMoviePath(env.app, "P000000001", analysis), ""); // no database
    const auto db = env.dir.path() / "DATABASE";
    std::filesystem::create_directories(db);
    env.app.m_strDbDir = db.string() + "/";
    env.app.m_strPhotoDir = "/photos/";
    ASSERT_EQ(SavePhotoRecord(env.app.m_strDbDir,
                              {"P000000001", "0000000003", "20240301", "", 6, "IMG.3GP"}),
              0);
    // The fourth field links analysis 0000000042 to photo 0000000003, the record saved just
    // before.
    ASSERT_EQ(SaveMovaRecord(env.app.m_strDbDir,
                             {"P000000001", "0000000042", "0", "0000000003", "", "", "0"}),
              0);
    // The movie is named after the photo number, and only the extension of IMG.3GP is used, in
    // lower case.
    EXPECT_EQ(AnalysisMoviePath(env.app, "P000000001", analysis),
              "/photos/P000000001/0000000003.3gp");
    EXPECT_EQ(AnalysisMoviePath(env.app, "P000000002", analysis), "");
    EXPECT_EQ(AnalysisMoviePath(env.app, "P000000001", "0000000043.kvt"), "");
}

TEST_F(KvtFileTest, SummaryReaderFillsSourceAnalysis) {
    const std::string path = env.Write("0000000007.kvt", KvtImage(8).bytes());
    int measured = 0;
    // Replaces real movie measuring with fixed numbers and counts its calls. It is handed the path
    // of the analysis file, not that of a movie.
    MovieMeasure measure = [&](const std::string& p, double& rate, int32_t& w, int32_t& h) {
        EXPECT_EQ(p, path);
        ++measured;
        rate = 29.97;
        w = 640;
        h = 480;
        return true;
    };

    SourceAnalysis full;
    ASSERT_TRUE(ReadSourceAnalysis(path, true, full, measure));
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(full.trackRecords.size(), static_cast<size_t>(img::kFrames));
    EXPECT_EQ(full.trackRecords[2].m_ptLower[5], img::lowerK(2, 5));
    EXPECT_EQ(full.planeType, img::kPlane);
    EXPECT_DOUBLE_EQ(full.scale, img::kScale);
    EXPECT_EQ(full.date, img::kDate);
    EXPECT_EQ(full.comment, "テスト");
    // The stored flags are 1, 0, 1: three cycles, two of them valid.
    EXPECT_EQ(full.cycleCount, 3);
    EXPECT_EQ(full.cycleValid, img::kFlags);
    EXPECT_EQ(full.validCycleCount, 2);
    EXPECT_EQ(full.sampleFrame, img::kSampleFrame);
    EXPECT_EQ(full.startFrame, img::kStart);
    EXPECT_EQ(full.endFrame, img::kEnd);
    // The file holds no such bounds, so they stay at -1 after reading.
    EXPECT_EQ(full.cycleBounds, RectI(-1, -1, -1, -1));
    EXPECT_DOUBLE_EQ(full.frameRate, 29.97);
    EXPECT_EQ(full.frameWidth, 640);
    EXPECT_EQ(full.frameHeight, 480);

    SourceAnalysis header;
    ASSERT_TRUE(ReadSourceAnalysis(path, false, header, measure));
    // Still 1 from the first read: without track records the movie is not measured either, which
    // leaves the frame rate at 0.
    EXPECT_EQ(measured, 1);
    EXPECT_TRUE(header.trackRecords.empty());
    // The flags lie behind the track records in the file, so the reader has to get past those even
    // when it does not keep them.
    EXPECT_EQ(header.cycleCount, 3);
    EXPECT_DOUBLE_EQ(header.frameRate, 0.0);
}

TEST_F(KvtFileTest, SummaryReaderOfOldForeignAndTruncatedFiles) {
    SourceAnalysis s;
    // A leftover value, to show that reading resets the summary. Version 3 stores no cycle flags;
    // the call succeeds, but the count becomes 0 and no tracks are returned, although they were
    // asked for.
    s.cycleCount = 9;
    EXPECT_TRUE(ReadSourceAnalysis(env.Write("v3.kvt", KvtImage(3).bytes()), true, s));
    EXPECT_EQ(s.cycleCount, 0);
    EXPECT_TRUE(s.trackRecords.empty());

    ByteImage foreign;
    foreign.str("XYZ 1");
    std::string error;
    EXPECT_FALSE(ReadSourceAnalysis(env.Write("f.kvt", foreign.bytes()), true, s, {}, &error));
    EXPECT_EQ(error, LoadResourceString(kStrNotVelvixFile));

    // A file that ends early is a failure with the reason, and no half-read summary.
    const std::vector<uint8_t> image = KvtImage(8).bytes();
    // The fields after the search rectangles take 18 bytes, so cutting 60 ends the file inside the
    // second of the four rectangles. Date and tracks lie well before that point, so finding them
    // empty proves that they were discarded.
    const std::vector<uint8_t> cut(image.begin(), image.end() - 60);
    // Still holds the message of the foreign file, which would satisfy the check below by itself.
    error.clear();
    EXPECT_FALSE(ReadSourceAnalysis(env.Write("cut.kvt", cut), true, s, {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(s.trackRecords.empty());
    EXPECT_TRUE(s.date.empty());
}

} // namespace
