/*
 * Merges a frontal and a sagittal analysis into one horizontal data set. Synthesize works on a
 * copy of the document's data: SynthesizeInto reads both files, cuts them into cycles, builds the
 * paths, has CombineSources merge them and then derives levels, means and velocity curves. The
 * order matters, because the merge needs the scales and the sagittal direction, and it sizes the
 * per-cycle lists that the later steps fill by index. Lists with N + 1 entries keep the mean at
 * index N.
 */
#include "synthesis.h"

#include "kvt/appcore/strings.h"
#include "kvt/document/cycle_spline.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

std::string FileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Samples a smoothed curve at 121 levels from `base` by `step`: the first point on the level,
// else the first past it (above when rising, below when falling) unless its speed is 0, then
// the point before it ((0, 0) when none); no point past the level: the last point. Each level
// is searched from the start.
std::vector<CPointD> SampleCurve(const std::vector<CPointD>& poly, double base, double step,
                                 bool rising) {
    // The curve must not be empty, since its last point is read for each level; both callers check
    // this first.
    std::vector<CPointD> out;
    for (int k = 0; k < kCycleLevels; ++k) {
        // Each level is computed from k and not summed up, so rounding errors do not add up. With
        // base 0 and step 0.05, level 20 is 1.0; on a curve with points at 0.9 and 1.1 it takes
        // the one at 1.1, or the one at 0.9 if the speed at 1.1 is 0.
        const double level = rising ? base + k * step : base - k * step;
        CPointD taken = poly.back();
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const CPointD& p = poly[i];
            if (p.y == level) {
                taken = p;
                break;
            }
            if (rising ? p.y > level : p.y < level) {
                taken = p.x != 0 ? p : (i > 0 ? poly[i - 1] : CPointD(0, 0));
                break;
            }
        }
        out.push_back(taken);
    }
    return out;
}

// Needs at least one point. Both raw halves have one, because each contains the turning point e.
double SmallestY(const std::vector<CPointD>& list) {
    double m = list.front().y;
    for (const CPointD& p : list)
        m = std::min(m, p.y);
    return m;
}

} // namespace

void SagittalVelocityCurves(const std::vector<PointI>& points, double scale, double frameRate,
                            int32_t direction, std::vector<CPointD>& opening,
                            std::vector<CPointD>& closing) {
    opening.clear();
    closing.clear();
    if (points.empty() || scale == 0 || !(frameRate > 0))
        return;
    const std::size_t n = points.size();
    // The turning point is the frame with the largest y, the first of them when several are equal:
    // y values 10, 30, 30, 20 give e = 1. It ends the opening and also starts the closing.
    std::size_t e = 0;
    for (std::size_t k = 1; k < n; ++k)
        if (points[k].y > points[e].y)
            e = k;
    const double x0 = points[0].x;
    // The displacement follows the direction, as the paths do, so that it grows while the
    // mouth opens whichever side the movie was filmed from.
    auto sample = [&](std::size_t k, bool firstOfHalf) {
        // The first sample of a half has no predecessor in that half, so its speed is 0; this also
        // keeps k - 1 from being read at k = 0. Elsewhere a move of 2 pixels at scale 10 and 30
        // frames per second gives 2 / 10 * 30 = 6.
        const double speed =
            firstOfHalf ? 0.0 : std::abs(double(points[k].x) - points[k - 1].x) / scale * frameRate;
        return CPointD(speed, direction * (points[k].x - x0) / scale);
    };
    std::vector<CPointD> rawOpen, rawClose;
    for (std::size_t k = 0; k <= e; ++k)
        rawOpen.push_back(sample(k, k == 0));
    for (std::size_t k = e; k < n; ++k)
        rawClose.push_back(sample(k, k == e));

    // The halves are independent: if smoothing returns nothing for one, its output stays cleared
    // and the other is still sampled.
    const std::vector<CPointD> smoothOpen = SmoothSpline(rawOpen);
    if (!smoothOpen.empty()) {
        const double m = SmallestY(rawOpen);
        // The range runs from the smallest raw displacement to the end of the smoothed curve, so 0
        // to 6 gives a step of 0.05.
        const double step = (smoothOpen.back().y - m) / 120;
        opening = SampleCurve(smoothOpen, smoothOpen.front().y, step, true);
    }
    const std::vector<CPointD> smoothClose = SmoothSpline(rawClose);
    if (!smoothClose.empty()) {
        const double m = SmallestY(rawClose);
        // Falling from the smoothed start by this step, level 120 ends at the smallest raw
        // displacement.
        const double step = (smoothClose.front().y - m) / 120;
        closing = SampleCurve(smoothClose, smoothClose.front().y, step, false);
    }
}

