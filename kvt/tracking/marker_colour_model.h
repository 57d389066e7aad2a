#pragma once
// The per-slot colour descriptions that the detection derives from the marker samples:
// hue histograms with mean hue, lightness, saturation and a coarse class (mode C), and
// per-channel tolerance factors (mode B). Recomputed before every test and tracking run.

#include "kvt/tracking/colour_model.h"
#include "kvt/tracking/sample_view.h"

#include <cstdint>
#include <string>
#include <vector>

// One sample pixel in hue-lightness-saturation form.
struct CHLSHistgram {
    int32_t hue = 0;
    int32_t lightness = 0;
    int32_t saturation = 0;
};

// One hue bin: bin k holds the pixels whose hue lies in 8k ... 8k + 7.
struct CHLSStrength {
    int32_t count = 0;
    std::vector<CHLSHistgram> pixels;
};

inline constexpr int kHueBins = 30;

// Marker classes.
enum : uint32_t { kMarkerDark = 0, kMarkerColoured = 1, kMarkerRedOrWhite = 2 };

// Fills `bins` (resized to 30) with the pixels of the sample inside the ellipse inscribed in
// (0, 0, nWidth, nHeight). Returns false when a pixel's hue falls outside the bins.
bool BuildHueHistogram(const SampleView& sample, std::vector<CHLSStrength>& bins);

// The peak bin: the largest count, the later bin on equal counts.
int PeakBin(const std::vector<CHLSStrength>& bins);

// Class from mean hue, lightness and saturation.
uint32_t MarkerClass(double hue, double lightness, double saturation);

class CMarkerColourModel {
public:
    // The message SetHLSArray reports when a histogram cannot be built.
    static constexpr const char* kHistogramError =
        "Marker's Histogram Calculation Error!!\nFunction Name  - SetHLSArray(...) -";

    // One element per slot: factors 1.0, means 0, class 0.
    void Resize(size_t slotCount);
    size_t SlotCount() const { return m_arrMeanHue.size(); }

    // Means and class of every slot. Slots without an image are skipped; a slot with an image
    // but an empty rcSample ends the means (it and later slots keep 0); classes are set for
    // every slot. A sample with no pixel inside its circle keeps means 0. Returns false (with
    // kHistogramError, remaining slots at 0) when a histogram cannot be built.
    bool SetHLSArray(const std::vector<SampleView>& samples);

    // Red, green and blue factors: each channel's sum over the sample circle divided by the
    // middle sum (the smallest when no sum lies strictly between the others). Slots without
    // an image keep 1.0; a slot with an image but an empty rcSample ends the computation.
    void CalcChannelFactors(const std::vector<SampleView>& samples);

    std::vector<double> m_arrMeanHue;
    std::vector<double> m_arrMeanLightness;
    std::vector<double> m_arrMeanSaturation;
    std::vector<uint32_t> m_arrClass;
    std::vector<double> m_arrFactorR;
    std::vector<double> m_arrFactorG;
    std::vector<double> m_arrFactorB;
};
