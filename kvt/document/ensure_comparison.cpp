/*
 * Works out whether the comparison data beside an analysis can be used as it stands and, if not,
 * has it written by the producer that fits the plane. Planning only reads the disk; acting on the
 * plan also sets fields of the shared CKvtAppState around the producer call. The routes without
 * windows load a temporary CKVTDoc and must analyse it before they take the mean cycle, because
 * the mean exists only in the results of an analysis.
 */
#include "ensure_comparison.h"

#include "kvt/appcore/analysis_lookup.h"
#include "kvt/appcore/app_state.h"
#include "kvt/document/comparison_file.h"
#include "kvt/document/kvt_doc.h"
#include "kvt/document/kvt_readers.h"

#include <filesystem>

namespace {

// Swaps the final character only, so "a.kvt" with 'c' gives "a.kvc". An empty path stays empty,
// since back() needs at least one character.
std::string withLastChar(std::string path, char c) {
    if (!path.empty())
        path.back() = c;
    return path;
}

} // namespace

ComparisonPlan PlanComparisonFile(std::string analysisPath, std::string comparisonPath) {
    ComparisonPlan plan;
    if (comparisonPath.empty())
        comparisonPath = withLastChar(analysisPath, 'c');
    if (analysisPath.empty())
        analysisPath = withLastChar(comparisonPath, 't');
    plan.analysisPath = analysisPath;
    plan.comparisonPath = comparisonPath;
    if (IsComparisonMagic(ReadLeadingString(comparisonPath).value_or(""))) {
        // Saves write the analysis first and its comparison data after it.
        std::error_code ec, ec2;
        const auto kvcTime = std::filesystem::last_write_time(comparisonPath, ec);
        const auto kvtTime = std::filesystem::last_write_time(analysisPath, ec2);
        // Equal times count as fresh, because the test is strict. If either time cannot be read,
        // the file is not called stale: comparison data whose analysis file is gone is still used.
        plan.stale = !ec && !ec2 && kvcTime < kvtTime;
        if (!plan.stale) {
            plan.source = ComparisonSource::AlreadyPresent;
            return plan;
        }
    }
    // Reached for a missing and for a stale companion alike. A plane outside 0 to 2 leaves the
    // source at None.
    plan.plane = LookUpPlane(analysisPath);
    if (plan.plane == 0 || plan.plane == 1)
        plan.source = ComparisonSource::Analysis;
    else if (plan.plane == 2)
        plan.source = ComparisonSource::Horizontal;
    return plan;
}

EnsureComparisonResult EnsureComparisonFile(CKvtAppState& app, const std::string& analysisPath,
                                            const std::string& comparisonPath,
                                            const ComparisonProducers& producers) {
    EnsureComparisonResult result;
    result.plan = PlanComparisonFile(analysisPath, comparisonPath);
    const ComparisonPlan& plan = result.plan;
    // Returns before the application state is touched.
    if (plan.source == ComparisonSource::AlreadyPresent)
        return result;
    app.exportMode = true;
    if (plan.source == ComparisonSource::Analysis) {
        if (producers.fromAnalysis) {
            // The producer opens the analysis with its movie; the default one needs none.
            app.m_strMoviePath = AnalysisMoviePath(app, app.m_strPatientKey, plan.analysisPath);
            result.produced = producers.fromAnalysis(plan.analysisPath, plan.comparisonPath);
        } else {
            result.produced =
                ProduceComparisonFromAnalysis(app, plan.analysisPath, plan.comparisonPath);
        }
    } else if (plan.source == ComparisonSource::Horizontal) {
        app.m_strExportPath = plan.comparisonPath;
        // Without a horizontal producer nothing is written and `produced` stays false.
        if (producers.fromHorizontal)
            result.produced = producers.fromHorizontal(plan.analysisPath, plan.comparisonPath);
        app.m_strExportPath.clear();
    }
    app.exportMode = false;
    return result;
}

bool ProduceComparisonFromAnalysis(CKvtAppState& app, const std::string& analysisPath,
                                   const std::string& comparisonPath) {
    // The document gets no movie source, so loading and analysing work from the stored records
    // alone.
    CKVTDoc doc(app, nullptr);
    if (!doc.OnOpenDocument(analysisPath).ok())
        return false;
    // The mean paths need no movie; the analysis runs on the stored track records.
    if (doc.Analyse() <= 0)
        return false;
    return doc.ExportComparisonFile(comparisonPath);
}

std::optional<ComparisonData> MeanComparisonData(const CKVTDoc& doc) {
    if (doc.CycleCount() <= 0)
        return std::nullopt;
    // The mean path stands behind the single cycles: with 5 cycles, entries 0 to 4 are the cycles
    // and entry 5 is the mean, so both arrays need at least 6 entries.
    const size_t mean = static_cast<size_t>(doc.CycleCount());
    if (doc.Results().m_pPathOpen.size() <= mean || doc.Results().m_pPathClose.size() <= mean)
        return std::nullopt;
    ComparisonData data;
    data.magic = kKvcMagic;
    data.date = doc.Date();
    data.comment = doc.Comment();
    data.plane = doc.Direction();
    data.scale = doc.PixelsPerMM();
    // The paths are kept in doubled pixel units; the file holds image pixels.
    for (const CPointD& p : doc.Results().m_pPathOpen[mean])
        data.opening.emplace_back(p.x * 0.5, p.y * 0.5);
    // A stored point (640, 480) goes out as (320, 240), matching the opening path.
    for (const CPointD& p : doc.Results().m_pPathClose[mean])
        data.closing.emplace_back(p.x * 0.5, p.y * 0.5);
    return data;
}

std::optional<ComparisonData> ComparisonDataFromAnalysis(CKvtAppState& app,
                                                         const std::string& analysisPath) {
    CKVTDoc doc(app, nullptr);
    if (!doc.OnOpenDocument(analysisPath).ok() || doc.Analyse() <= 0)
        return std::nullopt;
    return MeanComparisonData(doc);
}
