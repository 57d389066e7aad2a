#include "kvt/tracking/marker_search.h"

#include "kvt/tracking/colour_model.h"
#include "kvt/tracking/scan_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Window arithmetic is done in 64 bits so that points read from files cannot overflow.
struct Window64 {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
};

int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

RectI ToRect(const Window64& w) {
    return RectI(Clamp32(w.left), Clamp32(w.top), Clamp32(w.right), Clamp32(w.bottom));
}

// The window before any widening: the default, the detection range or the window around
// the previous point; in mode B of the colour search, the detection range only.
Window64 Initial(int32_t W, int32_t H, const SearchSettings& settings, const SlotSearch& slot,
                 bool hueSearch) {
    const int64_t tw = slot.sample.nWidth;
    const int64_t th = slot.sample.nHeight;
    const RectI& rg = slot.range;
    const Window64 fromRange{rg.left < 1 ? 0 : rg.left, rg.top < 1 ? 0 : rg.top,
                             std::min<int64_t>(rg.right, W), std::min<int64_t>(rg.bottom, H)};
    if (!hueSearch && settings.nDetectMode == kDetectModeB)
        return fromRange;
    Window64 w;
    w.left = static_cast<int64_t>(std::floor(W * 0.25));
    w.right = static_cast<int64_t>(std::floor(W * 0.75));
    w.top = 0;
    w.bottom = slot.slot == 0 ? static_cast<int64_t>(std::floor(H * 0.75 - th)) : H - th;
    if (!rg.isEmpty())
        w = fromRange;
    if (slot.previous.x != -1) {
        const int64_t F = static_cast<int64_t>(std::floor(1.5 * tw));
        const int64_t G = static_cast<int64_t>(std::floor(1.5 * th));
        const RectI sq = SampleCircleSquare(slot.sample.rcSample);
        const int64_t x = slot.previous.x, y = slot.previous.y;
        w.left = std::max<int64_t>(0, x - F);
        w.right = std::min<int64_t>(x + F, int64_t{W} - sq.width());
        w.top = std::max<int64_t>(0, y - G);
        w.bottom = std::min<int64_t>(y + G, int64_t{H} - sq.height());
    }
    return w;
}

// Outcome of judging one candidate under a fixed budget and a fixed least match count.
enum class Verdict : uint8_t {
    Open,      // still being judged
    Complete,  // every sample pixel compared
    Abandoned, // the mismatch budget was exceeded: the matches up to there count
    Rejected,  // cannot reach the least match count any more: not accepted, no effect
};

} // namespace

struct CMarkerSearch::Work {
    // Builds everything below from the sample, unless it is the sample of the last call.
    void Prepare(const SampleView& s);

    // The sample last prepared.
    int32_t width = 0, height = 0, stride = 0;
    std::vector<uint8_t> image;
    // A sample row holding non-white pixels: columns [first, last) hold them all; the
    // row's pixels are entries [pixBegin, pixEnd) of the pixel lists.
    struct Row {
        int32_t row, first, last, count;
        size_t sampleOffset; // row * samplePitch + first
        size_t blocks;       // blocks of 16 columns from `first`
        size_t pixBegin, pixEnd;
    };
    // Sample planes (top row first, each row padded by a block) and non-white flags (0, 1).
    std::vector<uint8_t> sampleR, sampleG, sampleB, valid;
    std::vector<Row> rows;
    // Non-white sample pixels in scan order: position and the colour repeated 16 times.
    std::vector<int32_t> pixRow, pixCol;
    std::vector<uint8_t> splatR, splatG, splatB;
    std::vector<size_t> pixOffset; // row * region pitch + column, per window
    // The same pixels from the circle's centre outwards: the marker itself comes first, so
    // a wrong position shows its mismatches early in this order.
    std::vector<size_t> centreOrder; // indices into the lists above
    std::vector<uint8_t> centreR, centreG, centreB;
    std::vector<size_t> centreOffset;
    // Window region (rows padded by a block): planar colours, or the hue-rule match mask.
    std::vector<uint8_t> regionR, regionG, regionB, mask;
};

