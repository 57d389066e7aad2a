/*
 * Finds a marker by sliding its sample over a search window and scoring positions by matching
 * non-white pixels as a percentage of nLimit. The window comes from the slot's range, a default
 * area or the previous position; except in mode 1, an empty result widens it once and repeats the
 * scan. Both scans share the candidate list and the best score, and the averaged centre of the
 * best candidates becomes the position.
 */
#include "literal_search.h"

#include "kvt/tracking/colour_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

struct Candidate {
    int64_t x, y;
    double score;
};

} // namespace

SearchOutcome LiteralFind(const FrameImage& frame, const SearchSettings& st, const SlotSearch& slot,
                          bool hueSearch) {
    SearchOutcome out;
    const SampleView& s = slot.sample;
    if (!s.hasImage() || s.rcSample.isEmpty() || s.nLimit <= 0)
        return out;
    const int64_t W = frame.width, H = frame.height;
    const int64_t tw = s.nWidth, th = s.nHeight;
    const int mode = st.nDetectMode;

    // Search window.
    int64_t left, top, right, bottom;
    const RectI& rg = slot.range;
    // Mode 1 takes the range as it is, so an empty range scans nothing. The clamps to the frame
    // matter because the pixel reads in the scan have no bounds check.
    if (!hueSearch && mode == 1) {
        left = rg.left < 1 ? 0 : rg.left;
        top = rg.top < 1 ? 0 : rg.top;
        right = std::min<int64_t>(rg.right, W);
        bottom = std::min<int64_t>(rg.bottom, H);
    } else {
        left = static_cast<int64_t>(std::floor(W * 0.25));
        right = static_cast<int64_t>(std::floor(W * 0.75));
        top = 0;
        if (slot.slot == 0)
            bottom = static_cast<int64_t>(std::floor(H * 0.75 - th));
        else
            bottom = H - th;
        if (!(rg.right <= rg.left || rg.bottom <= rg.top)) {
            left = rg.left < 1 ? 0 : rg.left;
            top = rg.top < 1 ? 0 : rg.top;
            right = std::min<int64_t>(rg.right, W);
            bottom = std::min<int64_t>(rg.bottom, H);
        }
        // A known previous position overrides both the default area and the range. With tw = 11, F
        // is 16, so previous.x = 50 gives left 34 and right 66 in a wide frame.
        if (slot.previous.x != -1) {
            const int64_t F = static_cast<int64_t>(std::floor(1.5 * tw));
            const int64_t G = static_cast<int64_t>(std::floor(1.5 * th));
            const RectI sq = SampleCircleSquare(s.rcSample);
            const int64_t sw = sq.right - sq.left, sh = sq.bottom - sq.top;
            left = std::max<int64_t>(0, slot.previous.x - F);
            right = std::min<int64_t>(slot.previous.x + F, W - sw);
            top = std::max<int64_t>(0, slot.previous.y - G);
            bottom = std::min<int64_t>(slot.previous.y + G, H - sh);
        }
    }

    const int t = st.nColorTolerance;
    const double r = st.dJudgeRate;
    const int N = s.nLimit;

    auto matchPixel = [&](const uint8_t* sp, const uint8_t* fp) {
        if (hueSearch) {
            const HlsReal q = RGBtoHLSReal(fp[2], fp[1], fp[0]);
            const double H0 = slot.meanHue, L0 = slot.meanLightness, S0 = slot.meanSaturation;
            // Hue is circular with period 240: H0 = 235 against a hue of 5 gives 10 through the
            // first term, not 230.
            const double hd = std::min({std::fabs(H0 - (q.hue + 240)), std::fabs(H0 + 240 - q.hue),
                                        std::fabs(H0 - q.hue)});
            const double ld = std::fabs(L0 - q.lightness);
            const double sd = std::fabs(S0 - q.saturation);
            if (st.bModeCSetting)
                return hd <= t / 100.0 * st.dHuePercent && ld <= t / 100.0 * st.dLightnessPercent &&
                       sd <= t / 100.0 * st.dSaturationPercent;
            return hd <= 25 && ld <= 75 && sd <= 75;
        }
        const int dr = std::abs(int{sp[2]} - int{fp[2]});
        const int dg = std::abs(int{sp[1]} - int{fp[1]});
        const int db = std::abs(int{sp[0]} - int{fp[0]});
        if (mode == 1)
            return dr <= t * slot.factorR && dg <= t * slot.factorG && db <= t * slot.factorB;
        return dr <= t && dg <= t && db <= t;
    };

    std::vector<Candidate> list;
    double best = 0;
    auto scan = [&]() {
        // Mismatches allowed before a position is dropped: r = 90 and N = 80 allow 8, and the
        // ninth abandons it.
        double budget = std::floor((100 - r) * N / 100);
        for (int64_t y = top; y < bottom - th; ++y) {
            for (int64_t x = left; x < right - tw; ++x) {
                int matches = 0, mismatches = 0;
                bool abandoned = false;
                for (int64_t l = 0; l < th && !abandoned; ++l) {
                    for (int64_t k = 0; k < tw; ++k) {
                        // Both images store rows bottom-up in B, G, R order, so row l from the top
                        // is stored row th - 1 - l. White sample pixels count neither way.
                        const uint8_t* sp = s.bits + (th - 1 - l) * s.nStride + k * 3;
                        if (sp[0] == 255 && sp[1] == 255 && sp[2] == 255)
                            continue;
                        const uint8_t* fp =
                            frame.bits.data() + (H - 1 - (y + l)) * frame.stride + (x + k) * 3;
                        if (matchPixel(sp, fp)) {
                            ++matches;
                        } else if (mode != 1) {
                            ++mismatches;
                            if (mismatches > budget) {
                                abandoned = true;
                                break;
                            }
                        }
                    }
                }
                const double score = matches * 100.0 / N;
                // An abandoned position still gets here with the matches counted so far. In mode
                // 2, r = 80 needs only 20, so 25 matches of N = 100 pass even after the budget of
                // 20 ran out.
                const double needed = mode == 2 ? r * 0.25 : r;
                if (score >= needed && score >= best) {
                    best = score;
                    list.push_back({x + tw / 2, y + th / 2, score});
                    budget = N - matches;
                }
            }
        }
    };

    scan();
    out.window = RectI(static_cast<int32_t>(left), static_cast<int32_t>(top),
                       static_cast<int32_t>(right), static_cast<int32_t>(bottom));
    if (list.empty() && mode != 1) {
        // A marker travels further between frames at low frame rates, hence the larger factor. F =
        // 16 and k = 2 move each side out by 32 before clamping.
        const int64_t k = st.dFrameRate <= 15 ? 4 : 2;
        const int64_t F = static_cast<int64_t>(std::floor(1.5 * tw));
        const int64_t G = static_cast<int64_t>(std::floor(1.5 * th));
        left -= k * F;
        right += k * F;
        top -= k * G;
        bottom += k * G;
        right = std::min(right, W - tw);
        bottom = std::min(bottom, H - th);
        left = std::max<int64_t>(left, 0);
        top = std::max<int64_t>(top, 0);
        out.widened = true;
        out.window = RectI(static_cast<int32_t>(left), static_cast<int32_t>(top),
                           static_cast<int32_t>(right), static_cast<int32_t>(bottom));
        scan();
    }
    // The list also holds candidates that were beaten later. With more entries than N the match
    // counts as ambiguous: the window is reported, but no position.
    if (static_cast<int64_t>(list.size()) > N)
        return out;
    double sumX = 0, sumY = 0;
    int count = 0;
    // Exact comparison works because best was copied from one of these scores. Centres 40 and 43
    // average to 41.5, and the cast gives 41.
    for (const Candidate& c : list) {
        if (c.score == best) {
            sumX += static_cast<double>(c.x);
            sumY += static_cast<double>(c.y);
            ++count;
        }
    }
    if (count > 0)
        out.pos = PointI(static_cast<int32_t>(sumX / count), static_cast<int32_t>(sumY / count));
    return out;
}
