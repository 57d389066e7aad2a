/*
 * Computes what the horizontal document derives from its cycles: bounds, points resampled at even
 * steps of y, the mean cycle and the deviations from it. In the path, velocity, bounds and level
 * lists, entry cycleCount is the mean and the cycles come before it. Order matters: path levels
 * read the bounds, and deviations read the path levels. The CHorzDoc operations change the data,
 * redo the dependent steps and then announce the change.
 */
#include "horz_doc.h"

#include "common/identifiers.h"
#include "kvt/document/comparison_file.h"
#include "kvt/document/kvt_doc.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

void Widen(HorzBounds& b, const CPointD& p) {
    b.minX = std::min(b.minX, p.x);
    b.minY = std::min(b.minY, p.y);
    b.maxX = std::max(b.maxX, p.x);
    b.maxY = std::max(b.maxY, p.y);
}

// The first point whose y equals `y` (the first point when none does, as with NaN).
CPointD FirstWithY(const std::vector<CPointD>& c, double y) {
    // Exact comparison works because the callers pass a y that was copied from this same list. The
    // list must not be empty, since front() is the fallback.
    auto it = std::find_if(c.begin(), c.end(), [y](const CPointD& p) { return p.y == y; });
    return it == c.end() ? c.front() : *it;
}

void SwapInverted(HorzBounds& b) {
    if (b.minX > b.maxX)
        std::swap(b.minX, b.maxX);
    if (b.minY > b.maxY)
        std::swap(b.minY, b.maxY);
}

} // namespace

HorzBounds PathBounds(const std::vector<CPointD>& opening, const std::vector<CPointD>& closing) {
    HorzBounds b;
    for (std::size_t j = 0; j < opening.size(); ++j) {
        // The first opening point only resets the box to zero and does not widen it, so 0 stays
        // inside on both axes: opening points (9, 9), (2, 3), (4, 5) give x 0 to 4 and y 0 to 5.
        if (j == 0)
            b = HorzBounds{};
        else
            Widen(b, opening[j]);
    }
    for (const CPointD& p : closing)
        Widen(b, p);
    SwapInverted(b);
    return b;
}

HorzBounds ViewBounds(const std::vector<HorzBounds>& entries, int32_t count) {
    HorzBounds v;
    const std::size_t n =
        std::min(entries.size(), static_cast<std::size_t>(std::max<int32_t>(count, 1)));
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0) {
            v = entries[0];
            continue;
        }
        v.minX = std::min(v.minX, entries[i].minX);
        v.minY = std::min(v.minY, entries[i].minY);
        v.maxX = std::max(v.maxX, entries[i].maxX);
        v.maxY = std::max(v.maxY, entries[i].maxY);
    }
    SwapInverted(v);
    // The side with the larger magnitude wins: x from -3 to 5 becomes -5 to 5, and -6 to 2 becomes
    // -6 to 6.
    if (std::abs(v.minX) < std::abs(v.maxX))
        v.minX = -v.maxX;
    else
        v.maxX = -v.minX;
    // Needs the old minY, so it must run before minY is set to 0: y from -2 to 30 becomes 0 to 37.
    v.maxY = v.maxY - v.minY + 5;
    v.minY = 0;
    return v;
}

// Holds a reference to the list, which must outlive this object and stay unchanged while it scans.
// Widening keeps the two ends of the level line apart: a = b = 0 gives 0 to 1.
TenLevelResample::TenLevelResample(const std::vector<CPointD>& points, double a, double b)
    : m_p(points), m_a(a), m_b(a == b ? a + 1 : b) {}

