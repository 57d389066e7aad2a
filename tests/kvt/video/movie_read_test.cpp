// Every container and codec through both routes: frame count, frame rate, and frame k is
// the k-th frame shown, whether reached by stepping, by jumps forward or by jumps back.

#include "kvt/video/dib_convert.h"
#include "kvt/video/movie_library.h"
#include "kvt/video/quick_time.h"
#include "kvt/video/xmovie.h"
#include "tests/fixtures/movie_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Runs the same reading tests on each standard fixture through both routes, then checks the
// QuickTime route's time arithmetic on movies made with a chosen time scale. A ReadCase names a
// fixture and a route; the parameterised fixture opens that movie before each test body, and the
// body compares the index drawn in a delivered frame with the one requested. The decoder's
// counters show whether a read was served by decoding onwards or by a seek.
struct ReadCase {
    std::string fixture;
    int route; // 1 QuickTime, 2 the other
};

// GoogleTest requires these names to be unique and made of letters, digits and underscores. The
// route suffix keeps the two cases of one fixture apart.
std::string CaseName(const testing::TestParamInfo<ReadCase>& info) {
    return info.param.fixture + (info.param.route == 1 ? "_QuickTime" : "_DirectShow");
}

std::vector<ReadCase> AllCases() {
    std::vector<ReadCase> cases;
    for (const FixtureMovie& movie : StandardFixtures()) {
        cases.push_back({movie.name, 1});
        cases.push_back({movie.name, 2});
    }
    return cases;
}

class MovieReadTest : public testing::TestWithParam<ReadCase> {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(InitializeMovieLibrary(), 1); }
    // QuickTime must be made available before Open, or the cases for route 1 would be refused. A
    // failed assertion here keeps the test body from running.
    void SetUp() override {
        m_movie.SetQuickTimeAvailable(1);
        const auto path = WriteFixtureMovie(FixtureNamed(GetParam().fixture));
        ASSERT_EQ(m_movie.Open(path.string(), GetParam().route), 1) << m_movie.LastError();
        ASSERT_EQ(m_movie.IsQuickTimeRoute(), GetParam().route == 1 ? 1 : 0);
    }
    int IndexOf(int32_t frame) {
        const auto image = m_movie.GetFrameImage(frame);
        return image ? ReadIndexPattern(*image) : -2;
    }
    CXMovie m_movie;
};

TEST_P(MovieReadTest, ReportsCountRateAndSize) {
    EXPECT_EQ(m_movie.GetFrameCount(), 60);
    EXPECT_NEAR(m_movie.GetFrameRate(), 25.0, 1e-9);
    int32_t w = 0;
    int32_t h = 0;
    m_movie.GetFrameSize(w, h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 96);
    // 128 pixels of three bytes each make 384, already a multiple of four, so the rows need no
    // padding.
    EXPECT_EQ(m_movie.GetStride(), 384);
}

TEST_P(MovieReadTest, SteppingDeliversEveryFrameWithoutSeeking) {
    for (int32_t k = 0; k < m_movie.GetFrameCount(); ++k) {
        ASSERT_EQ(IndexOf(k), k);
        if (k == 0) {
            EXPECT_EQ(m_movie.GetDecodeStats().seeks, 1); // to the start
        }
    }
    // Still the single seek from frame 0: stepping across later keyframes must keep the decoder
    // running.
    EXPECT_EQ(m_movie.GetDecodeStats().seeks, 1);
    EXPECT_FALSE(m_movie.GetFrameImage(60).has_value());
    EXPECT_FALSE(m_movie.GetFrameImage(-1).has_value());
}

TEST_P(MovieReadTest, RandomJumpsDeliverTheFrameAsked) {
    std::mt19937 random(20240605);
    // Both bounds of the distribution are inclusive, hence the - 1.
    std::uniform_int_distribution<int32_t> pick(0, m_movie.GetFrameCount() - 1);
    for (int i = 0; i < 50; ++i) {
        const int32_t k = pick(random);
        ASSERT_EQ(IndexOf(k), k) << "request " << i;
    }
}

