/*
 * Turns marker sample pictures into numbers per slot: mean hue, lightness and saturation around
 * the strongest hue, a coarse class, and three channel factors. SetHLSArray passes each sample
 * through BuildHueHistogram and PeakBin, averages around the peak and hands the means to
 * MarkerClass. CalcChannelFactors reads the same samples but shares no results with that path, so
 * either can run first. Resize has to come before both, as they handle only the slots the arrays
 * already have.
 */
#include "kvt/tracking/marker_colour_model.h"

#include <algorithm>
#include <cmath>

bool BuildHueHistogram(const SampleView& sample, std::vector<CHLSStrength>& bins) {
    bins.assign(kHueBins, CHLSStrength{});
    const RectI box(0, 0, sample.nWidth, sample.nHeight);
    for (int32_t y = 0; y < sample.nHeight; ++y) {
        for (int32_t x = 0; x < sample.nWidth; ++x) {
            if (!InEllipse(box, x, y))
                continue;
            const uint8_t* p = sample.pixel(x, y);
            const HlsInt hls = RGBtoHLS(p[2], p[1], p[0]);
            const int bin = hls.hue / 8;
            // Hue 239 gives bin 29, the last one; 240 would give 30 and ends the build with the
            // bins only partly filled.
            if (bin < 0 || bin >= kHueBins)
                return false;
            bins[bin].pixels.push_back({hls.hue, hls.lightness, hls.saturation});
            ++bins[bin].count;
        }
    }
    return true;
}

int PeakBin(const std::vector<CHLSStrength>& bins) {
    int peak = 0;
    // If all bins are empty the last index comes back, since 0 >= 0 holds at each step, so the
    // result alone doesn't prove that the bin has pixels.
    for (int k = 0; k < static_cast<int>(bins.size()); ++k)
        if (bins[k].count >= bins[peak].count)
            peak = k;
    return peak;
}

uint32_t MarkerClass(double hue, double lightness, double saturation) {
    if (lightness > 225 && saturation < 50)
        return kMarkerRedOrWhite;
    // Hue is a circle of 240, so the distance to 0 is taken both ways: 230 counts like 10. This
    // comes before the dark test, so means of 0, 0, 0 give kMarkerRedOrWhite.
    if (std::min(std::fabs(240 - hue), hue) <= 15)
        return kMarkerRedOrWhite;
    if (lightness < 30 && saturation < 50)
        return kMarkerDark;
    return kMarkerColoured;
}

void CMarkerColourModel::Resize(size_t slotCount) {
    m_arrMeanHue.assign(slotCount, 0.0);
    m_arrMeanLightness.assign(slotCount, 0.0);
    m_arrMeanSaturation.assign(slotCount, 0.0);
    m_arrClass.assign(slotCount, kMarkerDark);
    m_arrFactorR.assign(slotCount, 1.0);
    m_arrFactorG.assign(slotCount, 1.0);
    m_arrFactorB.assign(slotCount, 1.0);
}

bool CMarkerColourModel::SetHLSArray(const std::vector<SampleView>& samples) {
    const size_t n = std::min(samples.size(), SlotCount());
    std::fill(m_arrMeanHue.begin(), m_arrMeanHue.end(), 0.0);
    std::fill(m_arrMeanLightness.begin(), m_arrMeanLightness.end(), 0.0);
    std::fill(m_arrMeanSaturation.begin(), m_arrMeanSaturation.end(), 0.0);
    std::vector<CHLSStrength> bins;
    for (size_t s = 0; s < n; ++s) {
        const SampleView& sample = samples[s];
        if (!sample.hasImage())
            continue;
        if (sample.rcSample.isEmpty())
            break;
        // Returning here skips the class loop below: m_arrClass keeps its former values, while
        // slots already handled have new means.
        if (!BuildHueHistogram(sample, bins))
            return false;
        const int peak = PeakBin(bins);
        int64_t sumH = 0, sumL = 0, sumS = 0, count = 0;
        // The neighbours catch a colour that straddles a bin border. The range stops at the ends
        // instead of wrapping, because the plain mean of hues 2 and 238 would be 120, a quite
        // different hue.
        for (int k = std::max(peak - 1, 0); k <= std::min(peak + 1, kHueBins - 1); ++k) {
            for (const CHLSHistgram& p : bins[k].pixels) {
                sumH += p.hue;
                sumL += p.lightness;
                sumS += p.saturation;
            }
            count += bins[k].count;
        }
        if (count == 0)
            continue;
        m_arrMeanHue[s] = static_cast<double>(sumH) / static_cast<double>(count);
        m_arrMeanLightness[s] = static_cast<double>(sumL) / static_cast<double>(count);
        m_arrMeanSaturation[s] = static_cast<double>(sumS) / static_cast<double>(count);
    }
    for (size_t s = 0; s < SlotCount(); ++s)
        m_arrClass[s] = MarkerClass(m_arrMeanHue[s], m_arrMeanLightness[s], m_arrMeanSaturation[s]);
    return true;
}

void CMarkerColourModel::CalcChannelFactors(const std::vector<SampleView>& samples) {
    std::fill(m_arrFactorR.begin(), m_arrFactorR.end(), 1.0);
    std::fill(m_arrFactorG.begin(), m_arrFactorG.end(), 1.0);
    std::fill(m_arrFactorB.begin(), m_arrFactorB.end(), 1.0);
    const size_t n = std::min(samples.size(), SlotCount());
    for (size_t s = 0; s < n; ++s) {
        const SampleView& sample = samples[s];
        if (!sample.hasImage())
            continue;
        if (sample.rcSample.isEmpty())
            break;
        const RectI box(0, 0, sample.nWidth, sample.nHeight);
        int64_t sumR = 0, sumG = 0, sumB = 0;
        for (int32_t y = 0; y < sample.nHeight; ++y) {
            for (int32_t x = 0; x < sample.nWidth; ++x) {
                if (!InEllipse(box, x, y))
                    continue;
                const uint8_t* p = sample.pixel(x, y);
                sumB += p[0];
                sumG += p[1];
                sumR += p[2];
            }
        }
        const int64_t lo = std::min({sumR, sumG, sumB});
        const int64_t hi = std::max({sumR, sumG, sumB});
        // Sums 300, 200, 100 give g = 200 and factors 1.5, 1.0, 0.5; with 300, 300, 100 g stays
        // 100 and the factors are 3, 3, 1.
        int64_t g = lo;
        for (int64_t v : {sumR, sumG, sumB})
            if (v > lo && v < hi)
                g = v;
        // Happens for a black sample or one with two empty channels, such as sums 500, 0, 0;
        // skipping it avoids a division by zero.
        if (g == 0)
            continue;
        m_arrFactorR[s] = static_cast<double>(sumR) / static_cast<double>(g);
        m_arrFactorG[s] = static_cast<double>(sumG) / static_cast<double>(g);
        m_arrFactorB[s] = static_cast<double>(sumB) / static_cast<double>(g);
    }
}