CPointD TenLevelResample::At(double level) {
    const std::size_t n = m_p.size();
    const std::size_t l0 = m_l;
    // The search runs forward only, so levels have to be asked for in the order in which the path
    // reaches them. With y values 0, 1, 2, 3, level 1.5 is found between the second and third
    // points and the next search starts at the third. Testing n > 0 first keeps the unsigned n - 1
    // from wrapping on an empty list.
    for (std::size_t l = m_l; n > 0 && l < n - 1; ++l) {
        const CPointD& p = m_p[l];
        const CPointD& q = m_p[l + 1];
        CPointD cross;
        if (!CCalcTool::Get_Cross_Pointd(p, q, CPointD(m_a, level), CPointD(m_b, level), cross)) {
            // Parallel: only a segment lying on the level answers it.
            if (p.y == level && q.y == level) {
                m_l = l + 1;
                return CPointD((p.x + q.x) / 2, q.y);
            }
            continue;
        }
        const DPOINT c = cross.ToDPOINT();
        // The crossing may lie on the line beyond the segment, so it counts only inside the
        // segment's box, edges included.
        if (c.x >= std::min(p.x, q.x) && c.x <= std::max(p.x, q.x) && c.y >= std::min(p.y, q.y) &&
            c.y <= std::max(p.y, q.y)) {
            m_l = l + 1;
            return CPointD(c.x, c.y);
        }
    }
    m_l = l0;
    // A miss leaves the scan position where it was, so the next level searches the same stretch
    // again. The clamp matters for a single point, where the position 1 would lie past the end.
    return n == 0 ? CPointD() : m_p[std::min(l0, n - 1)];
}

// cycleCount and the validity flags stay as they are, so afterwards a positive count does not
// prove that the arrays exist; HasArrays tells that.
void HorzData::ClearHorizontalData() {
    rawPoints.clear();
    openingPaths.clear();
    closingPaths.clear();
    openingVelocity.clear();
    closingVelocity.clear();
    cycleBounds.clear();
    pathLevels.clear();
    openingVelocityLevels.clear();
    closingVelocityLevels.clear();
    viewBounds = HorzBounds{};
    pathLevelSD.fill(CPointD());
    for (PreparedSource& s : sources)
        s.Clear();
}

void HorzData::CountValidCycles() {
    validCycleCount =
        static_cast<int16_t>(std::count(cycleValid.begin(), cycleValid.end(), uint16_t{1}));
}

void HorzData::ComputePathLevels(std::size_t i) {
    // Joins opening and closing path into one loop and cuts it at its lowest point and at the
    // turn. Half `a` gives its first point, nine levels and its last point; half `bb` gives nine
    // more, 20 in all when both halves have points. cycleBounds[i] must be up to date, because it
    // sets both the cut and the step.
    if (i >= pathLevels.size() || i >= openingPaths.size() || i >= closingPaths.size() ||
        i >= cycleBounds.size())
        return;
    std::vector<CPointD>& out = pathLevels[i];
    out.clear();
    const std::vector<CPointD>& open = openingPaths[i];
    const std::vector<CPointD>& close = closingPaths[i];
    const HorzBounds& b = cycleBounds[i];
    const std::size_t m0 = open.size();
    std::vector<CPointD> all(open);
    all.insert(all.end(), close.begin(), close.end());
    if (all.empty())
        return;
    // The first point on the bounds' smallest y; a loop without one starts at its first point.
    std::size_t s = 0;
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (all[k].y == b.minY) {
            s = k;
            break;
        }
    }
    // Two half-loops between the point with the smallest y and the turn at the end of the
    // opening path.
    std::vector<CPointD> a, bb;
    if (s == 0) {
        a = open;
        bb = close;
    } else if (s <= m0) {
        a.assign(open.begin() + static_cast<std::ptrdiff_t>(s), open.end());
        bb = close;
        // Point s closes the second half as well as opening the first. With 4 opening points and s
        // = 1, `a` takes opening points 1 to 3, and `bb` takes the closing path and then opening
        // points 0 and 1. When s equals m0 it is the first closing point, and the clamp keeps the
        // range inside the opening path. s is at least 1 here, so m0 - 1 cannot wrap.
        const std::size_t last = std::min(s, m0 - 1);
        bb.insert(bb.end(), open.begin(), open.begin() + static_cast<std::ptrdiff_t>(last + 1));
    } else {
        // The lowest point lies in the closing path. With m0 = 4 and s = 6, `a` is the closing
        // path from point 2 followed by the whole opening path, and `bb` is closing points 0 and
        // 1.
        const std::size_t c = s - m0;
        a.assign(close.begin() + static_cast<std::ptrdiff_t>(c), close.end());
        a.insert(a.end(), open.begin(), open.end());
        bb.assign(close.begin(), close.begin() + static_cast<std::ptrdiff_t>(c));
    }
    // A tenth of the height: y from -20 to 0 gives steps of 2, so a half starting at -20 is asked
    // for -18, -16 and on to -2.
    const double d = std::abs(b.maxY - b.minY) / 10;
    if (!a.empty()) {
        TenLevelResample scan(a, b.minX, b.maxX);
        out.push_back(a.front());
        for (int j = 1; j <= 9; ++j)
            out.push_back(scan.At(a.front().y + j * d));
        out.push_back(a.back());
    }
    if (!bb.empty()) {
        TenLevelResample scan(bb, b.minX, b.maxX);
        // Steps down from the start of this half. Its two ends are not written, unlike those of
        // the first half.
        for (int j = 1; j <= 9; ++j)
            out.push_back(scan.At(bb.front().y - j * d));
    }
}

