#pragma once
// A small demo movie with its true marker positions, and an analysis tracked from them.

#include "kvt/document/kvt_doc.h"
#include "kvt/video/movie_writer.h"
#include "tools/demomovie/demo_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A 160 × 120 demo movie at 30 frames per second with its true marker positions.
struct DemoMovie {
    std::string path;
    DemoScene scene{DemoSettings{
        .width = 160, .height = 120, .fps = 30, .cycles = 3, .seconds = 3.0, .seed = 5}};
};

inline void WriteDemoMovie(const std::string& path, const DemoScene& scene, int width, int height) {
    MovieWriterOptions options;
    options.format = "avi";
    options.codec = "mpeg4";
    options.width = width;
    options.height = height;
    options.fpsNum = 30;
    options.qscale = 2;
    CMovieWriter writer;
    ASSERT_TRUE(writer.Open(path, options)) << writer.Error();
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int f = 0; f < scene.FrameCount(); ++f) {
        scene.Render(f, rgb.data(), width * 3);
        ASSERT_TRUE(writer.WriteFrame(rgb.data(), width * 3));
    }
    ASSERT_TRUE(writer.Finish()) << writer.Error();
}

// The tracking result of the demo scene's true positions over all its frames (every other
// record of the document's kept), as the tracking screen's OK hands it to the document.
inline TrackingResult TruthTracking(const CKVTDoc& doc, const DemoScene& scene) {
    TrackingResult result;
    result.track = doc.Track();
    result.track.resize(static_cast<size_t>(scene.FrameCount()));
    for (int f = 0; f < scene.FrameCount(); ++f) {
        CTrackObject& record = result.track[static_cast<size_t>(f)];
        record.m_ptUpper = PointI(scene.Upper(f).x, scene.Upper(f).y);
        record.m_ptLower[0] = PointI(scene.Lower(f).x, scene.Lower(f).y);
    }
    result.startFrame = 0;
    result.endFrame = scene.FrameCount() - 1;
    result.settings = DetectionSettings{doc.SearchRects(), doc.DetectMode(), doc.ColorTolerance(),
                                        doc.JudgeRate()};
    return result;
}

// Fills the document's track records with the demo scene's true positions and analyses it.
inline void TrackFromTruth(CKVTDoc& doc, const DemoScene& scene) {
    ASSERT_EQ(static_cast<int>(doc.Track().size()), scene.FrameCount());
    doc.TakeTrackingResult(TruthTracking(doc, scene));
    doc.SetAnalysed();
}
