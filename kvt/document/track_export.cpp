/*
 * Turns a document's track records into CSV text and writes that text to a file.
 * FormatTrackDataCsv runs the analysis for the cycles, the reference and the origin, then walks
 * the frames of ExportedFrameRange; TrackDataRowCount measures the same range. Frame indices into
 * the track count from 0, while the printed frame number counts from 1.
 */
#include "kvt/document/track_export.h"

#include "common/archive.h"
#include "common/cycle_split.h"
#include "kvt/document/kvt_doc.h"
#include "kvt/document/slots.h"

#include <cstdio>
#include <span>
#include <vector>

namespace {

std::string Number(const char* format, double value) {
    // snprintf cuts longer text to fit the buffer, terminator included, so a huge value loses its
    // tail.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The number (from 1) of the first cycle holding `frame`; 0 when none does.
int CycleOf(const std::vector<CycleSpan>& cycles, int frame) {
    // Both ends of a span belong to the cycle, so a frame equal to `last` is still inside.
    for (size_t c = 0; c < cycles.size(); ++c)
        if (frame >= cycles[c].first && frame <= cycles[c].last)
            return static_cast<int>(c) + 1;
    return 0;
}

} // namespace

double TrackFrameTime(const CKVTDoc& doc, int frame) {
    // An open movie without a timestamp for this frame falls through to the frame rate: frame 45
    // at 30 frames per second gives 1.5.
    if (doc.IsMovieOpen())
        if (const std::optional<double> t = doc.Movie()->GetFrameTime(frame))
            return *t;
    if (doc.FrameRate() > 0)
        return frame / doc.FrameRate();
    return -1;
}

FrameRange ExportedFrameRange(int32_t startFrame, int32_t endFrame, std::size_t recordCount) {
    // Supplies the end, and also the start when startFrame is 0 or less. A startFrame of 5 moves
    // the start to index 4.
    FrameRange range = AnalysedFrameRange(startFrame, endFrame, recordCount);
    // The analysis starts one frame after the first tracked one; the exports do not skip it.
    if (startFrame > 0)
        range.begin = startFrame - 1;
    return range;
}

FrameRange ExportedFrameRange(const CKVTDoc& doc) {
    return ExportedFrameRange(doc.StartFrame(), doc.EndFrame(), doc.Track().size());
}

int TrackDataRowCount(const CKVTDoc& doc) {
    const FrameRange range = ExportedFrameRange(doc);
    return range.isEmpty() ? 0 : range.end - range.begin;
}

std::string FormatTrackDataCsv(const CKVTDoc& doc) {
    CAnalysisResults results;
    std::vector<CycleSpan> cycles;
    Analyse(doc.AnalysisInput(), results, &cycles);
    const bool chaseHorz = doc.ChaseHorz() != 0;
    const bool calibrated = doc.PixelsPerMM() > 0;
    const bool subpixel = doc.Subpixel();

    // The rows below must keep to this column order and count: 2 + 2 per slot + 3, so 9 columns
    // with two slots. That is why a missing value still writes its commas.
    std::string out = "フレーム,時間(s)";
    for (int slot = 0; slot < doc.SlotCount(); ++slot) {
        const std::string label = doc.SlotLabel(slot);
        out += ',';
        out += label;
        out += "X(px),";
        out += label;
        out += "Y(px)";
    }
    out += ",補正下顎X(mm),補正下顎Y(mm),サイクル\r\n";

    const FrameRange range = ExportedFrameRange(doc);
    for (int f = range.begin; f < range.end; ++f) {
        const CTrackObject& rec = doc.Track()[static_cast<size_t>(f)];
        out += std::to_string(f + 1);
        out += ',';
        // A negative time means unknown and leaves the cell empty.
        if (const double t = TrackFrameTime(doc, f); t >= 0)
            out += Number("%.6f", t);
        for (int slot = 0; slot < doc.SlotCount(); ++slot) {
            const PointI* p = SlotPoint(rec, slot, chaseHorz);
            // Sub-pixel centres with three decimals; integer points as whole numbers.
            if (const PointD d = doc.PrecisePoint(f, slot); subpixel && d.isSet()) {
                out += ',';
                out += Number("%.3f", d.x);
                out += ',';
                out += Number("%.3f", d.y);
            } else if (p != nullptr && p->isSet()) {
                out += ',';
                out += std::to_string(p->x);
                out += ',';
                out += std::to_string(p->y);
            } else {
                out += ",,";
            }
        }
        if (calibrated && HasCorrectedPoint(rec) && results.m_ptUpperRef.isSet() &&
            results.m_ptOrigin.isSet()) {
            // The whole-pixel result stands unless sub-pixel data is on; then the precise points
            // of slots 0 and 1 replace it.
            const PointI c = CorrectedLowerPoint(rec, results.m_ptUpperRef);
            PointD cd(c);
            if (subpixel)
                cd = CorrectedLowerPointD(doc.PrecisePoint(f, 0), doc.PrecisePoint(f, 1),
                                          results.m_ptUpperRef);
            out += ',';
            // Pixels from the origin divided by pixels per millimetre: 25 pixels at 10 per
            // millimetre print as 2.500.
            out += Number("%.3f", (cd.x - results.m_ptOrigin.x) / doc.PixelsPerMM());
            out += ',';
            out += Number("%.3f", (cd.y - results.m_ptOrigin.y) / doc.PixelsPerMM());
        } else {
            out += ",,";
        }
        out += ",";
        if (const int cycle = CycleOf(cycles, f); cycle > 0)
            out += std::to_string(cycle);
        out += "\r\n";
    }
    return out;
}

bool WriteTrackDataCsv(const CKVTDoc& doc, const std::filesystem::path& path, std::string* error) {
    const std::string text = FormatTrackDataCsv(doc);
    return writeFileAtomically(
        path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}