void HorzData::ComputeVelocityLevels(std::size_t i) {
    if (i >= openingVelocity.size() || i >= closingVelocity.size() ||
        i >= openingVelocityLevels.size() || i >= closingVelocityLevels.size())
        return;
    openingVelocityLevels[i].clear();
    closingVelocityLevels[i].clear();
    const std::vector<CPointD>& v = openingVelocity[i];
    if (v.empty())
        return;
    auto yRange = [](const std::vector<CPointD>& c, double& lo, double& hi) {
        lo = hi = c.front().y;
        for (const CPointD& p : c) {
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
        }
    };
    double lo = 0, hi = 0;
    yRange(v, lo, hi);
    {
        // The opening curve is sampled upward from its lowest y: with y from -30 to 0 the step is
        // 3, and the levels are -27, -24 and on to -3. The start and the last point complete the
        // 11.
        const CPointD start = FirstWithY(v, lo);
        const double d = std::abs(hi - lo) / 10;
        TenLevelResample scan(v, -1000, 1000);
        std::vector<CPointD>& out = openingVelocityLevels[i];
        out.push_back(start);
        for (int j = 1; j <= 9; ++j)
            out.push_back(scan.At(start.y + j * d));
        out.push_back(v.back());
    }
    const std::vector<CPointD>& w = closingVelocity[i];
    if (w.empty())
        return;
    yRange(w, lo, hi);
    // The closing curve runs the other way: its first entry is the point with the highest y, and
    // the levels step down.
    const CPointD start = FirstWithY(w, hi);
    const double d = std::abs(hi - lo) / 10;
    TenLevelResample scan(w, -1000, 1000);
    std::vector<CPointD>& out = closingVelocityLevels[i];
    out.push_back(start);
    for (int j = 1; j <= 9; ++j)
        out.push_back(scan.At(w.front().y - j * d));
    out.push_back(w.back());
}

void HorzData::ComputeDerivedData() {
    if (!HasArrays() || cycleCount <= 0)
        return;
    const std::size_t n = static_cast<std::size_t>(cycleCount);
    cycleBounds.assign(n + 1, HorzBounds{});
    // Reads entries 0 to n of both path lists without a size check, so each must hold cycleCount +
    // 1 lists. The bounds come first because the view bounds and the path levels are built from
    // them.
    for (std::size_t i = 0; i <= n; ++i)
        cycleBounds[i] = PathBounds(openingPaths[i], closingPaths[i]);
    viewBounds = ViewBounds(cycleBounds, cycleCount);
    pathLevels.assign(n + 1, {});
    for (std::size_t i = 0; i < n; ++i)
        ComputePathLevels(i);
    // Without a valid cycle the mean's entry stays the empty list assigned above.
    if (validCycleCount > 0)
        ComputePathLevels(n);
    openingVelocityLevels.assign(n + 1, {});
    closingVelocityLevels.assign(n + 1, {});
    for (std::size_t i = 0; i < n; ++i)
        ComputeVelocityLevels(i);
    if (validCycleCount > 0)
        ComputeVelocityLevels(n);
}

