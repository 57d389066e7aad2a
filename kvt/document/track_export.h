#pragma once
// Per-frame marker data as CSV: one line per frame of the analysed range with the frame
// number (from 1), the time in seconds, every slot's raw position in pixels, the corrected
// lower-jaw point in millimetres relative to the origin and the number of the cycle the
// frame belongs to. UTF-8 with CR LF line ends, like the other exports. No widgets: the
// analysis window and `kvtbatch export-track` both write through it.

#include <filesystem>
#include <string>

class CKVTDoc;

// The time of frame `frame` in seconds: the open movie's timestamp, else frame ÷ frame rate
// when the document has a rate; negative when neither is known.
double TrackFrameTime(const CKVTDoc& doc, int frame);

// The CSV text of the document's track records over its analysed range. Cycles, reference
// and origin come from a fresh analysis of the records; the document is not changed.
// Empty cells: an unset slot point; the corrected point without calibration or without both
// jaw markers; the cycle outside every cycle (a frame in two widened cycles takes the first).
std::string FormatTrackDataCsv(const CKVTDoc& doc);

// Writes FormatTrackDataCsv to `path` through a temporary file; false with `error` set when
// it cannot be written (nothing is left behind then).
bool WriteTrackDataCsv(const CKVTDoc& doc, const std::filesystem::path& path,
                       std::string* error = nullptr);

// Rows of the CSV written for `doc` (its analysed range).
int TrackDataRowCount(const CKVTDoc& doc);
