// The analysis document on phone movies made at test time: a new analysis takes the turn
// the container asks for, a loaded one keeps the rotation it was saved with.

#include "doc_test_env.h"
#include "kvt_image.h"

#include "kvt/video/movie_library.h"
#include "kvt/video/movie_writer.h"
#include "kvt/video/xmovie.h"
#include "tests/support/kvt_doc_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

const char* CornerName(Corner c) {
    switch (c) {
    case Corner::TopLeft:
        return "top left";
    case Corner::TopRight:
        return "top right";
    case Corner::BottomLeft:
        return "bottom left";
    case Corner::BottomRight:
        return "bottom right";
    }
    return "";
}

// Ten dark 64 x 48 frames with a bright 16 x 12 block in the top-left corner of the stored
// picture; the container asks players to turn it `degrees` clockwise.
std::string WritePhoneMovie(const std::filesystem::path& folder, int degrees) {
    const std::string path = (folder / ("phone" + std::to_string(degrees) + ".mp4")).string();
    MovieWriterOptions options;
    options.format = "mp4";
    options.codec = "mpeg4";
    options.width = kWidth;
    options.height = kHeight;
    options.qscale = 3;
    options.threads = 1;
    options.displayRotation = degrees;
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3, 20);
    for (int y = 0; y < kHeight / 4; ++y) {
        std::fill_n(&rgb[static_cast<size_t>(y) * kWidth * 3], kWidth / 4 * 3, uint8_t{235});
    }
    CMovieWriter writer;
    bool ok = writer.Open(path, options);
    for (int i = 0; ok && i < 10; ++i) {
        ok = writer.WriteFrame(rgb.data(), kWidth * 3);
    }
    if (!ok || !writer.Finish()) {
        throw std::runtime_error("cannot write " + path + ": " + writer.Error());
    }
    return path;
}

// Mean of blue, green and red over the corner's box of an eighth of each side (inside the
// block wherever the block lies). Frame images are bottom-up.
int CornerMean(const FrameImage& image, Corner corner) {
    const int w = image.width / 8;
    const int h = image.height / 8;
    const bool right = corner == Corner::TopRight || corner == Corner::BottomRight;
    const bool bottom = corner == Corner::BottomLeft || corner == Corner::BottomRight;
    const int x0 = right ? image.width - w : 0;
    const int y0 = bottom ? image.height - h : 0; // picture rows from the top
    long sum = 0;
    for (int y = y0; y < y0 + h; ++y) {
        const uint8_t* row = &image.bits[static_cast<size_t>(image.height - 1 - y) * image.stride];
        for (int x = x0; x < x0 + w; ++x) {
            sum += row[3 * x] + row[3 * x + 1] + row[3 * x + 2];
        }
    }
    return static_cast<int>(sum / (3L * w * h));
}

// The corner where the block is: exactly one corner bright, the others dark.
void ExpectBlockAt(const FrameImage& image, Corner expected) {
    for (Corner c : {Corner::TopLeft, Corner::TopRight, Corner::BottomLeft, Corner::BottomRight}) {
        const int mean = CornerMean(image, c);
        if (c == expected) {
            EXPECT_GT(mean, 200) << "the block should be " << CornerName(c);
        } else {
            EXPECT_LT(mean, 60) << "no block " << CornerName(c);
        }
    }
}

class NewAnalysisRotationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(InitializeMovieLibrary(), 1); }
    void SetUp() override { env.app.m_bQuickTime = 1; }

    std::unique_ptr<CKVTDoc> MovieDoc() {
        return std::make_unique<CKVTDoc>(env.app, std::make_unique<CXMovie>());
    }

    DocTestEnv env;
};

TEST_F(NewAnalysisRotationTest, ANewAnalysisStartsUpright) {
    struct Case {
        int degrees;
        int32_t code;
        int32_t width, height;
        Corner block; // where the stored picture's top-left corner is shown
    };
    const Case cases[] = {
        {90, 1, kHeight, kWidth, Corner::TopRight},
        {270, -1, kHeight, kWidth, Corner::BottomLeft},
        {180, 0, kWidth, kHeight, Corner::TopLeft}, // no code turns it half way round
        {0, 0, kWidth, kHeight, Corner::TopLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.degrees) + " degrees");
        env.app.m_strMoviePath = WritePhoneMovie(env.dir.path(), c.degrees);
        env.app.m_strMovieExt = ".mp4";
        auto doc = MovieDoc();
        ASSERT_TRUE(doc->OnNewDocument());
        ASSERT_EQ(doc->GetMovieState(), MovieState::Open);
        EXPECT_EQ(doc->Rotation(), c.code);
        EXPECT_EQ(doc->Movie()->GetRotation(), c.code);
        EXPECT_EQ(doc->FrameWidth(), c.width);
        EXPECT_EQ(doc->FrameHeight(), c.height);
        EXPECT_EQ(doc->Track().size(), 10u);

        const auto image = doc->Movie()->GetFrameImage(4);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, doc->FrameWidth());
        EXPECT_EQ(image->height, doc->FrameHeight());
        ExpectBlockAt(*image, c.block);
        // The saved analysis keeps the turn.
        EXPECT_EQ(doc->FileContents().m_nRotation, c.code);
    }
}

TEST_F(NewAnalysisRotationTest, DecidingOnAnUnturnedMovieDropsTheTurnOfTheOneBefore) {
    const std::string plain = WritePhoneMovie(env.dir.path(), 0);
    env.app.m_strMoviePath = WritePhoneMovie(env.dir.path(), 90);
    auto doc = MovieDoc();
    ASSERT_TRUE(doc->OnNewDocument());
    ASSERT_EQ(doc->Rotation(), 1);

    DocAccess::MoviePath(*doc) = plain;
    ASSERT_TRUE(doc->OpenDecidedMovie());
    EXPECT_EQ(doc->Rotation(), 0);
    EXPECT_EQ(doc->Movie()->GetRotation(), 0);
    EXPECT_EQ(doc->FrameWidth(), kWidth);
    EXPECT_EQ(doc->FrameHeight(), kHeight);
    const auto image = doc->Movie()->GetFrameImage(0);
    ASSERT_TRUE(image.has_value());
    ExpectBlockAt(*image, Corner::TopLeft);
}

TEST_F(NewAnalysisRotationTest, ALoadedAnalysisKeepsItsStoredRotation) {
    // An analysis of the turned movie saved with rotation 0 (made before movies were turned).
    std::string file;
    {
        auto maker = env.NewDoc();
        ASSERT_TRUE(maker->OnOpenDocument(env.Write("made.kvt", KvtImage(8).bytes())).ok());
        maker->SetRotation(0);
        file = env.Write("upright.kvt", maker->StoreBytes());
    }
    env.app.m_strMoviePath = WritePhoneMovie(env.dir.path(), 90);
    auto doc = MovieDoc();
    ASSERT_TRUE(doc->OnOpenDocument(file).ok());
    ASSERT_EQ(doc->Rotation(), 0);

    ASSERT_TRUE(doc->OpenMovie());
    EXPECT_EQ(doc->Movie()->GetDisplayRotation(), 90);
    EXPECT_EQ(doc->Rotation(), 0);
    EXPECT_EQ(doc->Movie()->GetRotation(), 0);
    EXPECT_EQ(doc->FrameWidth(), kWidth);
    EXPECT_EQ(doc->FrameHeight(), kHeight);
    EXPECT_FALSE(doc->IsModified());
    const auto image = doc->Movie()->GetFrameImage(0);
    ASSERT_TRUE(image.has_value());
    ExpectBlockAt(*image, Corner::TopLeft); // as stored
}

} // namespace