void HorzData::RecomputeMeanPath() {
    if (!HasArrays() || cycleCount < 0)
        return;
    const std::size_t n = static_cast<std::size_t>(cycleCount);
    if (openingPaths.size() <= n || closingPaths.size() <= n || cycleBounds.size() <= n)
        return;
    openingPaths[n] = MeanOfCycles(openingPaths, cycleValid, cycleCount);
    closingPaths[n] = MeanOfCycles(closingPaths, cycleValid, cycleCount);
    HorzBounds& b = cycleBounds[n];
    // Here the first opening point widens the box too, unlike in PathBounds. The box must be ready
    // before ComputePathLevels reads it.
    b = HorzBounds{};
    for (const auto* list : {&openingPaths[n], &closingPaths[n]})
        for (const CPointD& p : *list)
            Widen(b, p);
    if (cycleCount > 0 && validCycleCount > 0) {
        // Grows the list when it is too short but does not shrink it, so the cycles' own levels
        // survive.
        pathLevels.resize(std::max(pathLevels.size(), n + 1));
        ComputePathLevels(n);
    }
}

void HorzData::RecomputeMeanVelocity() {
    if (cycleCount <= 0 || !HasArrays())
        return;
    const std::size_t n = static_cast<std::size_t>(cycleCount);
    if (openingVelocity.size() <= n || closingVelocity.size() <= n)
        return;
    // The mean goes into entry n, behind the cycles it is taken from, and its levels below are
    // sampled from this new curve.
    openingVelocity[n] = MeanOfCycles(openingVelocity, cycleValid, cycleCount);
    closingVelocity[n] = MeanOfCycles(closingVelocity, cycleValid, cycleCount);
    if (validCycleCount > 0) {
        openingVelocityLevels.resize(std::max(openingVelocityLevels.size(), n + 1));
        closingVelocityLevels.resize(std::max(closingVelocityLevels.size(), n + 1));
        ComputeVelocityLevels(n);
    }
}

std::optional<CPointD> CycleDeviation(const HorzData& d,
                                      const std::vector<std::vector<CPointD>>& lists, std::size_t i,
                                      const CPointD& mean) {
    double sx = 0, sy = 0;
    int m = 0;
    const std::size_t n = static_cast<std::size_t>(std::max(d.cycleCount, 0));
    for (std::size_t c = 0; c < n && c < lists.size(); ++c) {
        if (c >= d.cycleValid.size() || d.cycleValid[c] == 0 || lists[c].empty())
            continue;
        // A cycle with a shorter list answers with its last point, so it still contributes at the
        // higher indices.
        const CPointD& q = lists[c][std::min(i, lists[c].size() - 1)];
        sx += (q.x - mean.x) * (q.x - mean.x);
        sy += (q.y - mean.y) * (q.y - mean.y);
        ++m;
    }
    if (m == 0)
        return std::nullopt;
    // Divides by the number of contributing cycles, not by one less: x values 1 and 3 around a
    // mean of 2 give sqrt(2 / 2) = 1.
    return CPointD(std::sqrt(sx / m), std::sqrt(sy / m));
}

void HorzData::ComputePathLevelSD() {
    pathLevelSD.fill(CPointD(0, 0));
    const std::size_t n = static_cast<std::size_t>(std::max(cycleCount, 0));
    // The zeros filled in above remain when there is no valid cycle or no entry for the mean.
    if (cycleCount <= 0 || validCycleCount <= 0 || pathLevels.size() <= n)
        return;
    const std::vector<CPointD>& mean = pathLevels[n];
    for (std::size_t i = 0; i < mean.size() && i < pathLevelSD.size(); ++i)
        pathLevelSD[i] = CycleDeviation(*this, pathLevels, i, mean[i]).value_or(CPointD(0, 0));
}

// ---- operations ----

void CHorzDoc::TakeData(HorzData data, bool modified) {
    // Replaces only the HorzData part; the link to the application stays. Bounds and levels are
    // taken as they come, so they must already fit the paths in `data`.
    static_cast<HorzData&>(*this) = std::move(data);
    // Must precede ComputePathLevelSD, which gives zeros while validCycleCount is 0.
    CountValidCycles();
    ComputePathLevelSD();
    Announce(kChangeAll, modified);
}

