#pragma once
// Per-frame marker data as CSV: one line per exported frame (ExportedFrameRange) with the
// frame number (from 1), the time in seconds, every slot's raw position in pixels, the corrected
// lower-jaw point in millimetres relative to the origin and the number of the cycle the
// frame belongs to. UTF-8 with CR LF line ends, like the other exports. No widgets: the
// analysis window and `kvtbatch export-track` both write through it.

#include "common/cycle_split.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

class CKVTDoc;
struct AnnotatedMovieInput; // kvt/video/movie_export.h

// The frames [begin, end) that the per-frame CSV and the annotated movie cover: every frame
// of the tracked range, from its first frame (number `startFrame`, counted from 1 as the
// tracking screen stores it, so index startFrame - 1) through the frames the analysis
// covers (up to index endFrame, see AnalysedFrameRange), clipped to `recordCount`.
FrameRange ExportedFrameRange(int32_t startFrame, int32_t endFrame, std::size_t recordCount);
FrameRange ExportedFrameRange(const CKVTDoc& doc);
// What the annotated movie draws of the document: its records over ExportedFrameRange,
// drawn as MovieSceneOf draws them with the settings of the document's application. Defined
// beside MovieSceneOf (kvt/document/movie_scene.cpp, library movie_scene).
AnnotatedMovieInput AnnotatedMovieInputOf(const CKVTDoc& doc);

// The time of frame `frame` in seconds: the open movie's timestamp, else frame ÷ frame rate
// when the document has a rate; negative when neither is known.
double TrackFrameTime(const CKVTDoc& doc, int frame);

// The CSV text of the document's track records over ExportedFrameRange. Cycles, reference
// and origin come from a fresh analysis of the records (a frame the analysis does not cover
// has no cycle); the document is not changed.
// Empty cells: an unset slot point; the corrected point without calibration or without both
// jaw markers; the cycle outside every cycle (a frame in two widened cycles takes the first).
std::string FormatTrackDataCsv(const CKVTDoc& doc);

// Writes FormatTrackDataCsv to `path` through a temporary file; false with `error` set when
// it cannot be written (nothing is left behind then).
bool WriteTrackDataCsv(const CKVTDoc& doc, const std::filesystem::path& path,
                       std::string* error = nullptr);

// Rows of the CSV written for `doc` (the frames of ExportedFrameRange).
int TrackDataRowCount(const CKVTDoc& doc);
