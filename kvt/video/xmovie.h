#pragma once
// CXMovie: the one movie frame source every screen reads. It opens a movie through one of
// two routes, both on FFmpeg: CQuickTime for the extensions of the QuickTime list of the
// movie route file, CDxMediaFile for the others. It reports frame count, frame rate and
// picture size and hands out any frame by zero-based index as a 24-bit frame image in the
// current rotation.
//
// Lifecycle: created closed. Open moves it to open; when the extension is refused because
// the QuickTime route is unavailable, the movie open before stays open; any other failed
// Open leaves it closed. The rotation code, the QuickTime-available flag and the database
// folder survive Open and Close. One thread at a time uses a CXMovie.

#include "kvt/video/ffmpeg_reader.h"
#include "kvt/video/frame_source.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDxMediaFile;
class CQuickTime;

class CXMovie : public IFrameSource {
public:
    CXMovie();
    ~CXMovie() override;
    CXMovie(const CXMovie&) = delete;
    CXMovie& operator=(const CXMovie&) = delete;

    // Folder of the host database (setting DATABASE of DB_DIR); its "Mova/movie.ini" holds
    // the QuickTime list. Empty: the default list "mov;mp4".
    void SetDatabaseDir(const std::string& dir) { m_strDbDir = dir; }

    // Route 0 chooses by the QuickTime list, 1 forces the QuickTime route, 2 the other.
    // Without the QuickTime route, route 1 and listed extensions are refused: 0 at once and
    // nothing changes. Otherwise the open movie is closed first; 1 when the new one opened.
    int Open(const std::string& path, int route = 0) override;
    void Close() override;
    int IsOpen() const override { return m_bOpen; }
    void SetQuickTimeAvailable(int available) override { m_bQuickTimeAvailable = available; }
    int GetQuickTimeAvailable() const { return m_bQuickTimeAvailable; }
    // 1 when the open movie is read through the QuickTime route, 0 otherwise.
    int IsQuickTimeRoute() const { return m_bQuickTime; }

    int GetFrameCount() override;
    double GetFrameRate() override;
    // The current size: the native size after Open and after SetRotation(0); after a frame
    // is read (GetFrameImage or ReadFrame), that frame's size in the current rotation: the
    // native height and width under rotation 1 or -1, the native size otherwise.
    void GetFrameSize(int32_t& width, int32_t& height) const override;
    void GetNativeSize(int32_t& width, int32_t& height) const;
    // Row length in bytes of the current width.
    int32_t GetStride() const { return m_nStride; }
    void SetRotation(int32_t code) override;
    int32_t GetRotation() const override { return m_nRotation; }
    // The open movie's display rotation in degrees clockwise (0 when closed); the rotation
    // code is not changed by it.
    int GetDisplayRotation() const override;
    // QuickTime route: time-scale units per frame; 0 on the other route.
    int32_t GetTimePerFrame() const { return m_nTimePerFrame; }

    // Frame `frame` in the current rotation; nothing when not open or not decodable.
    std::optional<FrameImage> GetFrameImage(int32_t frame) override;
    // The QuickTime route's frame n is the sample shown at n time units per frame, so its
    // time is that sample's; the other route's frame n is the n-th picture of the stream.
    std::optional<double> GetFrameTime(int32_t frame) override;
    // Writes frame `frame` in the current rotation into `buffer`, which must hold the
    // rotated frame (stride of the rotated width times the rotated height). False, with the
    // buffer untouched, when not open, the buffer is too small or the frame not decodable.
    bool ReadFrame(int32_t frame, uint8_t* buffer, size_t size);

    // Message of the last failed or refused Open ("DxMediaFile: 0x%x(%d)\n\n%s" for a movie
    // that does not open); empty after a successful Open.
    std::string LastError() const override { return m_strError; }

    // Time allowed for opening and for each frame request (default 10 s); a request that
    // runs out delivers nothing.
    void SetTimeLimit(std::chrono::milliseconds limit);
    // Seeks and decoded packets of the open movie's decoder.
    CFFmpegReader::Stats GetDecodeStats() const;

private:
    int OpenQuickTime(const std::string& path);
    int OpenDirectShow(const std::string& path);
    std::optional<FrameImage> ReadNative(int32_t frame);

    int32_t m_bQuickTime = 0;          // route flag
    int32_t m_bQuickTimeAvailable = 0; // set by the application
    double m_dFrameRate = 0.0;
    int32_t m_nFrameCount = 0; // QuickTime route
    int32_t m_nTimePerFrame = 0;
    std::unique_ptr<CQuickTime> m_pQuickTime;
    std::unique_ptr<CDxMediaFile> m_pDxMediaFile;
    int32_t m_nNativeWidth = 0;
    int32_t m_nNativeHeight = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nStride = 0;
    int32_t m_bOpen = 0;
    int32_t m_nRotation = 0;

    std::vector<uint8_t> m_dib; // the QuickTime route's picture, reused from frame to frame
    std::string m_strDbDir;
    std::string m_strError;
    std::chrono::milliseconds m_timeLimit{10000};
};