void CMarkerSearch::Work::Prepare(const SampleView& s) {
    const size_t bytes = static_cast<size_t>(s.nStride) * static_cast<size_t>(s.nHeight);
    if (s.nWidth == width && s.nHeight == height && s.nStride == stride &&
        std::equal(s.bits, s.bits + bytes, image.begin(), image.end()))
        return; // the same sample as last time
    width = s.nWidth;
    height = s.nHeight;
    stride = s.nStride;
    image.assign(s.bits, s.bits + bytes);
    const int32_t tw = s.nWidth, th = s.nHeight;
    const size_t samplePitch = static_cast<size_t>(tw) + kBlock;
    const size_t sampleSize = samplePitch * static_cast<size_t>(th);
    sampleR.assign(sampleSize, 0);
    sampleG.assign(sampleSize, 0);
    sampleB.assign(sampleSize, 0);
    valid.assign(sampleSize, 0);
    rows.clear();
    pixRow.clear();
    pixCol.clear();
    splatR.clear();
    splatG.clear();
    splatB.clear();
    for (int32_t l = 0; l < th; ++l) {
        Work::Row row{l, tw, 0, 0, 0, 0, pixRow.size(), 0};
        for (int32_t k = 0; k < tw; ++k) {
            const uint8_t* p = s.pixel(k, l);
            const size_t i = static_cast<size_t>(l) * samplePitch + static_cast<size_t>(k);
            sampleB[i] = p[0];
            sampleG[i] = p[1];
            sampleR[i] = p[2];
            if (p[0] == 255 && p[1] == 255 && p[2] == 255)
                continue;
            valid[i] = 1;
            row.first = std::min(row.first, k);
            row.last = k + 1;
            ++row.count;
            pixRow.push_back(l);
            pixCol.push_back(k);
            splatR.insert(splatR.end(), kBlock, p[2]);
            splatG.insert(splatG.end(), kBlock, p[1]);
            splatB.insert(splatB.end(), kBlock, p[0]);
        }
        if (row.count == 0)
            continue;
        row.sampleOffset = static_cast<size_t>(l) * samplePitch + static_cast<size_t>(row.first);
        row.blocks = (static_cast<size_t>(row.last - row.first) + kBlock - 1) / kBlock;
        row.pixEnd = pixRow.size();
        rows.push_back(row);
    }
    centreOrder.resize(pixRow.size());
    for (size_t p = 0; p < centreOrder.size(); ++p)
        centreOrder[p] = p;
    auto centreDistance = [&](size_t p) {
        const int64_t dx = 2 * int64_t{pixCol[p]} + 1 - tw;
        const int64_t dy = 2 * int64_t{pixRow[p]} + 1 - th;
        return dx * dx + dy * dy;
    };
    std::stable_sort(centreOrder.begin(), centreOrder.end(),
                     [&](size_t a, size_t b) { return centreDistance(a) < centreDistance(b); });
    centreR.resize(splatR.size());
    centreG.resize(splatG.size());
    centreB.resize(splatB.size());
    for (size_t q = 0; q < centreOrder.size(); ++q) {
        const size_t from = centreOrder[q] * kBlock, to = q * kBlock;
        std::copy_n(splatR.data() + from, kBlock, centreR.data() + to);
        std::copy_n(splatG.data() + from, kBlock, centreG.data() + to);
        std::copy_n(splatB.data() + from, kBlock, centreB.data() + to);
    }
}

CMarkerSearch::CMarkerSearch() : m_work(std::make_unique<Work>()) {}
CMarkerSearch::~CMarkerSearch() = default;

bool IsUsableSample(const SampleView& sample) {
    return sample.hasImage() && !sample.rcSample.isEmpty() && sample.nLimit > 0;
}

SearchOutcome CMarkerSearch::FindRGB(const FrameImage& frame, const SearchSettings& settings,
                                     const SlotSearch& slot) {
    return Find(frame, settings, slot, false);
}

