/*
 * Converts a ComparisonData to its binary file image and back. Both read functions only set up an
 * ArchiveReader and share readData, which checks the magic, reads the fields and finally has the
 * values checked, so a caller receives either complete, plausible data or an exception.
 * ComparisonFileBytes writes the same fields in the same order, and the two must be changed
 * together.
 */
#include "comparison_file.h"

#include "common/archive.h"
#include "common/plausible_values.h"

namespace {

// Each point takes two 8-byte doubles, so a count of 3 needs 48 bytes. Checking this before
// reserve stops a damaged count from requesting a huge allocation, and the 64-bit product cannot
// overflow. The count must not be negative; readData sees to that.
std::vector<CPointD> readPoints(ArchiveReader& ar, int32_t count) {
    if (int64_t{count} * 16 > static_cast<int64_t>(ar.remaining()))
        throw ArchiveEndOfFile();
    std::vector<CPointD> points;
    points.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // x is read in its own statement because C++ does not fix the order in which function
        // arguments are evaluated; two reads in one call could swap x and y.
        const double x = ar.readDouble();
        points.emplace_back(x, ar.readDouble());
    }
    return points;
}

// The points are the mean paths of an analysis in pixels: a scale and points that no
// movie of a face can give are refused.
void checkValues(const ComparisonData& d) {
    // A scale of 0 skips this range check.
    if (d.scale != 0 && !IsPlausiblePixelsPerMM(d.scale))
        throw ArchiveError("calibration " + PlausibleValueText(d.scale) +
                           " in comparison data file: " + PixelsPerMMRangeText());
    // One span collects both lists, so the width test below covers the opening and closing paths
    // together.
    PointSpan span;
    for (const auto* list : {&d.opening, &d.closing})
        for (const CPointD& p : *list) {
            if (!IsPlausibleExtent(p.x, 2.0 * kMaxMarkerCoordinate) ||
                !IsPlausibleExtent(p.y, 2.0 * kMaxMarkerCoordinate))
                throw ArchiveError("point (" + PlausibleValueText(p.x) + ", " +
                                   PlausibleValueText(p.y) +
                                   ") outside any frame in comparison data file");
            span.Add(p.x, p.y);
        }
    if (!IsPlausibleSpan(span.Width(), d.scale))
        throw ArchiveError("calibration " + PlausibleValueText(d.scale) + " with points " +
                           PlausibleValueText(span.Width()) +
                           " pixels apart in comparison data file: " + SpanRangeText());
}

ComparisonData readData(ArchiveReader& ar) {
    ComparisonData d;
    d.magic = ar.readString();
    // Tested before further fields are read, so a foreign file is reported as such and not as a
    // truncated one or one with odd values.
    if (!IsComparisonMagic(d.magic))
        throw ArchiveError("not a comparison data file");
    d.date = ar.readString();
    d.comment = ar.readString();
    d.plane = ar.readU8();
    d.scale = ar.readDouble();
    const int32_t nOpen = ar.readI32();
    const int32_t nClose = ar.readI32();
    // A negative count would pass the size test in readPoints and turn into an enormous size_t in
    // reserve.
    if (nOpen < 0 || nClose < 0)
        throw ArchiveError("negative point count in comparison data file");
    d.opening = readPoints(ar, nOpen);
    d.closing = readPoints(ar, nClose);
    checkValues(d);
    return d;
}

} // namespace

bool IsComparisonMagic(const std::string& magic) {
    return magic == kKvcMagic || magic == kKvdcMagic;
}

std::vector<uint8_t> ComparisonFileBytes(const ComparisonData& data) {
    ArchiveWriter ar;
    ar.writeString(data.magic);
    ar.writeString(data.date);
    ar.writeString(data.comment);
    ar.writeU8(data.plane);
    ar.writeDouble(data.scale);
    // Both counts precede both point lists, as readData expects them.
    ar.writeI32(static_cast<int32_t>(data.opening.size()));
    ar.writeI32(static_cast<int32_t>(data.closing.size()));
    for (const auto* list : {&data.opening, &data.closing})
        for (const CPointD& p : *list) {
            ar.writeDouble(p.x);
            ar.writeDouble(p.y);
        }
    return ar.takeBytes();
}

bool WriteComparisonFile(const std::string& path, const ComparisonData& data, std::string* error) {
    return writeFileAtomically(path, ComparisonFileBytes(data), error);
}

ComparisonData ReadComparisonFile(const std::string& path) {
    ArchiveReader ar = ArchiveReader::fromFile(path);
    return readData(ar);
}

ComparisonData ReadComparisonBytes(std::vector<uint8_t> bytes) {
    ArchiveReader ar(std::move(bytes));
    return readData(ar);
}