void CombineSources(HorzData& doc) {
    const PreparedSource& f = doc.sources[0];
    const PreparedSource& s = doc.sources[1];
    // Surplus cycles of the longer source are dropped: 12 and 10 cycles give 10 pairs.
    const int32_t n = std::max<int32_t>(0, std::min(f.analysis.cycleCount, s.analysis.cycleCount));
    const std::size_t un = static_cast<std::size_t>(n);
    doc.cycleCount = n;
    doc.rawPoints.assign(un, {});
    for (auto* lists :
         {&doc.openingPaths, &doc.closingPaths, &doc.openingVelocity, &doc.closingVelocity,
          &doc.pathLevels, &doc.openingVelocityLevels, &doc.closingVelocityLevels})
        lists->assign(un + 1, {});
    doc.cycleBounds.assign(un + 1, HorzBounds{});
    doc.cycleValid.assign(un, 0);

    const double width = s.analysis.frameWidth;
    // Mirrors x for a movie filmed from the other side, so x = 100 in a 640 pixel frame becomes
    // 540. For the doubled path points the width cancels out when the reference is subtracted.
    auto sx = [&](double x) { return doc.sagittalDirection == 1 ? x : width - x; };
    for (std::size_t i = 0; i < un; ++i) {
        // The conditional yields a temporary copy, which the reference keeps alive for this pass.
        // A source without points for this cycle gives an empty list and so no raw pairs.
        const auto& fp = i < f.cyclePoints.size() ? f.cyclePoints[i] : std::vector<PointI>{};
        const auto& sp = i < s.cyclePoints.size() ? s.cyclePoints[i] : std::vector<PointI>{};
        for (std::size_t j = 0; j < std::min(fp.size(), sp.size()); ++j)
            doc.rawPoints[i].emplace_back(-fp[j].x, static_cast<int32_t>(sx(sp[j].x)));
        // Only the value 1 counts as valid here, and a missing flag counts as invalid. The pair is
        // valid only if both sources are.
        const bool fValid = i < f.analysis.cycleValid.size() && f.analysis.cycleValid[i] == 1;
        const bool sValid = i < s.analysis.cycleValid.size() && s.analysis.cycleValid[i] == 1;
        doc.cycleValid[i] = fValid && sValid ? 1 : 0;
    }
    doc.CountValidCycles();

    // Both scales are divisors below. If either is 0, the raw points and flags are kept but the
    // paths stay empty.
    if (doc.frontalScale != 0 && doc.sagittalScale != 0) {
        for (std::size_t i = 0; i < un; ++i) {
            // Paths that were not built end the loop. The closing lists are read with the same
            // index, so they must be as long as the opening lists.
            if (i >= f.openingPaths.size() || i >= s.openingPaths.size())
                break;
            const auto& fo = f.openingPaths[i];
            const auto& so = s.openingPaths[i];
            const auto& fc = f.closingPaths[i];
            const auto& sc = s.closingPaths[i];
            // The first pair of the opening is the closed position of the cycle.
            CPointD ref;
            if (!fo.empty() && !so.empty())
                ref = CPointD(-fo[0].x, sx(so[0].x));
            // The factor 2 undoes the doubling of the path points. At frontal scale 5, a reference
            // of x = 200 and a point at 180 give (-180 + 200) / 10 = 2 mm.
            auto toMM = [&](const CPointD& fpnt, const CPointD& spnt) {
                return CPointD((-fpnt.x - ref.x) / (2 * doc.frontalScale),
                               (sx(spnt.x) - ref.y) / (2 * doc.sagittalScale));
            };
            HorzBounds& b = doc.cycleBounds[i];
            auto widen = [&b](const CPointD& p) {
                b.minX = std::min(b.minX, p.x);
                b.minY = std::min(b.minY, p.y);
                b.maxX = std::max(b.maxX, p.x);
                b.maxY = std::max(b.maxY, p.y);
            };
            for (std::size_t j = 0; j < std::min(fo.size(), so.size()); ++j) {
                // The reference pair is stored as exactly (0, 0) and is not passed to widen; the
                // bounds start afresh here.
                if (j == 0) {
                    doc.openingPaths[i].emplace_back(0, 0);
                    b = HorzBounds{};
                    continue;
                }
                doc.openingPaths[i].push_back(toMM(fo[j], so[j]));
                widen(doc.openingPaths[i].back());
            }
            // Closing points use the opening's reference, so both halves share one origin.
            for (std::size_t j = 0; j < std::min(fc.size(), sc.size()); ++j) {
                doc.closingPaths[i].push_back(toMM(fc[j], sc[j]));
                widen(doc.closingPaths[i].back());
            }
            if (b.minX > b.maxX)
                std::swap(b.minX, b.maxX);
            if (b.minY > b.maxY)
                std::swap(b.minY, b.maxY);
        }
    }
    doc.viewBounds = ViewBounds(doc.cycleBounds, n);
}

