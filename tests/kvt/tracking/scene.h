#pragma once
// Synthetic movies of coloured disc markers on grey, and an engine set up on them.

#include "fake_movie.h"
#include "frame_helpers.h"

#include "common/track_object.h"
#include "kvt/document/track_point.h"
#include "kvt/tracking/track_point_sample.h"
#include "kvt/tracking/tracking_engine.h"

#include <memory>
#include <vector>

struct Scene {
    int32_t width = 200, height = 120;
    int radius = 5;
    Bgr background{40, 40, 40};
    std::vector<Bgr> colours;                 // per slot
    std::vector<std::vector<PointI>> centres; // per frame, per slot; x = -1 hides a marker
    std::vector<std::vector<Bgr>> recolour;   // optional per frame, per slot

    FrameImage Render(size_t f) const {
        FrameImage img = MakeFrame(width, height, background);
        for (size_t s = 0; s < colours.size(); ++s) {
            const PointI c = centres[f][s];
            if (c.x == -1)
                continue;
            const Bgr col = f < recolour.size() ? recolour[f][s] : colours[s];
            FillDisc(img, c.x, c.y, radius, col);
        }
        return img;
    }
    std::vector<FrameImage> Frames() const {
        std::vector<FrameImage> all;
        for (size_t f = 0; f < centres.size(); ++f)
            all.push_back(Render(f));
        return all;
    }
};

// The screen's data for a scene: samples taken around each marker of frame `sampleFrame`
// with the rectangle centre ± (radius + 1), empty ranges, fresh records.
struct TrackingSetup {
    std::vector<tagTrackPoint> samples;
    std::vector<RectI> ranges;
    std::vector<CTrackObject> records;
    std::unique_ptr<CTrackingEngine> engine;

    TrackingSetup(const Scene& scene, bool chaseHorz = false, size_t sampleFrame = 0) {
        const FrameImage f = scene.Render(sampleFrame);
        const int half = scene.radius + 1;
        samples.resize(scene.colours.size());
        for (size_t s = 0; s < samples.size(); ++s) {
            const PointI c = scene.centres[sampleFrame][s];
            samples[s].rcSample = RectI(c.x - half, c.y - half, c.x + half, c.y + half);
            CaptureSample(f, samples[s]);
        }
        ranges.assign(samples.size(), RectI());
        records.assign(scene.centres.size(), CTrackObject());
        engine = std::make_unique<CTrackingEngine>(samples, ranges, records, chaseHorz);
        engine->m_settings.nColorTolerance = 10;
        engine->m_settings.dJudgeRate = 90;
        engine->m_settings.dFrameRate = 30;
    }
};