TEST_P(MovieReadTest, BackwardsStepsAndShortJumpsAhead) {
    // Visits 59, 52, 45 and so on down to 3, so each request after the first lies behind the
    // decoder's position.
    for (int32_t k = m_movie.GetFrameCount() - 1; k >= 0; k -= 7) {
        ASSERT_EQ(IndexOf(k), k);
    }
    // A jump back seeks once; a short jump ahead inside the keyframe interval does not.
    ASSERT_EQ(IndexOf(13), 13);
    const int64_t seeks = m_movie.GetDecodeStats().seeks;
    ASSERT_EQ(IndexOf(14), 14);
    ASSERT_EQ(IndexOf(16), 16);
    EXPECT_EQ(m_movie.GetDecodeStats().seeks, seeks);
    // Frame 15 was passed on the way to 16, and going back one frame costs exactly one seek.
    ASSERT_EQ(IndexOf(15), 15);
    EXPECT_EQ(m_movie.GetDecodeStats().seeks, seeks + 1);
    // Asking again for the same frame costs nothing.
    const int64_t decoded = m_movie.GetDecodeStats().packetsDecoded;
    ASSERT_EQ(IndexOf(15), 15);
    EXPECT_EQ(m_movie.GetDecodeStats().packetsDecoded, decoded);
}

INSTANTIATE_TEST_SUITE_P(AllContainers, MovieReadTest, testing::ValuesIn(AllCases()), CaseName);

// The QuickTime route in the track's own time scale.
class QuickTimeRouteTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(InitializeMovieLibrary(), 1); }
    // Starts from the AVI fixture and changes only the container, rate, length and time scale, so
    // the picture content stays comparable. The time scale is text because it is passed on as a
    // muxer option.
    static std::filesystem::path Movie(const std::string& name, int fps, int frames,
                                       const std::string& timescale) {
        FixtureMovie movie = FixtureNamed("avi_mpeg4");
        movie.name = name;
        movie.extension = ".mov";
        movie.options.format = "mov";
        movie.options.fpsNum = fps;
        movie.options.muxerOptions = {{"video_track_timescale", timescale}};
        movie.frames = frames;
        return WriteFixtureMovie(movie);
    }
};

TEST_F(QuickTimeRouteTest, TimeScale600At25FramesPerSecondTakesFrameNAt24N) {
    const auto path = Movie("timescale600", 25, 50, "600");
    CQuickTime quickTime;
    ASSERT_EQ(quickTime.Open(path.string()), 1) << quickTime.LastError();
    EXPECT_EQ(quickTime.GetMovieTimeScale(), 600);
    // The sample search includes the time it is given and finds frame 0 at 0, while the step
    // search looks beyond it and finds frame 1 at 600 / 25 = 24.
    EXPECT_EQ(quickTime.GetNextSampleTime(0), 0);
    EXPECT_EQ(quickTime.GetNextStepTime(0), 24);
    EXPECT_EQ(quickTime.GetMovieDuration(), 50 * 24);
    // The last two requests go from frame 49 back to 3, so access by time is also tested
    // backwards.
    for (int n : {0, 1, 17, 49, 3}) {
        std::vector<uint8_t> dib;
        ASSERT_TRUE(quickTime.GetTrackPict(24 * n, dib)) << n;
        const auto image = DibToFrameImage(dib);
        ASSERT_TRUE(image.has_value()) << n;
        EXPECT_EQ(ReadIndexPattern(*image), n);
    }
    std::vector<uint8_t> dib;
    // Time 1200 is the end of the movie; the last frame starts at 49 * 24 = 1176. The refused read
    // must leave the buffer empty.
    EXPECT_FALSE(quickTime.GetTrackPict(50 * 24, dib));
    EXPECT_TRUE(dib.empty());

    CXMovie movie;
    movie.SetQuickTimeAvailable(1);
    ASSERT_EQ(movie.Open(path.string()), 1);
    EXPECT_EQ(movie.IsQuickTimeRoute(), 1);
    // Here the frame numbers are derived from times: 1200 / 24 = 50 frames and 600 / 24 = 25 per
    // second.
    EXPECT_EQ(movie.GetTimePerFrame(), 24);
    EXPECT_EQ(movie.GetFrameCount(), 50);
    EXPECT_DOUBLE_EQ(movie.GetFrameRate(), 25.0);
}

TEST_F(QuickTimeRouteTest, TenAndAHalfSecondsAt30FramesPerSecondGive315Frames) {
    const auto path = Movie("seconds10_5", 30, 315, "600");
    CXMovie movie;
    movie.SetQuickTimeAvailable(1);
    ASSERT_EQ(movie.Open(path.string(), 1), 1) << movie.LastError();
    // At 600 units per second a frame lasts 600 / 30 = 20 units, and 10.5 seconds are 6300 units,
    // so 6300 / 20 = 315 frames. Cutting the duration to whole seconds would give only 300.
    EXPECT_EQ(movie.GetTimePerFrame(), 20);
    EXPECT_EQ(movie.GetFrameCount(), 315);
    EXPECT_DOUBLE_EQ(movie.GetFrameRate(), 30.0);
    const auto last = movie.GetFrameImage(314);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(ReadIndexPattern(*last), 314);
}

} // namespace
