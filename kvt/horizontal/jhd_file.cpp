/*
 * Converts horizontal documents to and from their byte image. Reading checks the magic string,
 * then ReadInto takes the fields in file order and CheckValues tests their ranges; a load also
 * computes the derived data before it touches the document. The reader carries its position
 * through all helpers, so the order of the reads must match the order of the writes in
 * JhdFileBytes. Errors travel as exceptions, which the two load functions turn into a status and a
 * message.
 */
#include "jhd_file.h"

#include "common/archive.h"
#include "common/plausible_values.h"
#include "kvt/appcore/strings.h"
#include "kvt/document/kvt_doc.h"

#include <algorithm>

namespace {

// Checks the count against the bytes left before the caller reserves memory for it, so a damaged
// count cannot ask for a huge block. The product is taken in 64 bits and cannot wrap. With 16-byte
// items, a count of 1000 needs 16000 bytes; with 15999 left it throws.
int32_t ReadCount(ArchiveReader& ar, std::size_t itemBytes) {
    const int32_t count = ar.readI32();
    if (count < 0)
        throw ArchiveError("negative count in horizontal data file");
    // A count larger than what remains is a file that ends early.
    if (static_cast<uint64_t>(count) * itemBytes > ar.remaining())
        throw ArchiveEndOfFile();
    return count;
}

std::vector<CPointD> ReadRealBlock(ArchiveReader& ar) {
    // 16 bytes are one point: two doubles.
    const int32_t count = ReadCount(ar, 16);
    std::vector<CPointD> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // x is read in a statement of its own because C++ does not fix the order in which function
        // arguments are evaluated; two reads inside one call could swap x and y.
        const double x = ar.readDouble();
        points.emplace_back(x, ar.readDouble());
    }
    return points;
}

// Takes the outer array and an index so that a missing list still gives a block. Leaving the block
// out would put the reader out of step for everything after it.
void WriteRealBlock(ArchiveWriter& ar, const std::vector<std::vector<CPointD>>& lists,
                    std::size_t i) {
    if (i >= lists.size()) {
        ar.writeI32(0);
        return;
    }
    ar.writeI32(static_cast<int32_t>(lists[i].size()));
    for (const CPointD& p : lists[i]) {
        ar.writeDouble(p.x);
        ar.writeDouble(p.y);
    }
}

// Fills `d` as it reads, so an exception leaves it partly filled. LoadJhdBytes therefore reads
// into a local object and not into the document's data.
void ReadInto(HorzData& d, ArchiveReader& ar) {
    d.date = ar.readString();
    d.comment = ar.readString();
    d.planeType = ar.readU8();
    d.frontalFileName = ar.readString();
    d.sagittalFileName = ar.readString();
    const int32_t n = ar.readI32();
    d.cycleCount = n;
    d.sagittalFrameRate = ar.readDouble();
    d.frontalScale = ar.readDouble();
    d.sagittalScale = ar.readDouble();
    // Each cycle has a 2-byte flag, so N can be at most half the bytes left. This bounds the loop
    // and the arrays sized by N below.
    if (n > 0 && static_cast<uint64_t>(n) * 2 > ar.remaining())
        throw ArchiveEndOfFile();
    d.cycleValid.clear();
    for (int32_t i = 0; i < n; ++i)
        d.cycleValid.push_back(ar.readU16());
    // Counts flags equal to 1 only, while the means take any flag but 0: flags 1, 2, 0 give a
    // count of 1 although two cycles join the means.
    d.validCycleCount =
        static_cast<int16_t>(std::count(d.cycleValid.begin(), d.cycleValid.end(), uint16_t{1}));
    // JhdFileBytes writes a block for index 0 of each curve array even when N is 0; those blocks
    // are left unread here.
    if (n <= 0)
        return;
    const std::size_t un = static_cast<std::size_t>(n);
    d.rawPoints.assign(un, {});
    for (auto& list : d.rawPoints) {
        // 8 bytes are one raw point: two 32-bit integers.
        const int32_t count = ReadCount(ar, 8);
        list.reserve(static_cast<std::size_t>(count));
        for (int32_t j = 0; j < count; ++j)
            list.push_back(ar.readPoint());
    }
    for (auto* lists : {&d.openingPaths, &d.closingPaths, &d.openingVelocity, &d.closingVelocity}) {
        lists->assign(un + 1, {});
        for (auto& list : *lists)
            list = ReadRealBlock(ar);
    }
}