namespace {

// The synthesis on a data set: `doc` keeps what the synthesis does not set (date, comment,
// isNewUnsaved).
SynthesisResult SynthesizeInto(HorzData& doc, const std::string& frontalPath,
                               const std::string& sagittalPath, const MovieMeasure& measure,
                               int cycleType) {
    doc.frontalPath = frontalPath;
    doc.sagittalPath = sagittalPath;
    doc.ClearHorizontalData();
    std::string error;
    // Index 0 is the frontal and 1 the sagittal source, as CombineSources expects. The first
    // failure ends the loop and also discards a source that was already read.
    for (int k = 0; k < 2; ++k) {
        const std::string& path = k == 0 ? frontalPath : sagittalPath;
        if (!ReadSourceAnalysis(path, true, doc.sources[k].analysis, measure, &error)) {
            doc.ClearHorizontalData();
            doc.cycleCount = 0;
            doc.cycleValid.clear();
            doc.validCycleCount = 0;
            return {SynthesisStatus::SourceFailed, LoadResourceString(kStrSynthesisFailed), error};
        }
    }
    PreparedSource& f = doc.sources[0];
    PreparedSource& s = doc.sources[1];
    doc.frontalFileName = FileNameOf(frontalPath);
    doc.sagittalFileName = FileNameOf(sagittalPath);
    doc.sagittalFrameRate = s.analysis.frameRate;
    doc.frontalScale = f.analysis.scale;
    doc.sagittalScale = s.analysis.scale;

    // A source without cycles ends the preparation; the other is left as read.
    bool bothHaveCycles = SplitSourceCycles(f, cycleType) > 0;
    if (bothHaveCycles)
        bothHaveCycles = SplitSourceCycles(s, cycleType) > 0;
    if (!bothHaveCycles && s.cyclePoints.empty())
        s.analysis.cycleCount = 0; // unprepared: N becomes 0
    // The first cycle decides the direction for the whole movie, and it must be known before the
    // merge and the velocity curves use it.
    doc.sagittalDirection = s.analysis.cycleCount > 0 && !s.cyclePoints.empty()
                                ? SagittalDirection(s.cyclePoints[0])
                                : 1;
    if (bothHaveCycles) {
        BuildSourcePaths(f);
        BuildSourcePaths(s);
    }

    CombineSources(doc);
    const std::size_t n = static_cast<std::size_t>(doc.cycleCount);
    for (std::size_t i = 0; i < n; ++i)
        doc.ComputePathLevels(i);
    doc.RecomputeMeanPath();
    for (std::size_t i = 0; i < n && i < s.cyclePoints.size(); ++i)
        SagittalVelocityCurves(s.cyclePoints[i], doc.sagittalScale, doc.sagittalFrameRate,
                               doc.sagittalDirection, doc.openingVelocity[i],
                               doc.closingVelocity[i]);
    // Runs up to and including n, so the mean's entry is covered too, unlike the path loop above.
    for (std::size_t i = 0; i <= n; ++i)
        doc.ComputeVelocityLevels(i);
    doc.RecomputeMeanVelocity();
    return {};
}

} // namespace

SynthesisResult Synthesize(CHorzDoc& doc, const std::string& frontalPath,
                           const std::string& sagittalPath, const MovieMeasure& measure,
                           int cycleType) {
    if (frontalPath.empty() || sagittalPath.empty())
        return {SynthesisStatus::NotChosen, LoadResourceString(kStrNoSynthesisFiles), {}};
    // Starting from a copy keeps the fields that the synthesis does not set, and the document
    // stays unchanged until TakeData.
    HorzData work = doc.Data();
    SynthesisResult result = SynthesizeInto(work, frontalPath, sagittalPath, measure, cycleType);
    // A failed synthesis leaves the document empty without marking it.
    doc.TakeData(std::move(work), result.ok());
    return result;
}
