// The block of sub-pixel centres after the analysis file's layout: kept exactly through
// save and load, absent (the plain layout, byte for byte) without the option, and refused
// cleanly when damaged.

#include "doc_test_env.h"
#include "kvt_image.h"

#include "kvt/document/kvt_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

// Adds sub-pixel centres to a small analysis image and checks the block they form from both
// directions. A round trip through WriteKvtContents and OnOpenDocument has to give back the same
// doubles and the same bytes, and a block damaged at a chosen offset has to make ReadKvtContents
// throw. Both tests rely on the block starting right where the plain layout ends.
class SubpixelFileTest : public ::testing::Test {
protected:
    DocTestEnv env;
};

namespace {

// Centres with all the digits a double holds; slot 1 of frame 2 left unset.
std::vector<std::vector<PointD>> PreciseCentres(size_t frames, size_t slots) {
    std::vector<std::vector<PointD>> precise(frames, std::vector<PointD>(slots));
    // The irrational factors fill the whole mantissa, so rounding to float on the way would show.
    // Frame 0, slot 0 gives x = 100 and y = 50 + pi/3, about 51.047.
    for (size_t f = 0; f < frames; ++f)
        for (size_t s = 0; s < slots; ++s)
            precise[f][s] = PointD(100.0 + std::sqrt(2.0) * static_cast<double>(f) + 7.0 * s,
                                   50.0 + M_PI * static_cast<double>(s + 1) / 3.0 - 0.1 * f);
    // Written without a bounds check, so callers need at least 3 frames and 2 slots.
    precise[2][1] = PointD();
    return precise;
}

void AppendI32(std::vector<uint8_t>& b, int32_t v) {
    // Lowest byte first: 0x7FFFFFFF becomes FF FF FF 7F. The unsigned cast keeps the shift well
    // defined for negative values.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

} // namespace

TEST_F(SubpixelFileTest, CentresSurviveSaveAndLoadAndTheFileWithoutThemIsThePlainLayout) {
    const std::vector<uint8_t> plain = KvtImage(8).bytes();
    auto doc = env.NewDoc();
    ASSERT_TRUE(doc->OnOpenDocument(env.Write("plain.kvt", plain)).ok());
    EXPECT_FALSE(doc->Subpixel());
    EXPECT_EQ(doc->StoreBytes(), plain); // without the option: not one byte more

    KvtFileContents c = doc->FileContents();
    // The counts come from the loaded contents, so the block agrees with the track it belongs to.
    const size_t frames = c.m_arrTrack.size(), slots = static_cast<size_t>(c.m_nSlotCount);
    c.m_arrPrecise = PreciseCentres(frames, slots);
    const std::vector<uint8_t> bytes = WriteKvtContents(c);
    // The plain layout, then tag, counts and two doubles per slot and record.
    ASSERT_EQ(bytes.size(), plain.size() + 4 + 4 + 2 + frames * slots * 16);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), bytes.begin()));

    auto loaded = env.NewDoc();
    ASSERT_TRUE(loaded->OnOpenDocument(env.Write("precise.kvt", bytes)).ok());
    EXPECT_TRUE(loaded->Subpixel());
    EXPECT_EQ(loaded->Precise(), c.m_arrPrecise); // exact doubles
    for (size_t f = 0; f < frames; ++f)
        for (size_t s = 0; s < slots; ++s) {
            const PointD p = loaded->PrecisePoint(static_cast<int>(f), static_cast<int>(s));
            // Frame 2, slot 1 is unset, so PrecisePoint has to fall back to the track's own point
            // there.
            const PointD want = c.m_arrPrecise[f][s].isSet()
                                    ? c.m_arrPrecise[f][s]
                                    : PointD(*loaded->SlotPoint(loaded->Track()[f],
                                                                static_cast<int>(s)));
            EXPECT_EQ(p, want) << "frame " << f << " slot " << s;
        }
    EXPECT_EQ(loaded->StoreBytes(), bytes);
}

TEST_F(SubpixelFileTest, DamagedBlocksAreRefusedBeforeAnythingIsAllocated) {
    KvtFileContents c;
    {
        ArchiveReader ar(KvtImage(8).bytes());
        ASSERT_TRUE(ReadKvtContents(ar, c));
    }
    const size_t frames = c.m_arrTrack.size(), slots = static_cast<size_t>(c.m_nSlotCount);
    c.m_arrPrecise = PreciseCentres(frames, slots);
    const std::vector<uint8_t> good = WriteKvtContents(c);
    // Offset of the block's tag; the record count follows at +4, the slot count at +8 and the
    // first double at +10.
    const size_t block = KvtImage(8).bytes().size();
    // A block that ends too early is told apart from one that is complete but wrong.
    enum class Refusal { Error, EndOfFile };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        Refusal refusal;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each entry damages one field. Cutting 9 bytes removes the last double and one byte of the
    // double before it.
    const Case cases[] = {
        {"unknown tag", [&](std::vector<uint8_t>& b) { b[block] ^= 0xFF; }, Refusal::Error},
        {"huge record count",
         [&](std::vector<uint8_t>& b) {
             // Room for 2147483647 records would take about 32 GiB per slot, so the count has to
             // be refused before it sizes anything.
             std::vector<uint8_t> n;
             AppendI32(n, 0x7FFFFFFF);
             std::copy(n.begin(), n.end(), b.begin() + static_cast<ptrdiff_t>(block + 4));
         },
         Refusal::Error},
        {"other slot count", [&](std::vector<uint8_t>& b) { b[block + 8] += 1; }, Refusal::Error},
        {"cut short", [&](std::vector<uint8_t>& b) { b.erase(b.end() - 9, b.end()); }, Refusal::EndOfFile},
        {"not a number",
         [&](std::vector<uint8_t>& b) {
             // memcpy, because this offset need not be aligned for a double.
             std::memcpy(b.data() + block + 10, &nan, sizeof nan);
         },
         Refusal::Error},
        {"far outside any frame",
         [&](std::vector<uint8_t>& b) {
             // A finite number, so a test for NaN alone would let it through; it replaces the
             // block's last double.
             const double far = 1e12;
             std::memcpy(b.data() + b.size() - 8, &far, sizeof far);
         },
         Refusal::Error},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Damage goes into a fresh copy, so the cases don't add up.
        std::vector<uint8_t> bytes = good;
        k.damage(bytes);
        ArchiveReader ar(bytes);
        KvtFileContents out;
        if (k.refusal == Refusal::EndOfFile)
            EXPECT_THROW(ReadKvtContents(ar, out), ArchiveEndOfFile);
        else
            EXPECT_THROW(ReadKvtContents(ar, out), ArchiveError);
    }
}
