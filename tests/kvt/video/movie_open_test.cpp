// Route choice, rotation of delivered frames, the container's display rotation, and movies
// that must not open or must not hang the caller.

#include "kvt/video/movie_library.h"
#include "kvt/video/movie_writer.h"
#include "kvt/video/rotation.h"
#include "kvt/video/xmovie.h"
#include "tests/fixtures/movie_fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Drives a CXMovie over small generated movies and checks which route opens a file, what a read
// delivers and what a failed open leaves behind. The base fixture starts the movie library once
// per suite and turns names into paths. Frames carry their own index as a picture, so a test asks
// for frame k and expects to read k back. The derived fixtures add a movie.ini listing the
// QuickTime extensions, and byte access for rewriting the matrix in a finished MP4. Output shares
// one folder, so a test that alters a movie works on a copy or a file of its own.
class MovieOpenTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(InitializeMovieLibrary(), 1); }
    static std::string Fixture(const std::string& name) {
        return WriteFixtureMovie(FixtureNamed(name)).string();
    }
    // A copy of a fixture under another name (route choice goes by extension).
    static std::string CopyAs(const std::string& name, const std::string& file) {
        // A copy left by an earlier run is replaced; without the overwrite option copy_file would
        // throw on an existing target.
        const fs::path target = FixtureFolder() / file;
        fs::copy_file(Fixture(name), target, fs::copy_options::overwrite_existing);
        return target.string();
    }
    // Returns -2 when no picture is delivered. No frame has that index, so a comparison fails
    // cleanly instead of dereferencing an empty optional.
    static int IndexOf(CXMovie& movie, int32_t frame) {
        const auto image = movie.GetFrameImage(frame);
        return image ? ReadIndexPattern(*image) : -2;
    }
};

class RouteChoiceTest : public MovieOpenTest {
protected:
    // Creates the folder but no movie.ini, so a test that does not call SetList runs with the
    // built-in extension list. QuickTime is switched on here; a test that needs it absent switches
    // it off itself.
    void SetUp() override {
        m_db = FixtureFolder() / "db";
        fs::create_directories(m_db / "Mova");
        m_movie.SetDatabaseDir(m_db.string());
        m_movie.SetQuickTimeAvailable(1);
    }
    // Removes movie.ini with its folder, otherwise a list written by one test would replace the
    // default list another test relies on.
    void TearDown() override { fs::remove_all(m_db); }
    // The temporary stream truncates the old file and closes at the end of the statement, so the
    // complete list is on disk before the next Open.
    void SetList(const std::string& value) {
        std::ofstream(m_db / "Mova" / "movie.ini") << "[QNMOVIE]\nQUICKTIME=" << value << "\n";
    }
    fs::path m_db;
    CXMovie m_movie;
};

TEST_F(RouteChoiceTest, ListedExtensionsTakeTheQuickTimeRoute) {
    // The doubled, leading and trailing semicolons produce empty entries, which must neither hide
    // the real ones nor match anything themselves.
    SetList(";;MOV;;MP4;");
    ASSERT_EQ(m_movie.Open(Fixture("mov_h264")), 1);
    EXPECT_EQ(m_movie.IsQuickTimeRoute(), 1);
    ASSERT_EQ(m_movie.Open(CopyAs("mp4_h264", "upper.MP4")), 1);
    EXPECT_EQ(m_movie.IsQuickTimeRoute(), 1);
    // With no route argument the list decides: 3gp is not in it, so the movie opens, but by the
    // other route.
    ASSERT_EQ(m_movie.Open(Fixture("3gp_h263")), 1);
    EXPECT_EQ(m_movie.IsQuickTimeRoute(), 0);
    // Route 2 forces the other route, route 1 the QuickTime route.
    ASSERT_EQ(m_movie.Open(Fixture("mov_h264"), 2), 1);
    EXPECT_EQ(m_movie.IsQuickTimeRoute(), 0);
    // An explicit route overrides the list in this direction too: avi is not listed, yet route 1
    // takes it through QuickTime.
    ASSERT_EQ(m_movie.Open(Fixture("avi_mjpeg"), 1), 1);
    EXPECT_EQ(m_movie.IsQuickTimeRoute(), 1);

    // The list is rewritten between two opens of the same object and the results swap: 3gp now
    // takes the QuickTime route and mov does not. The list must therefore not be kept from the
    // first Open.
    SetList("3gp");
    ASSERT_EQ(m_movie.Open(Fixture("3gp_h263")), 1);
    EXPECT_EQ(m_movie.IsQuickTimeRoute(), 1);
    ASSERT_EQ(m_movie.Open(Fixture("mov_h264")), 1);
    EXPECT_EQ(m_movie.IsQuickTimeRoute(), 0);
}