// Values that no pair of face movies can give are refused: they would draw without bound
// and print absurd numbers.
void CheckValues(const HorzData& d) {
    // Throws, so the first value out of range ends the check and is the one named in the message.
    auto refuse = [](const std::string& what) {
        throw ArchiveError(what + " in horizontal data file");
    };
    // A rate of 0 stands for no rate and passes; the same holds for the two scales below.
    if (d.sagittalFrameRate != 0 && !IsPlausibleFrameRate(d.sagittalFrameRate))
        refuse("frame rate " + PlausibleValueText(d.sagittalFrameRate) + ": " +
               FrameRateRangeText());
    for (double scale : {d.frontalScale, d.sagittalScale})
        if (scale != 0 && !IsPlausiblePixelsPerMM(scale))
            refuse("calibration " + PlausibleValueText(scale) + ": " + PixelsPerMMRangeText());
    // Points that are not set hold no position and skip the range test.
    for (const auto& list : d.rawPoints)
        for (const PointI& p : list)
            if (p.isSet() && (!IsPlausibleMarkerCoordinate(p.x) || !IsPlausibleMarkerCoordinate(p.y)))
                refuse("marker position (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                       ") outside any frame");
    // Only the x limit differs between the arrays: paths hold millimetres in both coordinates,
    // velocity curves a speed in x and a position in y.
    auto check = [&](const std::vector<std::vector<CPointD>>& lists, double xLimit) {
        for (const auto& list : lists)
            for (const CPointD& p : list)
                if (!IsPlausibleExtent(p.x, xLimit) || !IsPlausibleExtent(p.y, kMaxFaceSpanMM))
                    refuse("point (" + PlausibleValueText(p.x) + ", " + PlausibleValueText(p.y) +
                           ") beyond any jaw movement");
    };
    check(d.openingPaths, kMaxFaceSpanMM);
    check(d.closingPaths, kMaxFaceSpanMM);
    check(d.openingVelocity, kMaxSpeedMMPerSecond);
    check(d.closingVelocity, kMaxSpeedMMPerSecond);
}

} // namespace

void ReadJhdData(std::vector<uint8_t> bytes, HorzData& out) {
    ArchiveReader ar(std::move(bytes));
    if (ar.readString() != kJhdMagic)
        throw ArchiveError("not a horizontal data file");
    ReadInto(out, ar);
    CheckValues(out);
}

JhdLoadResult LoadJhdBytes(CHorzDoc& doc, std::vector<uint8_t> bytes, const std::string& path) {
    HorzData loaded;
    try {
        ArchiveReader ar(std::move(bytes));
        if (ar.readString() != kJhdMagic)
            return {JhdLoadStatus::NotJhd, LoadResourceString(kStrNotVelvixFile)};
        ReadInto(loaded, ar);
        CheckValues(loaded);
    } catch (const ArchiveEndOfFile&) {
        return {JhdLoadStatus::EndOfFile, FormatResourceString(kStrFileTruncated, {path})};
    } catch (const ArchiveError& e) {
        return {JhdLoadStatus::Malformed,
                FormatResourceString(kStrFileNotOpened, {path, e.what()})};
    }
    // Everything that can refuse the bytes has run by now, on the local object. The document is
    // first changed below, which keeps a failed load from altering it.
    loaded.ComputeDerivedData();
    // Path and flag first: the listeners told of the new data see the file's document.
    doc.SetPathName(path);
    doc.SetModifiedFlag(false);
    doc.TakeData(std::move(loaded), false);
    return {};
}

JhdLoadResult LoadJhdFile(CHorzDoc& doc, const std::string& path) {
    std::vector<uint8_t> bytes;
    try {
        // The whole file is read before any parsing, so a file that cannot be read gets CannotOpen
        // and bad content gets its status from LoadJhdBytes.
        ArchiveReader ar = ArchiveReader::fromFile(path);
        bytes = ar.readBytes(ar.size());
    } catch (const ArchiveError& e) {
        return {JhdLoadStatus::CannotOpen,
                FormatResourceString(kStrFileNotOpened, {path, e.what()})};
    }
    return LoadJhdBytes(doc, std::move(bytes), path);
}

std::vector<uint8_t> JhdFileBytes(const HorzData& d) {
    ArchiveWriter ar;
    ar.writeString(kJhdMagic);
    ar.writeString(d.date);
    ar.writeString(d.comment);
    ar.writeU8(d.planeType);
    ar.writeString(d.frontalFileName);
    ar.writeString(d.sagittalFileName);
    // A negative count is written as 0, which keeps the loops below and the stored N in agreement.
    const int32_t n = std::max<int32_t>(d.cycleCount, 0);
    ar.writeI32(n);
    ar.writeDouble(d.sagittalFrameRate);
    ar.writeDouble(d.frontalScale);
    ar.writeDouble(d.sagittalScale);
    const std::size_t un = static_cast<std::size_t>(n);
    // A cycle without a stored flag is written as 0, that is, not valid.
    for (std::size_t i = 0; i < un; ++i)
        ar.writeU16(i < d.cycleValid.size() ? d.cycleValid[i] : uint16_t{0});
    for (std::size_t i = 0; i < un; ++i) {
        if (i >= d.rawPoints.size()) {
            ar.writeI32(0);
            continue;
        }
        ar.writeI32(static_cast<int32_t>(d.rawPoints[i].size()));
        for (const PointI& p : d.rawPoints[i])
            ar.writePoint(p);
    }
    for (const auto* lists :
         {&d.openingPaths, &d.closingPaths, &d.openingVelocity, &d.closingVelocity})
        for (std::size_t i = 0; i <= un; ++i)
            WriteRealBlock(ar, *lists, i);
    return ar.takeBytes();
}

bool WriteJhdFile(const HorzData& doc, const std::string& path, std::string* error) {
    return writeFileAtomically(path, JhdFileBytes(doc), error);
}

bool ProduceComparisonFromHorizontal(CKvtAppState& app, const std::string& horizontalPath,
                                     const std::string& comparisonPath) {
    // A document local to this call does the work, because the mean cycle is written from a loaded
    // document with its derived data.
    CHorzDoc doc(app);
    if (!LoadJhdFile(doc, horizontalPath).ok())
        return false;
    return doc.WriteMeanCycleFile(comparisonPath);
}
