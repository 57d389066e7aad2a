#pragma once
// Making sure an analysis (or horizontal data file) has its comparison data file, before
// the comparison window or the 3-D export reads it.

#include "kvt/document/comparison_file.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CKVTDoc;
class CKvtAppState;

enum class ComparisonSource {
    AlreadyPresent, // the companion already is a comparison data file
    Analysis,       // produce it from the frontal or sagittal analysis file
    Horizontal,     // produce it from the horizontal data file
    None,           // the plane could not be read: nothing can produce it
};

struct ComparisonPlan {
    std::string analysisPath;
    std::string comparisonPath;
    ComparisonSource source = ComparisonSource::None;
    uint8_t plane = 255; // looked up only when the file has to be produced
    // The companion was older than its analysis file: written for an analysis that has
    // since been replaced (a save killed between the two files). It is produced again.
    bool stale = false;
};

// Decides what EnsureComparisonFile does. An empty path is derived from the other one by
// replacing its last character with "c" (comparison path) or "t" (analysis path). When
// the companion's first string is "KVC 0.0.0.1" or "KVDC 0.0.0.1" and it is not older
// than the analysis file it is present; otherwise the analysis file's plane decides: 0 or 1
// analysis, 2 horizontal, else none.
ComparisonPlan PlanComparisonFile(std::string analysisPath, std::string comparisonPath);

// Writers of a missing comparison file; each returns whether it wrote the file.
struct ComparisonProducers {
    // Default: ProduceComparisonFromAnalysis.
    std::function<bool(const std::string& analysisPath, const std::string& comparisonPath)>
        fromAnalysis;
    // Default: none (the horizontal document supplies it).
    std::function<bool(const std::string& horizontalPath, const std::string& comparisonPath)>
        fromHorizontal;
};

struct EnsureComparisonResult {
    ComparisonPlan plan;
    bool produced = false;
};

// Produces the comparison file when it is missing. While a producer runs, the
// application's `exportMode` is set; before a `fromAnalysis` producer its movie path is set
// to the movie of that analysis (AnalysisMoviePath; "" when it cannot be found), while the
// default producer, which needs no movie, leaves it alone; for horizontal data
// m_strExportPath is the comparison path. The flag and the export path are cleared
// afterwards.
EnsureComparisonResult EnsureComparisonFile(CKvtAppState& app, const std::string& analysisPath,
                                            const std::string& comparisonPath,
                                            const ComparisonProducers& producers = {});

// Without windows: loads the analysis file, analyses it and writes its comparison file to
// `comparisonPath`. False when it does not load or has no cycle.
bool ProduceComparisonFromAnalysis(CKvtAppState& app, const std::string& analysisPath,
                                   const std::string& comparisonPath);

// The comparison data of an analysed document: its mean cycle in image pixels with its date,
// comment, plane and scale. Nothing when it has no cycle.
std::optional<ComparisonData> MeanComparisonData(const CKVTDoc& doc);

// As ProduceComparisonFromAnalysis, but the data is returned and nothing is written.
std::optional<ComparisonData> ComparisonDataFromAnalysis(CKvtAppState& app,
                                                         const std::string& analysisPath);