TEST_F(RouteChoiceTest, WithoutQuickTimeListedExtensionsAreRefusedAndThePreviousMovieStays) {
    m_movie.SetQuickTimeAvailable(0);
    ASSERT_EQ(m_movie.Open(Fixture("avi_mpeg4")), 1); // default list: .avi is not in it
    ASSERT_EQ(IndexOf(m_movie, 7), 7);
    // A refusal for lack of QuickTime has to come before the current movie is closed. This differs
    // from a file that turns out to be unreadable, where the previous movie is gone after the
    // failed Open.
    EXPECT_EQ(m_movie.Open(Fixture("mp4_h264")), 0);
    EXPECT_FALSE(m_movie.LastError().empty());
    EXPECT_EQ(m_movie.Open(Fixture("mov_h264"), 1), 0);
    EXPECT_EQ(m_movie.IsOpen(), 1);
    EXPECT_EQ(m_movie.IsQuickTimeRoute(), 0);
    EXPECT_EQ(m_movie.GetFrameCount(), 60);
    // Frame 8 follows the frame 7 read before the two refusals, which shows that the old movie can
    // still be read and not merely that its numbers were kept.
    EXPECT_EQ(IndexOf(m_movie, 8), 8);
    // Route 2 still opens it.
    ASSERT_EQ(m_movie.Open(Fixture("mp4_h264"), 2), 1);
    EXPECT_EQ(IndexOf(m_movie, 30), 30);
}

TEST_F(MovieOpenTest, RotatedReadsSwapTheSizeAndCodeZeroRestoresItAtOnce) {
    CXMovie movie;
    ASSERT_EQ(movie.Open(Fixture("avi_mjpeg"), 2), 1);
    // The unrotated frame is the reference for the whole test: each rotated read is turned back
    // and compared with it byte for byte.
    const auto plain = movie.GetFrameImage(5);
    ASSERT_TRUE(plain.has_value());
    int32_t w = 0;
    int32_t h = 0;
    movie.SetRotation(1);
    movie.GetFrameSize(w, h);
    EXPECT_EQ(w, 128) << "the size changes with the next read";
    // Codes 1 and -1 are opposite quarter turns, so rotating by -code must undo the read. Both
    // give 96 x 128 from the native 128 x 96; only the comparison of the bytes tells whether the
    // direction is right.
    for (int32_t code : {1, -1}) {
        movie.SetRotation(code);
        const auto turned = movie.GetFrameImage(5);
        ASSERT_TRUE(turned.has_value());
        movie.GetFrameSize(w, h);
        EXPECT_EQ(w, 96);
        EXPECT_EQ(h, 128);
        EXPECT_EQ(movie.GetStride(), FrameImage::strideFor(96));
        FrameImage back = *turned;
        RotateFrameImage(back, -code);
        EXPECT_EQ(back.bits, plain->bits);
    }
    // There is no read between this call and the size query, unlike the check after the first
    // SetRotation(1), where the old size stays until a frame is fetched.
    movie.SetRotation(0);
    movie.GetFrameSize(w, h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 96);

    movie.SetRotation(2);
    auto mirrored = movie.GetFrameImage(5);
    ASSERT_TRUE(mirrored.has_value());
    // Code 2 is its own inverse: applying it a second time must give the plain frame again.
    RotateFrameImage(*mirrored, 2);
    EXPECT_EQ(mirrored->bits, plain->bits);
    // A mirrored read straight into a buffer after a turned one reports the native size.
    movie.SetRotation(1);
    ASSERT_TRUE(movie.GetFrameImage(5).has_value());
    movie.SetRotation(2);
    // Code 2 keeps width and height, so the byte count of the plain frame is enough for the
    // mirrored one.
    std::vector<uint8_t> buffer(plain->bits.size());
    ASSERT_TRUE(movie.ReadFrame(5, buffer.data(), buffer.size()));
    movie.GetFrameSize(w, h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 96);
    EXPECT_EQ(movie.GetStride(), FrameImage::strideFor(128));
    // The rotation survives closing and opening.
    movie.SetRotation(1);
    movie.Close();
    ASSERT_EQ(movie.Open(Fixture("avi_mjpeg"), 2), 1);
    EXPECT_EQ(movie.GetRotation(), 1);
}

