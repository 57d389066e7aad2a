/*
 * Serves a fixed list of frames from memory through IFrameSource, so that tracking can run without
 * a movie file. Opening, closing and rotation have no effect, and the source counts as open from
 * the start. A test can enter frame numbers in broken to make them fail and read the number of
 * requests from reads.
 */
#pragma once
// An in-memory movie for the tracking run tests.

#include "kvt/video/frame_source.h"

#include <atomic>
#include <set>
#include <vector>

class FakeMovie : public IFrameSource {
public:
    explicit FakeMovie(std::vector<FrameImage> frames, double rate = 30)
        : m_frames(std::move(frames)), m_rate(rate) {}

    int Open(const std::string&, int) override { return 1; }
    void Close() override {}
    int IsOpen() const override { return 1; }
    void SetQuickTimeAvailable(int) override {}
    int GetFrameCount() override { return static_cast<int>(m_frames.size()); }
    double GetFrameRate() override { return m_rate; }
    // Frame 0 stands for the whole movie; without frames the size is 0 x 0.
    void GetFrameSize(int32_t& w, int32_t& h) const override {
        w = m_frames.empty() ? 0 : m_frames[0].width;
        h = m_frames.empty() ? 0 : m_frames[0].height;
    }
    void SetRotation(int32_t) override {}
    int32_t GetRotation() const override { return 0; }
    std::optional<FrameImage> GetFrameImage(int32_t frame) override {
        // Counted before the checks, so failed requests are included.
        ++reads;
        if (frame < 0 || frame >= static_cast<int32_t>(m_frames.size()) || broken.count(frame) != 0)
            return std::nullopt;
        return m_frames[static_cast<size_t>(frame)];
    }
    std::string LastError() const override { return {}; }

    std::set<int32_t> broken; // frames that do not decode
    std::atomic<int> reads{0};

private:
    std::vector<FrameImage> m_frames;
    double m_rate;
};
