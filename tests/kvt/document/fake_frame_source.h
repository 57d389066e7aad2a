#pragma once
// A frame source for document tests: opens only the paths it is told exist.

#include "kvt/video/frame_source.h"

#include <set>
#include <string>

class FakeFrameSource : public IFrameSource {
public:
    std::set<std::string> existing; // paths that open
    int frameCount = 0;
    double frameRate = 30;
    int32_t width = 320, height = 240;
    int quickTime = -1;
    int openCalls = 0;

    int Open(const std::string& path, int = 0) override {
        ++openCalls;
        m_open = existing.count(path) != 0;
        m_error = m_open ? "" : "no such movie";
        return m_open ? 1 : 0;
    }
    void Close() override { m_open = false; }
    int IsOpen() const override { return m_open ? 1 : 0; }
    void SetQuickTimeAvailable(int available) override { quickTime = available; }
    int GetFrameCount() override { return m_open ? frameCount : 0; }
    double GetFrameRate() override { return m_open ? frameRate : 0; }
    void GetFrameSize(int32_t& w, int32_t& h) const override {
        // A quarter turn swaps the sides, as the real source does.
        const bool turned = m_rotation == 1 || m_rotation == -1;
        w = turned ? height : width;
        h = turned ? width : height;
    }
    void SetRotation(int32_t code) override { m_rotation = code; }
    int32_t GetRotation() const override { return m_rotation; }
    std::optional<FrameImage> GetFrameImage(int32_t) override { return std::nullopt; }
    std::string LastError() const override { return m_error; }

private:
    bool m_open = false;
    int32_t m_rotation = 0;
    std::string m_error;
};