TEST_F(MovieOpenTest, ReadFrameFillsTheCallersBufferInTheCurrentRotation) {
    for (int route : {1, 2}) {
        CXMovie movie;
        movie.SetQuickTimeAvailable(1);
        ASSERT_EQ(movie.Open(Fixture("wmv_wmv2"), route), 1);
        for (int32_t code : {0, 2, 1}) {
            movie.SetRotation(code);
            const auto image = movie.GetFrameImage(9);
            ASSERT_TRUE(image.has_value());
            // The fill value makes a write visible. The size comes from the image just read in the
            // same rotation, so the buffer fits exactly and one byte less must be refused before
            // anything is copied.
            std::vector<uint8_t> buffer(image->bits.size(), 0xAB);
            EXPECT_FALSE(movie.ReadFrame(9, buffer.data(), buffer.size() - 1));
            EXPECT_EQ(buffer[0], 0xAB) << "a short buffer stays untouched";
            ASSERT_TRUE(movie.ReadFrame(9, buffer.data(), buffer.size()));
            EXPECT_EQ(buffer, image->bits) << "route " << route << " code " << code;
        }
        movie.Close();
        std::vector<uint8_t> buffer(100);
        EXPECT_FALSE(movie.ReadFrame(0, buffer.data(), buffer.size()));
        EXPECT_FALSE(movie.GetFrameImage(0).has_value());
    }
}

