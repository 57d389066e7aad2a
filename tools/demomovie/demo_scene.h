#pragma once
// The demo scene: a plain drawn face on a background with an upper-jaw marker that follows
// slight head movement and a lower-jaw marker that moves down and back in opening-closing
// cycles. Marker discs are solid, antialias-free and centred on whole pixels, so their
// true centres are exact; with `subpixel` they are centred anywhere and each edge pixel
// takes the disc's share of its area, so the exact centres are known finer than a pixel.

#include <cstdint>
#include <random>
#include <vector>

struct DemoPoint {
    int x = 0;
    int y = 0;
};

// A true centre finer than a pixel; pixel (x, y)'s centre is (x, y).
struct DemoPointF {
    double x = 0;
    double y = 0;
};

struct DemoCycle {
    int start = 0; // first frame of the opening
    int peak = 0;  // frame of the widest opening
    int end = 0;   // frame the mouth is closed again
};

struct DemoSettings {
    int width = 640;
    int height = 480;
    int fps = 30;
    int cycles = 8;
    double seconds = 20.0;
    uint32_t seed = 1;
    bool sagittal = false; // side view: the chin moves down and towards +x while opening
    bool mirror = false;   // the picture and the positions mirrored (x becomes width - 1 - x)
    bool subpixel = false; // markers at exact centres with area-weighted edges
};

class DemoScene {
public:
    static constexpr int kMarkerRadius = 7; // discs of 15 pixels across
    static constexpr uint8_t kUpperRgb[3] = {20, 40, 235};
    static constexpr uint8_t kLowerRgb[3] = {30, 200, 40};

    explicit DemoScene(const DemoSettings& settings);

    int FrameCount() const { return m_frameCount; }
    // The cycles within the movie. A cycle takes at least 4 frames; with fewer than 4 frames
    // per cycle the cycles starting past the last frame are left out, and the peak and end
    // of a listed cycle are never past the last frame.
    const std::vector<DemoCycle>& Cycles() const { return m_cycles; }
    DemoPoint Upper(int frame) const;
    DemoPoint Lower(int frame) const;
    // The exact centres: Upper and Lower unless `subpixel` is set.
    DemoPointF UpperExact(int frame) const;
    DemoPointF LowerExact(int frame) const;

    // Draws frame `frame` into a top-down RGB picture of the settings' size.
    void Render(int frame, uint8_t* rgb, int stride) const;

private:
    DemoPoint UpperUnmirrored(int frame) const;
    DemoPoint LowerUnmirrored(int frame) const;
    DemoPointF UpperUnrounded(int frame) const;
    DemoPointF LowerUnrounded(int frame) const;
    DemoPointF Mirrored(DemoPointF p) const;
    void RenderUnmirrored(int frame, uint8_t* rgb, int stride) const;
    // How far the mouth is open at `frame`, 0 closed to 1 widest, and the cycle's phase.
    double Opening(int frame, double* phase = nullptr, int* cycle = nullptr) const;
    void HeadOffset(int frame, double& dx, double& dy) const;

    DemoSettings m_s;
    int m_frameCount = 0;
    int m_cycleFrames = 0;
    std::vector<double> m_amplitude; // per cycle, pixels
    std::vector<double> m_lateral;   // per cycle, pixels
    double m_headPhaseX = 0.0;
    double m_headPhaseY = 0.0;
    std::vector<DemoCycle> m_cycles;
};