SearchOutcome CMarkerSearch::FindHLS(const FrameImage& frame, const SearchSettings& settings,
                                     const SlotSearch& slot) {
    return Find(frame, settings, slot, true);
}

SearchOutcome CMarkerSearch::Find(const FrameImage& frame, const SearchSettings& settings,
                                  const SlotSearch& slot, bool hueSearch) {
    SearchOutcome out;
    const SampleView& s = slot.sample;
    if (!IsUsableSample(s))
        return out;
    const int32_t W = frame.width, H = frame.height;
    Window64 win = Initial(W, H, settings, slot, hueSearch);
    out.window = ToRect(win);
    if (!frame.IsValid())
        return out;
    Work& wk = *m_work;

    // The sample: planar, top row first; white pixels are never compared.
    const int32_t tw = s.nWidth, th = s.nHeight;
    wk.Prepare(s);
    const int64_t nonWhite = static_cast<int64_t>(wk.pixRow.size());

    // Pixel rules. Integer differences compare with a real limit as with its floor.
    const int32_t t = settings.nColorTolerance;
    const bool modeB = !hueSearch && settings.nDetectMode == kDetectModeB;
    bool neverMatch = false;
    uint8_t limits[3] = {0, 0, 0}; // red, green, blue
    const double factors[3] = {slot.factorR, slot.factorG, slot.factorB};
    for (int c = 0; c < 3; ++c) {
        const double lim = modeB ? t * factors[c] : static_cast<double>(t);
        if (!(lim >= 0))
            neverMatch = true;
        else
            limits[c] = lim >= 255 ? 255 : static_cast<uint8_t>(std::floor(lim));
    }
    double limH = 25, limL = 75, limS = 75;
    if (settings.bModeCSetting) {
        limH = t / 100.0 * settings.dHuePercent;
        limL = t / 100.0 * settings.dLightnessPercent;
        limS = t / 100.0 * settings.dSaturationPercent;
    }
    const double mH = slot.meanHue, mL = slot.meanLightness, mS = slot.meanSaturation;

    const double r = settings.dJudgeRate;
    const double acceptRate = settings.nDetectMode == kDetectModeC ? r * 0.25 : r;
    const int64_t N = s.nLimit;
    const bool budgeted = settings.nDetectMode != kDetectModeB; // mode B examines every pixel

    // Candidate list, kept as its length and the centres of the candidates with the best
    // score (scores only grow along the list).
    double best = 0;
    int64_t listed = 0, sumX = 0, sumY = 0, bestCount = 0;
    bool overflow = false;

    auto accepts = [&](int64_t m) {
        const double score = static_cast<double>(m) * 100.0 / static_cast<double>(N);
        return score >= acceptRate && score >= best;
    };
    // The fewest matches a candidate needs to be accepted; nonWhite + 1 when none suffice.
    // The score only grows with the matches, so a binary search finds it.
    auto needed = [&]() {
        int64_t lo = 0, hi = nonWhite + 1;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            if (accepts(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };

    auto scan = [&](const Window64& w) {
        // A budget outside [-1, N + nonWhite + 1] acts like its nearest end.
        const double rawBudget = std::floor((100 - r) * static_cast<double>(N) / 100);
        int64_t budget = static_cast<int64_t>(
            std::clamp(rawBudget, -1.0, static_cast<double>(N + nonWhite + 1)));
        const int64_t ys = w.top, ye = w.bottom - th, xs = w.left, xe = w.right - tw;
        if (xs >= xe || ys >= ye)
            return;
        const int64_t RW = xe - xs + tw - 1, RH = ye - ys + th - 1;
        if (xs < 0 || ys < 0 || xs + RW > W || ys + RH > H)
            return; // cannot happen: every window rule keeps inside the frame
        const size_t pitch = static_cast<size_t>(RW) + kBlock;
        const size_t regionSize = pitch * static_cast<size_t>(RH);
        if (hueSearch) {
            wk.mask.assign(regionSize, 0);
        } else {
            wk.regionR.assign(regionSize, 0);
            wk.regionG.assign(regionSize, 0);
            wk.regionB.assign(regionSize, 0);
        }
        for (int64_t ry = 0; ry < RH; ++ry) {
            const uint8_t* src = frame.bits.data() +
                                 static_cast<size_t>(H - 1 - (ys + ry)) * frame.stride +
                                 static_cast<size_t>(xs) * 3;
            const size_t row = static_cast<size_t>(ry) * pitch;
            if (hueSearch) {
                // Each frame pixel is converted once per window, not once per candidate.
                for (int64_t rx = 0; rx < RW; ++rx, src += 3) {
                    const HlsReal q = RGBtoHLSReal(src[2], src[1], src[0]);
                    const double hd =
                        std::min({std::fabs(mH - (q.hue + 240)), std::fabs(mH + 240 - q.hue),
                                  std::fabs(mH - q.hue)});
                    wk.mask[row + static_cast<size_t>(rx)] = hd <= limH &&
                                                             std::fabs(mL - q.lightness) <= limL &&
                                                             std::fabs(mS - q.saturation) <= limS;
                }
            } else {
                SplitBgrRow(src, wk.regionR.data() + row, wk.regionG.data() + row,
                            wk.regionB.data() + row, static_cast<size_t>(RW));
            }
        }
        wk.pixOffset.resize(wk.pixRow.size());
        for (size_t p = 0; p < wk.pixRow.size(); ++p)
            wk.pixOffset[p] =
                static_cast<size_t>(wk.pixRow[p]) * pitch + static_cast<size_t>(wk.pixCol[p]);
        wk.centreOffset.resize(wk.centreOrder.size());
        for (size_t q = 0; q < wk.centreOrder.size(); ++q)
            wk.centreOffset[q] = wk.pixOffset[wk.centreOrder[q]];

        // Matches of sample row `row` at region offset `off` (the row's first column).
        auto rowMatches = [&](const Work::Row& row, size_t off) -> int64_t {
            const size_t si = row.sampleOffset;
            if (hueSearch)
                return CountMaskMatches(wk.mask.data() + off, wk.valid.data() + si, row.blocks);
            if (neverMatch)
                return 0;
            return CountColourMatches(
                wk.regionR.data() + off, wk.regionG.data() + off, wk.regionB.data() + off,
                wk.sampleR.data() + si, wk.sampleG.data() + si, wk.sampleB.data() + si,
                wk.valid.data() + si, row.blocks, limits[0], limits[1], limits[2]);
        };
        // Matches of sample row `row` at `off` before the mismatch that exceeds `allowed`.
        auto matchesBeforeAbandon = [&](const Work::Row& row, size_t off, int64_t allowed) {
            int64_t m = 0, mism = 0;
            for (int32_t k = 0; k < row.last - row.first; ++k) {
                const size_t si = row.sampleOffset + static_cast<size_t>(k);
                if (!wk.valid[si])
                    continue;
                const size_t fi = off + static_cast<size_t>(k);
                bool ok;
                if (hueSearch)
                    ok = wk.mask[fi] != 0;
                else
                    ok = !neverMatch && AbsDiff(wk.regionR[fi], wk.sampleR[si]) <= limits[0] &&
                         AbsDiff(wk.regionG[fi], wk.sampleG[si]) <= limits[1] &&
                         AbsDiff(wk.regionB[fi], wk.sampleB[si]) <= limits[2];
                if (ok)
                    ++m;
                else if (++mism > allowed)
                    break;
            }
            return m;
        };

        int64_t need = needed();

        // One candidate at region offset `base`; nothing when it is rejected.
        auto judgeOne = [&](size_t base) -> std::optional<int64_t> {
            int64_t matches = 0, mism = 0, remaining = nonWhite;
            for (const Work::Row& row : wk.rows) {
                const size_t off =
                    base + static_cast<size_t>(row.row) * pitch + static_cast<size_t>(row.first);
                const int64_t m = rowMatches(row, off);
                const int64_t miss = row.count - m;
                if (budgeted && miss > 0 && mism + miss > budget) {
                    // Abandoned in this row, with at most m more matches.
                    if (matches + m < need)
                        return std::nullopt;
                    return matches + matchesBeforeAbandon(row, off, budget - mism);
                }
                matches += m;
                mism += miss;
                remaining -= row.count;
                if (matches + remaining < need)
                    return std::nullopt;
            }
            return matches;
        };

        // The 16 candidates at region offsets base ... base + 15 (only the first `lanes`
        // exist), a sample row at a time, under the current budget and least match count.
        std::array<Verdict, kBlock> verdict{};
        std::array<int64_t, kBlock> laneMatches{};
        auto judgeGroup = [&](size_t base, size_t lanes) {
            std::array<int64_t, kBlock> mism{};
            laneMatches.fill(0);
            size_t open = 0;
            for (size_t i = 0; i < kBlock; ++i) {
                verdict[i] = i < lanes ? Verdict::Open : Verdict::Rejected;
                open += i < lanes ? 1 : 0;
            }
            // Pre-screen, in any order: a candidate with more mismatches than nonWhite - need
            // has fewer matches than need whatever the scan order, so it is not accepted.
            // Worth it only when need is high; a position near the marker passes and is then
            // judged in scan order below.
            if (2 * need > nonWhite && (hueSearch || !neverMatch)) {
                const int64_t allowed = nonWhite - need;
                const size_t cap = static_cast<size_t>(std::min(nonWhite, 2 * allowed + 64));
                std::array<int64_t, kBlock> missed{};
                // The first chunk is as long as a rejection needs (allowed + 1 mismatches),
                // so that a position off the marker is dropped at its first check.
                const size_t first = static_cast<size_t>(std::min<int64_t>(allowed + 1, 255));
                for (size_t q0 = 0, n = 0; q0 < cap && open > 0; q0 += n) {
                    alignas(16) uint8_t acc[kBlock] = {};
                    n = std::min(cap - q0, q0 == 0 ? first : size_t{32});
                    if (hueSearch)
                        LaneMaskMatches(wk.mask.data() + base, wk.centreOffset.data() + q0, n, acc);
                    else
                        LaneColourMatches(wk.regionR.data() + base, wk.regionG.data() + base,
                                          wk.regionB.data() + base, wk.centreOffset.data() + q0,
                                          wk.centreR.data() + q0 * kBlock,
                                          wk.centreG.data() + q0 * kBlock,
                                          wk.centreB.data() + q0 * kBlock, n, limits[0], limits[1],
                                          limits[2], acc);
                    for (size_t i = 0; i < kBlock; ++i) {
                        if (verdict[i] != Verdict::Open)
                            continue;
                        missed[i] += static_cast<int64_t>(n) - acc[i];
                        if (missed[i] > allowed) {
                            verdict[i] = Verdict::Rejected;
                            --open;
                        }
                    }
                }
                if (open == 0)
                    return;
            }
            int64_t remaining = nonWhite;
            for (const Work::Row& row : wk.rows) {
                std::array<unsigned, kBlock> rowM{};
                if (hueSearch || !neverMatch) {
                    // Byte counters per lane, flushed before they can overflow.
                    for (size_t p0 = row.pixBegin; p0 < row.pixEnd; p0 += 255) {
                        alignas(16) uint8_t acc[kBlock] = {};
                        const size_t n = std::min(row.pixEnd, p0 + 255) - p0;
                        if (hueSearch)
                            LaneMaskMatches(wk.mask.data() + base, wk.pixOffset.data() + p0, n,
                                            acc);
                        else
                            LaneColourMatches(wk.regionR.data() + base, wk.regionG.data() + base,
                                              wk.regionB.data() + base, wk.pixOffset.data() + p0,
                                              wk.splatR.data() + p0 * kBlock,
                                              wk.splatG.data() + p0 * kBlock,
                                              wk.splatB.data() + p0 * kBlock, n, limits[0],
                                              limits[1], limits[2], acc);
                        for (size_t i = 0; i < kBlock; ++i)
                            rowM[i] += acc[i];
                    }
                }
                for (size_t i = 0; i < kBlock; ++i) {
                    if (verdict[i] != Verdict::Open)
                        continue;
                    const int64_t m = rowM[i];
                    const int64_t miss = row.count - m;
                    if (budgeted && miss > 0 && mism[i] + miss > budget) {
                        --open;
                        if (laneMatches[i] + m < need) {
                            verdict[i] = Verdict::Rejected; // abandoned below the least count
                            continue;
                        }
                        const size_t off = base + i + static_cast<size_t>(row.row) * pitch +
                                           static_cast<size_t>(row.first);
                        laneMatches[i] += matchesBeforeAbandon(row, off, budget - mism[i]);
                        verdict[i] = Verdict::Abandoned;
                        continue;
                    }
                    laneMatches[i] += m;
                    mism[i] += miss;
                    if (laneMatches[i] + remaining - row.count < need) {
                        verdict[i] = Verdict::Rejected;
                        --open;
                    }
                }
                remaining -= row.count;
                if (open == 0)
                    return;
            }
            for (Verdict& v : verdict)
                if (v == Verdict::Open)
                    v = Verdict::Complete;
        };

        for (int64_t y = ys; y < ye; ++y) {
            for (int64_t x0 = xs; x0 < xe; x0 += static_cast<int64_t>(kBlock)) {
                if (need > nonWhite)
                    return; // nothing can be accepted any more
                const size_t lanes = static_cast<size_t>(std::min<int64_t>(kBlock, xe - x0));
                const size_t base =
                    static_cast<size_t>(y - ys) * pitch + static_cast<size_t>(x0 - xs);
                judgeGroup(base, lanes);
                bool changed = false; // an acceptance changed the budget inside this group
                for (size_t i = 0; i < lanes; ++i) {
                    std::optional<int64_t> matches;
                    if (!changed) {
                        if (verdict[i] != Verdict::Rejected)
                            matches = laneMatches[i];
                    } else {
                        if (need > nonWhite)
                            return;
                        matches = judgeOne(base + i);
                    }
                    if (!matches || !accepts(*matches))
                        continue;
                    const double score =
                        static_cast<double>(*matches) * 100.0 / static_cast<double>(N);
                    if (score > best || bestCount == 0)
                        sumX = sumY = bestCount = 0;
                    best = score;
                    ++listed;
                    sumX += x0 + static_cast<int64_t>(i) + tw / 2;
                    sumY += y + th / 2;
                    ++bestCount;
                    budget = N - *matches;
                    need = needed();
                    changed = true;
                    if (listed > N) {
                        overflow = true; // the marker is unfound whatever follows
                        return;
                    }
                }
            }
        }
    };

    scan(win);
    if (listed == 0 && settings.nDetectMode != kDetectModeB) {
        const int64_t k = settings.dFrameRate <= 15 ? 4 : 2;
        const int64_t F = static_cast<int64_t>(std::floor(1.5 * tw));
        const int64_t G = static_cast<int64_t>(std::floor(1.5 * th));
        win.left -= k * F;
        win.right += k * F;
        win.top -= k * G;
        win.bottom += k * G;
        win.right = std::min<int64_t>(win.right, int64_t{W} - tw);
        win.bottom = std::min<int64_t>(win.bottom, int64_t{H} - th);
        win.left = std::max<int64_t>(win.left, 0);
        win.top = std::max<int64_t>(win.top, 0);
        out.window = ToRect(win);
        out.widened = true;
        scan(win);
    }
    if (overflow || listed == 0 || listed > N)
        return out;
    out.pos =
        PointI(static_cast<int32_t>(sumX / bestCount), static_cast<int32_t>(sumY / bestCount));
    return out;
}