TEST_F(MovieOpenTest, FilesThatAreNotMoviesFailWithAClearError) {
    const fs::path dir = FixtureFolder();
    std::ofstream(dir / "notes.avi") << "This is a text file, not a movie.\n";
    // Creating the stream and dropping it at once leaves a file of zero bytes.
    std::ofstream(dir / "empty.mpg");
    const fs::path whole = Fixture("mp4_h264"); // index at the end
    fs::copy_file(whole, dir / "truncated.mp4", fs::copy_options::overwrite_existing);
    // Half the length cuts off the index stored at the end, and without it the remaining frame
    // data cannot be located.
    fs::resize_file(dir / "truncated.mp4", fs::file_size(whole) / 2);
    ASSERT_EQ(WriteAudioOnlyMovie((dir / "audio.mp4").string(), "", 1.0), "");
    ASSERT_EQ(WriteAudioOnlyMovie((dir / "audio.wmv").string(), "", 1.0), "");
    // A playlist that would play the movies beside it as one.
    const std::string beside = fs::path(Fixture("mp4_h264")).filename().string();
    // The extension claims an MP4 while the first line is that of an FFmpeg concat script, so the
    // content has to be judged, not the name. The entries are bare file names, which such a script
    // resolves against its own folder.
    std::ofstream(dir / "playlist.mp4")
        << "ffconcat version 1.0\nfile '" << beside << "'\nfile '" << beside << "'\n";
    // A FIFO would block the open for ever, a folder is no file.
    fs::remove(dir / "fifo.avi");
    // mkfifo fails if the name exists, which is why a FIFO from an earlier run is removed first.
    // Opening one for reading normally waits until some writer appears.
    ASSERT_EQ(mkfifo((dir / "fifo.avi").c_str(), 0600), 0);
    fs::create_directories(dir / "folder.mp4");

    // Pairs a file with a piece of text that LastError must contain, so the test also tells the
    // reasons for failure apart.
    struct Bad {
        std::string file;
        std::string says;
    };
    for (const Bad& bad :
         {Bad{"notes.avi", "Invalid data"}, Bad{"empty.mpg", "Invalid data"},
          Bad{"truncated.mp4", "Invalid data"}, Bad{"audio.mp4", "no video stream"},
          Bad{"audio.wmv", "no video stream"}, Bad{"missing.avi", "No such file"},
          Bad{"playlist.mp4", "not a movie format the suite reads"},
          Bad{"fifo.avi", "not a regular file"}, Bad{"folder.mp4", "not a regular file"}}) {
        for (int route : {0, 1, 2}) {
            SCOPED_TRACE(bad.file + " route " + std::to_string(route));
            CXMovie movie;
            movie.SetQuickTimeAvailable(1);
            // A good movie is opened first so that the checks below can show it is gone: after the
            // failed Open there is no count and no picture left over from it.
            ASSERT_EQ(movie.Open(Fixture("avi_mjpeg")), 1);
            EXPECT_EQ(movie.Open((dir / bad.file).string(), route), 0);
            EXPECT_EQ(movie.IsOpen(), 0) << "the previous movie was closed first";
            EXPECT_EQ(movie.GetFrameCount(), 0);
            EXPECT_FALSE(movie.GetFrameImage(0).has_value());
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for a prefix.
            EXPECT_EQ(movie.LastError().rfind("DxMediaFile: 0x", 0), 0u) << movie.LastError();
            EXPECT_NE(movie.LastError().find(bad.says), std::string::npos) << movie.LastError();
        }
    }
}

TEST_F(MovieOpenTest, PathsAreLocalFilesNeverUrlsOrProtocols) {
    CXMovie movie;
    // FFmpeg knows "concat:" and "pipe:" as protocols; the first would join both files and the
    // second would read standard input. Taken as plain paths, neither names an existing file.
    EXPECT_EQ(movie.Open("concat:" + Fixture("avi_mjpeg") + "|" + Fixture("avi_mjpeg"), 2), 0);
    EXPECT_EQ(movie.Open("pipe:0", 2), 0);
    EXPECT_NE(movie.LastError().find("No such file"), std::string::npos) << movie.LastError();
}

TEST_F(MovieOpenTest, AMovieCutShortWhileOpenDeliversNothingPastTheCutAndDoesNotHang) {
    // Large enough that the reader cannot hold the file in its buffer.
    FixtureMovie big = FixtureNamed("avi_mjpeg");
    big.name = "shrinking";
    // 640 x 480 has 25 times the pixels of the usual 128 x 96 fixture, which makes the file
    // correspondingly large.
    big.options.width = 640;
    big.options.height = 480;
    const fs::path path = WriteFixtureMovie(big);
    CXMovie movie;
    ASSERT_EQ(movie.Open(path.string(), 2), 1);
    ASSERT_EQ(IndexOf(movie, 5), 5);
    // The movie stays open while its file shrinks, so the frame count and positions learned at
    // Open now point past the end. A third of 60 frames is about 20, well below the lowest frame
    // requested next.
    fs::resize_file(path, fs::file_size(path) / 3); // about 20 frames stay
    for (int32_t k : {55, 45, 30}) {
        EXPECT_FALSE(movie.GetFrameImage(k).has_value()) << k;
    }
    EXPECT_EQ(IndexOf(movie, 2), 2) << "frames before the cut still read";
}

