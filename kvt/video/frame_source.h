#pragma once
// The movie frame source as the analysis document and the screens see it. CXMovie
// implements it on FFmpeg; tests hand the document a fake.
//
// Frame image: 24-bit blue-green-red pixels, rows bottom-up (the first row in memory is
// the bottom row of the picture), each row zero-padded to a multiple of 4 bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FrameImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;        // width * 3 rounded up to a multiple of 4
    std::vector<uint8_t> bits; // stride * height bytes

    static int32_t strideFor(int32_t w) { return (w * 3 + 3) & ~3; }

    // True when the picture has a size and `bits` holds all of it: width and height above 0,
    // rows of at least 3 x width bytes and at least stride x height bytes.
    bool IsValid() const {
        return width > 0 && height > 0 && int64_t{stride} >= int64_t{width} * 3 &&
               static_cast<int64_t>(bits.size()) >= int64_t{stride} * height;
    }
};

class IFrameSource {
public:
    virtual ~IFrameSource() = default;

    // Route 0 chooses automatically, 1 forces the QuickTime route, 2 the DirectShow route.
    // Returns 1 when the movie is open, 0 otherwise (LastError() then says why).
    virtual int Open(const std::string& path, int route = 0) = 0;
    virtual void Close() = 0;
    virtual int IsOpen() const = 0;
    virtual void SetQuickTimeAvailable(int available) = 0;

    virtual int GetFrameCount() = 0;
    virtual double GetFrameRate() = 0;
    // The size of the frames as delivered, after rotation.
    virtual void GetFrameSize(int32_t& width, int32_t& height) const = 0;
    // Rotation code: 0 none, 1 quarter turn clockwise, -1 counter-clockwise, 2 mirrored.
    virtual void SetRotation(int32_t code) = 0;
    virtual int32_t GetRotation() const = 0;
    // Degrees clockwise (0, 90, 180 or 270) the open movie's container says the picture
    // must be turned to show upright; 0 when closed or when it says nothing.
    virtual int GetDisplayRotation() const { return 0; }

    // Frame `frame` (zero-based) in the current rotation; nothing when the movie is not
    // open or the frame cannot be decoded.
    virtual std::optional<FrameImage> GetFrameImage(int32_t frame) = 0;
    // Seconds from the first frame to frame `frame` by the container's timestamps (a
    // variable-rate movie's true times); nothing when the movie is not open, the frame is out
    // of range or the source keeps no timestamps.
    virtual std::optional<double> GetFrameTime(int32_t /*frame*/) { return std::nullopt; }

    // The message of the last failed Open, empty when none.
    virtual std::string LastError() const = 0;
};
