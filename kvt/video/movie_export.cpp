#include "kvt/video/movie_export.h"

#include "kvt/video/frame_prefetch.h"
#include "kvt/video/movie_draw.h"
#include "kvt/video/movie_writer.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

// Timestamps are kept at this resolution (the MPEG clock), fine enough for any phone rate.
constexpr int kTimeScale = 90000;

// The rate as a fraction: whole rates as n/1, NTSC-style rates as n/1001, others in
// thousandths.
void RateFraction(double rate, int& num, int& den) {
    if (std::abs(rate - std::round(rate)) < 1e-3) {
        num = static_cast<int>(std::lround(rate));
        den = 1;
    } else if (const double ntsc = rate * 1001; std::abs(ntsc - std::round(ntsc)) < 0.05) {
        num = static_cast<int>(std::lround(ntsc));
        den = 1001;
    } else {
        num = static_cast<int>(std::lround(rate * 1000));
        den = 1000;
    }
}

} // namespace

MovieExportResult ExportAnnotatedMovie(const AnnotatedMovieInput& analysis, IFrameSource& movie,
                                       const MovieExportOptions& options, const std::string& path,
                                       const MovieExportProgress& progress) {
    MovieExportResult result;
    auto fail = [&](const std::string& what) {
        result.error = what;
        return result;
    };
    // The movie is written as MP4 (H.264): a name promising another container would give a
    // file that no program, the suite's registration included, takes for what it says.
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".mp4")
        return fail("the annotated movie is written as MP4: give a file name ending in .mp4, not " +
                    (extension.empty() ? std::string("one without an extension") : extension));
    if (!movie.IsOpen())
        return fail("the movie is not open");
    FrameRange range = analysis.range;
    range.end = static_cast<int32_t>(
        std::min<int64_t>(range.end, static_cast<int64_t>(analysis.track.size())));
    if (const int frameCount = movie.GetFrameCount(); frameCount >= 0) // negative: not known
        range.end = std::min(range.end, frameCount);
    if (range.isEmpty())
        return fail("the analysis has no frames to export");
    const double rate = movie.GetFrameRate();
    if (!(rate > 0))
        return fail("the movie has no frame rate");

    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    movie.GetFrameSize(frameWidth, frameHeight);
    if (frameWidth <= 0 || frameHeight <= 0)
        return fail("the movie has no frame size");
    result.width = frameWidth + (frameWidth & 1);
    result.height = frameHeight + (frameHeight & 1);
    const QSize size(result.width, result.height);

    MovieScene scene = analysis.scene;
    scene.track = analysis.track;
    scene.mode = movieview::kStandBy;
    scene.pathDisplay = options.pathDisplay;
    scene.grid = options.grid;
    scene.fit = false; // frame pixels are picture pixels
    scene.frameSize = size;
    scene.reference = UpperReference(analysis.track);

    MovieWriterOptions w;
    w.format = "mp4";
    w.codec = "libx264";
    w.width = result.width;
    w.height = result.height;
    RateFraction(rate, w.fpsNum, w.fpsDen);
    w.timeBaseNum = 1;
    w.timeBaseDen = kTimeScale;
    w.gop = 250;
    w.maxBFrames = 3;
    w.bgra32 = true;
    w.fastConversion = true;
    w.codecOptions = {{"preset", options.preset}, {"crf", std::to_string(options.crf)}};
    // The movie clock too: a range that starts after the source's first frame begins with an
    // edit of that length, which the default millisecond clock would round.
    w.muxerOptions = {{"video_track_timescale", std::to_string(kTimeScale)},
                      {"movie_timescale", std::to_string(kTimeScale)}};

    CMovieWriter writer; // removes its temporary file unless Finish() moved it into place
    if (!writer.Open(path, w))
        return fail("cannot write the movie " + path + ": " + writer.Error());

    const int total = range.end - range.begin;
    // Every frame's time first: from here on only the prefetch thread touches the movie.
    std::vector<std::optional<double>> times;
    times.reserve(static_cast<size_t>(total));
    for (int f = range.begin; f < range.end; ++f)
        times.push_back(movie.GetFrameTime(f));
    // The next frames decode on a thread of their own while one is drawn and encoded.
    CFramePrefetch prefetch(movie, range.begin, range.end - 1);
    QImage picture(size, QImage::Format_RGB32);
    // Kept from frame to frame, in the picture's own format so that drawing it is a copy.
    QImage frame(frameWidth, frameHeight, QImage::Format_RGB32);
    int64_t lastPts = -1;
    for (int f = range.begin; f < range.end; ++f) {
        const std::shared_ptr<FrameImage> image = prefetch.Next();
        if (!image || !image->IsValid())
            return fail("frame " + std::to_string(f + 1) + " of the movie cannot be decoded");
        scene.frame = QImage(); // drop the shared reference before the pixels are rewritten
        if (image->width == frameWidth && image->height == frameHeight) {
            // Bottom-up blue-green-red rows turned top-down.
            for (int y = 0; y < frameHeight; ++y) {
                const uint8_t* src = &image->bits[static_cast<size_t>(frameHeight - 1 - y) *
                                                  static_cast<size_t>(image->stride)];
                auto* dst = reinterpret_cast<QRgb*>(frame.scanLine(y));
                for (int x = 0; x < frameWidth; ++x, src += 3)
                    dst[x] = qRgb(src[2], src[1], src[0]);
            }
            scene.frame = frame;
        } else {
            scene.frame = ImageFromFrame(*image);
        }
        scene.currentFrame = f;
        {
            QPainter dc(&picture);
            DrawMovieScene(dc, picture.rect(), scene);
        }
        // The frame's own time in the source; frame ÷ rate where the source keeps none.
        const std::optional<double>& t = times[static_cast<size_t>(f - range.begin)];
        const double seconds = t ? *t : static_cast<double>(f) / rate;
        const int64_t pts = std::max<int64_t>(lastPts + 1, std::llround(seconds * kTimeScale));
        if (!writer.WriteFrame(picture.constBits(), static_cast<int>(picture.bytesPerLine()), pts))
            return fail("cannot write the movie " + path + ": " + writer.Error());
        lastPts = pts;
        ++result.frames;
        if (progress && !progress(result.frames, total)) {
            result.cancelled = true;
            return result;
        }
    }
    if (!writer.Finish())
        return fail("cannot write the movie " + path + ": " + writer.Error());
    result.ok = true;
    return result;
}