TEST_F(MovieOpenTest, ADamagedStreamAnswersEveryRequest) {
    for (const FixtureMovie& fixture : StandardFixtures()) {
        SCOPED_TRACE(fixture.name);
        const fs::path path = CopyAs(fixture.name, "damaged_" + fixture.name + fixture.extension);
        const auto size = fs::file_size(path);
        {
            // Opening for both input and output keeps the existing content; output alone would
            // empty the file. The enclosing block closes the stream, so the damage is written out
            // before the movie is opened.
            std::fstream io(path, std::ios::in | std::ios::out | std::ios::binary);
            // A fixed seed puts the same damage in the same places on every run, so a failure can
            // be repeated.
            std::mt19937 random(7);
            for (int i = 0; i < 20; ++i) {
                // Damage starts between one quarter and three quarters of the file: for 1000
                // bytes, at offsets 250 to 749. The beginning stays intact, which gives many of
                // the movies a chance to open at all.
                io.seekp(static_cast<std::streamoff>(size / 4 + random() % (size / 2)));
                for (int j = 0; j < 64; ++j) {
                    io.put(static_cast<char>(random()));
                }
            }
        }
        CXMovie movie;
        // Either outcome is accepted for a damaged file, but a refusal must come with a reason.
        if (!movie.Open(path.string(), 2)) {
            EXPECT_FALSE(movie.LastError().empty());
            continue;
        }
        std::mt19937 random(11);
        const int32_t count = movie.GetFrameCount();
        // The first count requests step through the movie in order and the next count requests
        // jump at random: with 60 frames, i = 59 asks for frame 59 and i = 60 starts the jumps.
        // With a count of 0 the loop does not run, so the remainder never divides by zero.
        for (int i = 0; i < 2 * count; ++i) {
            const int32_t k = i < count ? i : static_cast<int32_t>(random() % count);
            const auto image = movie.GetFrameImage(k);
            // A missing picture is a valid answer here. One that is delivered must have its full
            // size, 384 bytes for each of 96 rows, whatever its content looks like.
            if (image) {
                EXPECT_EQ(image->width, 128);
                EXPECT_EQ(image->bits.size(), 384u * 96u);
            }
        }
    }
}

TEST_F(MovieOpenTest, ARequestOutOfTimeDeliversNothingAndTheNextOneRecovers) {
    CXMovie movie;
    ASSERT_EQ(movie.Open(Fixture("mp4_h264"), 2), 1);
    ASSERT_EQ(IndexOf(movie, 3), 3);
    // Frame 45 is far from frame 3 and needs decoding, so a limit of zero leaves no time for it.
    movie.SetTimeLimit(std::chrono::milliseconds(0));
    EXPECT_FALSE(movie.GetFrameImage(45).has_value());
    movie.SetTimeLimit(std::chrono::seconds(10));
    EXPECT_EQ(IndexOf(movie, 45), 45);
    EXPECT_EQ(IndexOf(movie, 46), 46);
}