void CHorzDoc::RecomputeMeans() {
    // The count comes first because the steps below test it to decide whether the mean gets
    // levels.
    CountValidCycles();
    RecomputeMeanPath();
    RecomputeMeanVelocity();
    // Without a valid cycle the mean has no levels.
    if (validCycleCount <= 0 && cycleCount > 0) {
        const std::size_t n = static_cast<std::size_t>(cycleCount);
        // The two recompute steps leave old levels in place when no cycle is valid, so the mean's
        // entries are emptied here, before the deviations are computed.
        for (auto* levels : {&pathLevels, &openingVelocityLevels, &closingVelocityLevels})
            if (levels->size() > n)
                (*levels)[n].clear();
    }
    ComputePathLevelSD();
}

void CHorzDoc::SetCycleValid(int cycle, bool valid) {
    if (cycle < 0 || static_cast<std::size_t>(cycle) >= cycleValid.size() || cycle >= cycleCount)
        return;
    cycleValid[static_cast<std::size_t>(cycle)] = valid ? 1 : 0;
    RecomputeMeans();
    Announce(kChangeCycleFlags);
}

void CHorzDoc::SetAllCyclesValid(bool valid) {
    if (cycleValid.empty())
        return;
    for (uint16_t& flag : cycleValid)
        flag = valid ? 1 : 0;
    RecomputeMeans();
    Announce(kChangeCycleFlags);
}

void CHorzDoc::SetShootingDate(std::string d) {
    if (d == date)
        return;
    date = std::move(d);
    Announce(kChangeIdentity);
}

void CHorzDoc::SetComment(std::string c) {
    if (c == comment)
        return;
    comment = std::move(c);
    Announce(kChangeIdentity);
}

void CHorzDoc::SetNewUnsaved() {
    isNewUnsaved = true;
    Announce(kChangeIdentity, false);
}

void CHorzDoc::SetSaved() {
    isNewUnsaved = false;
    // Cleared before the announcement, so that listeners already find the document unmodified.
    SetModifiedFlag(false);
    Announce(kChangeIdentity, false);
}

void CHorzDoc::PrepareStore() {
    if (date.empty())
        date = TodayDate();
}

std::string CHorzDoc::ComparisonPathFor(const std::string& name) const {
    const std::string folder = m_app.PatientDataFolder();
    if (folder.empty())
        return {};
    // An export path ending in "abc.kvt" gives the title "abc". A title with a slash, or one that
    // is "." or "..", gives an empty result because it would not name a file in this folder.
    const std::string title =
        name.empty() ? std::filesystem::path(m_app.m_strExportPath).stem().string() : name;
    // The title becomes a file name.
    if (title.empty() || title.find('/') != std::string::npos || title == "." || title == "..")
        return {};
    // No separator is added, so the patient folder must end with one.
    return folder + title + ".kvc";
}

bool CHorzDoc::WriteMeanCycleFile(const std::string& path, std::string* error) const {
    if (cycleCount <= 0)
        return false;
    const std::size_t n = static_cast<std::size_t>(cycleCount);
    if (openingPaths.size() <= n || closingPaths.size() <= n) {
        if (error)
            *error = "the horizontal data has no mean cycle";
        return false;
    }
    ComparisonData data;
    data.magic = kKvdcMagic;
    data.date = date;
    data.comment = comment;
    data.plane = planeType;
    // The file gets a single scale, the frontal one, although y comes from the sagittal analysis;
    // the paths themselves are already in millimetres.
    data.scale = frontalScale;
    data.opening = openingPaths[n];
    data.closing = closingPaths[n];
    return WriteComparisonFile(path, data, error);
}

bool CHorzDoc::ExportMeanCycleFile(const std::string& name, std::string* error) const {
    // Tested before the path is built, so a document without cycles returns false and leaves
    // `error` untouched even when there is no folder.
    if (cycleCount <= 0)
        return false;
    const std::string path = ComparisonPathFor(name);
    if (path.empty()) {
        if (error)
            *error = "the patient has no data folder";
        return false;
    }
    return WriteMeanCycleFile(path, error);
}
