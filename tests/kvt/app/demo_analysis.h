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

// Fills the document's track records with the demo scene's true positions and analyses it.
inline void TrackFromTruth(CKVTDoc& doc, const DemoScene& scene) {
    ASSERT_EQ(static_cast<int>(doc.m_arrTrack.size()), scene.FrameCount());
    for (int f = 0; f < scene.FrameCount(); ++f) {
        doc.m_arrTrack[static_cast<size_t>(f)].m_ptUpper =
            PointI(scene.Upper(f).x, scene.Upper(f).y);
        doc.m_arrTrack[static_cast<size_t>(f)].m_ptLower[0] =
            PointI(scene.Lower(f).x, scene.Lower(f).y);
    }
    doc.m_nStartFrame = 0;
    doc.m_nEndFrame = scene.FrameCount() - 1;
    doc.m_nCycleMethod = 1;
    doc.m_bNewAnalysis = 0;
    doc.Analyse();
}