// Phone movies: the container says how far a player turns the picture.
class DisplayRotationTest : public MovieOpenTest {
protected:
    // Ten 64 x 48 frames, each showing its index.
    static FixtureMovie Small(const std::string& name, const std::string& extension,
                              const std::string& format) {
        FixtureMovie movie;
        movie.name = name;
        movie.extension = extension;
        movie.options.format = format;
        movie.options.codec = "mpeg4";
        movie.options.width = 64;
        movie.options.height = 48;
        movie.options.qscale = 3;
        movie.options.threads = 1;
        movie.frames = 10;
        return movie;
    }
    static std::vector<char> ReadBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Builds the value from the most significant byte down. The cast to uint8_t matters because
    // char may be signed: a byte of 0xFF would otherwise extend to 32 set bits and overwrite those
    // already collected. FF FF 00 00 gives -65536. The caller must make sure four bytes follow the
    // offset.
    static int32_t GetBE32(const std::vector<char>& bytes, size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) {
            v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
        }
        return static_cast<int32_t>(v);
    }
    // Inverse of GetBE32, with shifts of 24, 16, 8 and 0: 65536 is stored as 00 01 00 00. It
    // overwrites in place, so the length and later offsets do not change.
    static void PutBE32(std::vector<char>& bytes, size_t at, int32_t value) {
        const auto v = static_cast<uint32_t>(value);
        for (size_t i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
        }
    }
};

TEST_F(DisplayRotationTest, TheContainersTurnReachesBothRoutesAndTheFramesStayAsStored) {
    for (int route : {1, 2}) {
        CXMovie movie;
        movie.SetQuickTimeAvailable(1);
        for (const auto& [extension, format] :
             {std::pair{".mp4", "mp4"}, std::pair{".mov", "mov"}}) {
            // The plain movie comes last: nothing is left over from the turned ones.
            for (int degrees : {90, 270, 180, 0}) {
                SCOPED_TRACE(std::string(format) + " " + std::to_string(degrees) + " route " +
                             std::to_string(route));
                FixtureMovie fixture =
                    Small(std::string("turned_") + format + "_" + std::to_string(degrees),
                          extension, format);
                fixture.options.displayRotation = degrees;
                ASSERT_EQ(movie.Open(WriteFixtureMovie(fixture).string(), route), 1);
                EXPECT_EQ(movie.IsQuickTimeRoute(), route == 1 ? 1 : 0);
                EXPECT_EQ(movie.GetDisplayRotation(), degrees);
                EXPECT_EQ(movie.GetRotation(), 0) << "the rotation code is the caller's";
                const auto image = movie.GetFrameImage(6);
                ASSERT_TRUE(image.has_value());
                // A quarter turn would make this 48 x 64; the stored size shows that the display
                // rotation is only reported, not applied.
                EXPECT_EQ(image->width, 64);
                EXPECT_EQ(image->height, 48);
                EXPECT_EQ(ReadIndexPattern(*image), 6) << "not turned by the reader";
            }
        }
        movie.SetRotation(0);
        movie.Close();
        EXPECT_EQ(movie.GetDisplayRotation(), 0);
    }
    // Movies without a display matrix.
    CXMovie movie;
    ASSERT_EQ(movie.Open(Fixture("avi_mpeg4"), 2), 1);
    EXPECT_EQ(movie.GetDisplayRotation(), 0);
}

