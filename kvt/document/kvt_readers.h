#pragma once
// Small readers of analysis files for the other operations: plane lookup, the movie of an
// analysis as the database records it, and the summary reader of the horizontal and 3-D
// synthesis.

#include "kvt/document/source_analysis.h"
#include "kvt/video/frame_source.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CKvtAppState;

// The plane byte of an analysis file ("KVT 0.0.0.4" … "KVT 0.0.0.8") or horizontal data
// file ("JHD 0.0.0.1"); 255 for any other file or one that cannot be read that far.
uint8_t LookUpPlane(const std::string& path);

// The movie an analysis file of patient `patientKey` was made from: the database of `app`
// (m_strDbDir) names the photo of the analysis record, whose movie lies in m_strPhotoDir.
// "" when a record is missing or the path cannot be formed.
std::string AnalysisMoviePath(const CKvtAppState& app, const std::string& patientKey,
                              const std::string& analysisPath);

// Measures the movie of an analysis file: frame rate and frame size. False when the movie
// cannot be found or opened.
using MovieMeasure = std::function<bool(const std::string& analysisPath, double& frameRate,
                                        int32_t& width, int32_t& height)>;
using FrameSourceFactory = std::function<std::unique_ptr<IFrameSource>()>;

// A MovieMeasure that finds the movie through the database of `app` (the analysis record
// names the photo), opens it with a source from `factory`, measures it and closes it.
// `app` must outlive the result.
MovieMeasure DatabaseMovieMeasure(const CKvtAppState& app, FrameSourceFactory factory);

// Fills `out` from an analysis file. Versions 0.0.0.5 … 0.0.0.8 are read in full (the
// samples are read and dropped); `full` adds the track records and, through `measure`
// when given, the movie's frame rate and size. Versions 0.0.0.2 … 0.0.0.4 give an empty
// summary and true. Any other file, and a file that ends early or cannot be read, gives
// false, an empty `out` and the reason in `error`.
bool ReadSourceAnalysis(const std::string& path, bool full, SourceAnalysis& out,
                        const MovieMeasure& measure = {}, std::string* error = nullptr);
