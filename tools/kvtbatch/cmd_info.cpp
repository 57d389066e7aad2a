// kvtbatch info FILE [--frames]: everything the system reads from an analysis file, a
// horizontal data file, a comparison data file or a 3-D data file, as JSON on standard output, fields in file order. A
// missing, truncated or foreign file gives a message on standard error and exit code 1.

#include "command_registry.h"
#include "horizontal_support.h"
#include "json_shapes.h"

#include "common/archive.h"
#include "common/qn3d_file.h"
#include "kvt/appcore/strings.h"
#include "kvt/document/comparison_file.h"
#include "kvt/document/kvt_file.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <span>

namespace {

using Json = nlohmann::ordered_json;

// CRC-32 (the polynomial of zip and PNG) of a sample's pixel block.
uint32_t crc32(std::span<const uint8_t> bytes) {
    // Bitwise CRC with all ones as the start value and a final inversion. An empty block gives
    // 00000000, and the ASCII text "123456789" gives cbf43926.
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        crc ^= b;
        // One step per bit, lowest first, which is why the polynomial is in its reflected form. 0
        // - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Zero-padded to a fixed width: 0x1a2b becomes "00001a2b". The buffer holds eight digits and the
// terminating null.
std::string hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

Json sampleJson(const tagTrackPoint& s) {
    Json j;
    j["width"] = s.nWidth;
    j["height"] = s.nHeight;
    j["stride"] = s.nStride;
    j["pos"] = point(s.ptPos);
    j["rect"] = rect(s.rcSample);
    j["limit"] = s.nLimit;
    // The pixels themselves are not printed; their length and checksum are enough to tell whether
    // two samples differ.
    j["pixelBytes"] = s.hImage.size();
    j["pixelCrc32"] = hex8(crc32(s.hImage));
    return j;
}

// A track record as stored: all 33 points in 0.0.0.8, four points in older versions.
Json trackJson(const CTrackObject& t, bool allPoints) {
    Json j;
    j["upper"] = point(t.m_ptUpper);
    Json lower = Json::array();
    // Older records give one lower point, which with the upper, right and left points makes four.
    // "lower" is an array in both cases, so readers of the JSON need no special case.
    for (size_t i = 0; i < (allPoints ? t.m_ptLower.size() : 1); ++i)
        lower.push_back(point(t.m_ptLower[i]));
    j["lower"] = lower;
    j["upperRight"] = point(t.m_ptUpperRight);
    j["upperLeft"] = point(t.m_ptUpperLeft);
    return j;
}

void addSamples(Json& j, const KvtFileContents& c) {
    Json samples = Json::array();
    for (const tagTrackPoint& s : c.m_pSamples)
        samples.push_back(sampleJson(s));
    j["samples"] = samples;
}

// Without --frames the key is missing altogether, so an absent "tracks" does not mean a file
// without frames; "frameCount" tells that.
void addTracks(Json& j, const KvtFileContents& c, bool frames) {
    if (!frames)
        return;
    Json tracks = Json::array();
    for (const CTrackObject& t : c.m_arrTrack)
        tracks.push_back(trackJson(t, c.versionNumber == 8));
    j["tracks"] = tracks;
}

// Follows the stored layout, which differs by version: up to 4 there is a separate older layout
// that returns early, and from 5 on one layout grows by fields. Version 6 has a rotation but no
// search rectangles, version 7 has both, and version 8 adds the chase and point fields. New keys
// belong where the file has them.
Json analysisJson(const KvtFileContents& c, bool frames) {
    Json j;
    j["kind"] = "analysis";
    j["version"] = c.m_strVersion;
    const int v = c.versionNumber;
    if (v <= 4) {
        j["movieName"] = c.m_strMovieName;
        j["frameCount"] = c.trackCount;
        j["date"] = c.m_strDate;
        // The older layout carries a second count of its own, printed separately so that a
        // difference between the two can be seen.
        j["frameCount2"] = c.legacyTrackCount;
        j["plane"] = c.m_nDirection;
        j["sampleFrame"] = c.m_nSampleFrame;
        j["startFrame"] = c.m_nStartFrame;
        j["endFrame"] = c.m_nEndFrame;
        addSamples(j, c);
        addTracks(j, c, frames);
        // Versions below 3 have no scale and no pairs, so the keys are left out and not printed as
        // zeros.
        if (v >= 3) {
            j["pixelsPerMM"] = c.m_dPixelsPerMM;
            Json pairs = Json::array();
            for (const auto& [a, b] : c.legacyPairs)
                pairs.push_back(Json::array({a, b}));
            j["pairs"] = pairs;
        }
        return j;
    }
    j["date"] = c.m_strDate;
    j["comment"] = c.m_strComment;
    j["plane"] = c.m_nDirection;
    if (v >= 6)
        j["rotation"] = c.m_nRotation;
    j["movieName"] = c.m_strMovieName;
    j["frameCount"] = c.trackCount;
    j["sampleFrame"] = c.m_nSampleFrame;
    j["startFrame"] = c.m_nStartFrame;
    j["endFrame"] = c.m_nEndFrame;
    if (v == 8) {
        j["chaseHorz"] = c.m_bChaseHorz;
        j["pointUsed"] = c.m_nPointUsed;
        j["slotCount"] = c.m_nSlotCount;
    }
    addSamples(j, c);
    addTracks(j, c, frames);
    j["pixelsPerMM"] = c.m_dPixelsPerMM;
    j["cycleFlags"] = c.m_arrCycleEnabled;
    if (v >= 7) {
        Json rects = Json::array();
        for (const RectI& r : c.m_pSearchRects)
            rects.push_back(rect(r));
        j["searchRects"] = rects;
        j["detectMode"] = c.m_nDetectMode;
        j["colorTolerance"] = c.m_nColorTolerance;
        j["judgeRate"] = c.m_dJudgeRate;
        // Null marks a file that ends without this field, which would otherwise look like a stored
        // method of 0.
        j["cycleMethod"] = c.hasCycleMethod ? Json(c.m_nCycleMethod) : Json(nullptr);
    }
    return j;
}

Json comparisonJson(const ComparisonData& d) {
    Json j;
    j["kind"] = "comparison";
    j["version"] = d.magic;
    j["date"] = d.date;
    j["comment"] = d.comment;
    j["plane"] = d.plane;
    j["scale"] = d.scale;
    j["openingCount"] = d.opening.size();
    j["closingCount"] = d.closing.size();
    // Pairs each key with a pointer to its list, so the point lists are not copied while looping.
    for (const auto& [name, list] : {std::pair{"opening", &d.opening}, {"closing", &d.closing}}) {
        Json points = Json::array();
        for (const CPointD& p : *list)
            points.push_back(Json::array({p.x, p.y}));
        j[name] = points;
    }
    return j;
}

Json qn3dBlockJson(const Qn3dAnalysisBlock& b, bool frames) {
    Json j;
    j["plane"] = b.planeType;
    j["scale"] = b.scale;
    j["frameRate"] = b.frameRate;
    j["cycleCount"] = b.cycleFlags.size();
    j["startFrame"] = b.startFrame;
    j["endFrame"] = b.endFrame;
    j["comment"] = b.comment;
    j["date"] = b.date;
    // Counted from the records, and given even when the records are not printed.
    j["frameCount"] = b.trackRecords.size();
    if (frames) {
        Json tracks = Json::array();
        // Passes true because these records are always printed with all their lower points, with
        // no version to ask.
        for (const CTrackObject& t : b.trackRecords)
            tracks.push_back(trackJson(t, true));
        j["tracks"] = tracks;
    }
    j["cycleFlags"] = b.cycleFlags;
    return j;
}

Json qn3dJson(const Qn3dFile& d, bool frames) {
    Json j;
    j["kind"] = "3d";
    // The constant is correct here because runInfo() comes this way only when the file's first
    // string equals it.
    j["version"] = kQn3dMagic;
    j["date"] = d.date;
    j["comment"] = d.comment;
    j["regNo"] = d.regNo;
    j["patientName"] = d.patientName;
    j["nameReading"] = d.nameReading;
    j["patientId"] = d.patientId;
    j["birthDate"] = d.birthDate;
    j["sex"] = d.sex;
    j["method"] = d.method;
    j["frontalComparison"] = d.frontalComparisonPath;
    j["sagittalComparison"] = d.sagittalComparisonPath;
    // Block 0 is the frontal analysis and block 1 the sagittal one.
    j["frontal"] = qn3dBlockJson(d.blocks[0], frames);
    j["sagittal"] = qn3dBlockJson(d.blocks[1], frames);
    return j;
}

// Returns the exit code, so a caller can report and leave in one statement.
int fail(const std::string& file, const std::string& why) {
    std::cerr << "kvtbatch info: " << file << ": " << why << "\n";
    return 1;
}

// Reads the whole file, picks the reader by its first string and prints only after everything has
// been read, so a failure leaves standard output empty.
int runInfo(const std::string& file, bool frames) {
    // Regular files only, no larger than the suite's files can be (a device or a FIFO
    // would be read without end or block).
    std::vector<uint8_t> bytes;
    try {
        bytes = readFileBytes(file);
    } catch (const ArchiveError& e) {
        return fail(file, e.what());
    }

    Json out;
    try {
        // Passed without a move, since the bytes are needed again: the reader chosen below starts
        // over from the first byte, magic included. Only one branch runs, so each may move them
        // away.
        std::string magic = ArchiveReader(bytes).readString();
        // A version number of 0 means the string is no analysis magic, and the other kinds are
        // tried.
        if (KvtVersionNumber(magic) != 0) {
            ArchiveReader ar(std::move(bytes));
            KvtFileContents contents;
            ReadKvtContents(ar, contents);
            out = analysisJson(contents, frames);
        } else if (IsComparisonMagic(magic)) {
            out = comparisonJson(ReadComparisonBytes(std::move(bytes)));
        } else if (magic == "JHD 0.0.0.1") {
            std::string error;
            if (!kvtbatch_horz::InfoJson(std::move(bytes), file, out, error))
                return fail(file, error);
        } else if (magic == kQn3dMagic) {
            out = qn3dJson(ReadQn3dBytes(std::move(bytes)), frames);
        } else {
            return fail(file, LoadResourceString(kStrNotVelvixFile) + " (first string \"" + magic +
                                  "\")");
        }
    } catch (const ArchiveEndOfFile&) {
        // The end-of-file handler stands ahead of the general one, so a truncated file gets its
        // own wording.
        return fail(file, "the file ends early (truncated)");
    } catch (const ArchiveError& e) {
        return fail(file, e.what());
    }
    // A new object puts "file" ahead of the keys of the contents.
    Json doc;
    doc["file"] = file;
    doc.update(out);
    // Texts from a file may not be valid UTF-8. The replace handler puts a substitute character
    // for bad bytes, where the default would throw.
    std::cout << doc.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    return 0;
}

const KvtbatchCommand infoCommand(
    "info",
    "print what an analysis, horizontal data, comparison data or 3-D data file holds, as JSON",
    [](CLI::App& sub) -> std::function<int()> {
        // Shared pointers, as the parser fills both values after this function has returned and
        // the callback reads them later still.
        auto file = std::make_shared<std::string>();
        auto frames = std::make_shared<bool>(false);
        // No check for an existing file here: a missing one is reported by runInfo() with its own
        // message and exit code.
        sub.add_option("FILE", *file,
                       "analysis or horizontal data (.kvt), comparison data (.kvc) or 3-D data "
                       "(.qnd) file")
            ->required();
        sub.add_flag("--frames", *frames, "include the track record of every frame");
        return [file, frames] { return runInfo(*file, *frames); };
    });

} // namespace