// The writer stores what phones store for a portrait movie; the reader takes a matrix only
// when it turns the picture and nothing else (its translation places the turned picture).
TEST_F(DisplayRotationTest, OnlyAMatrixThatJustTurnsThePictureCounts) {
    FixtureMovie fixture = Small("matrix_90", ".mp4", "mp4");
    fixture.options.displayRotation = 90;
    const std::vector<char> original = ReadBytes(WriteFixtureMovie(fixture));
    const std::string type = "tkhd";
    const auto box = std::search(original.begin(), original.end(), type.begin(), type.end());
    ASSERT_NE(box, original.end());
    // The match points at the four letters of the box type, and the box content starts right after
    // them, hence the 4.
    const auto at = static_cast<size_t>(box - original.begin()) + 4;
    // A version 1 header has wider time fields, which would move the matrix and make the offset
    // below wrong.
    ASSERT_EQ(original[at], 0) << "a version 0 track header";
    // The 40 bytes are 4 for version and flags, 20 for times, track id, a reserved field and
    // duration, 8 reserved, and 8 for layer, group, volume and padding.
    const size_t matrix = at + 40; // after version, flags, times, ids, layer and volume
    // Entries are fixed point: 65536 is 1.0, while in the third column 1 << 30 is 1.0. With a = 0,
    // b = 1, c = -1, d = 0 a point (1, 0) moves to (0, 1), which is a clockwise quarter turn where
    // y grows downwards.
    const std::array<int32_t, 9> portrait = {0, 65536, 0, -65536, 0, 0, 0, 0, 1 << 30};
    for (size_t i = 0; i < 9; ++i) {
        if (i != 6 && i != 7) {
            EXPECT_EQ(GetBE32(original, matrix + 4 * i), portrait[i]) << "entry " << i;
        }
    }

    struct Case {
        const char* what;
        std::array<int32_t, 9> matrix; // a, b, u, c, d, v, x, y, w
        int degrees;
    };
    // The angle follows from a and b: -11380 / 65536 is the cosine and 64540 / 65536 the sine of
    // 100 degrees, and the nearest quarter turn is expected. Uniform scale does not matter. A
    // mirrored picture has a negative a*d - b*c, for example 0*0 - 1*1 = -1, and counts as no
    // turn, as does a nonzero u.
    const Case cases[] = {
        {"portrait placed by a translation", {0, 65536, 0, -65536, 0, 0, 48 << 16, 0, 1 << 30}, 90},
        {"a turn of 100 degrees clockwise",
         {-11380, 64540, 0, -64540, -11380, 0, 0, 0, 1 << 30},
         90},
        {"a turn of 260 degrees clockwise",
         {-11380, -64540, 0, 64540, -11380, 0, 0, 0, 1 << 30},
         270},
        {"upside down at twice the size", {-131072, 0, 0, 0, -131072, 0, 0, 0, 1 << 30}, 180},
        {"mirrored across the diagonal", {0, 65536, 0, 65536, 0, 0, 0, 0, 1 << 30}, 0},
        {"mirrored left to right", {-65536, 0, 0, 0, 65536, 0, 0, 0, 1 << 30}, 0},
        {"a quarter turn with perspective", {0, 65536, 1 << 20, -65536, 0, 0, 0, 0, 1 << 30}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the untouched bytes, so nothing but the nine matrix entries
        // differs between the files.
        std::vector<char> bytes = original;
        for (size_t i = 0; i < 9; ++i) {
            PutBE32(bytes, matrix + 4 * i, c.matrix[i]);
        }
        const fs::path path = FixtureFolder() / ("matrix_case_" + std::to_string(n++) + ".mp4");
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        CXMovie movie;
        ASSERT_EQ(movie.Open(path.string(), 2), 1);
        EXPECT_EQ(movie.GetDisplayRotation(), c.degrees);
    }
}

// A container without a display matrix may still state the clockwise turn as a tag.
TEST_F(DisplayRotationTest, WithoutADisplayMatrixTheRotateTagCounts) {
    struct Case {
        const char* name;
        const char* tag;
        int degrees;
    };
    // Tags are brought into one full turn and to the nearest quarter: -90 + 360 = 270, 450 - 360 =
    // 90, and 181.5 becomes 180. Text that is not a number as a whole, such as "90deg", counts as
    // no turn.
    for (const Case& c : {Case{"tag_90", "90", 90}, Case{"tag_minus_90", "-90", 270},
                          Case{"tag_181", "181.5", 180}, Case{"tag_450", "450", 90},
                          Case{"tag_word", "left", 0}, Case{"tag_suffix", "90deg", 0}}) {
        SCOPED_TRACE(c.name);
        FixtureMovie fixture = Small(c.name, ".mkv", "matroska");
        fixture.options.streamTags = {{"rotate", c.tag}};
        CXMovie movie;
        ASSERT_EQ(movie.Open(WriteFixtureMovie(fixture).string(), 2), 1);
        EXPECT_EQ(movie.GetDisplayRotation(), c.degrees);
    }
}

} // namespace
