/*
 * Turns the byte image of an analysis file into a KvtFileContents record and back. Reading takes
 * the version string first, then one of two layouts, whose fields must be read in exactly the
 * stored order because nothing in the stream marks where a field begins. Sizes of records, flags
 * and pixel blocks are compared with the bytes left before memory is taken for them, and
 * impossible values leave as exceptions. Writing knows a single layout, so WriteKvtContents and
 * the version 8 path of readCurrentLayout have to change together.
 */
#include "kvt_file.h"

#include "common/plausible_values.h"
#include "kvt/document/slots.h"

#include <algorithm>
#include <cmath>

namespace {

// A count read from the file; negative counts mean the file is not an analysis file.
int32_t readCount(ArchiveReader& ar, const char* what) {
    const int32_t n = ar.readI32();
    if (n < 0)
        throw ArchiveError(std::string("negative ") + what + " in analysis file");
    return n;
}

// Refuses a count whose items cannot fit in the rest of the file before allocating them.
void requireBytes(const ArchiveReader& ar, int64_t count, int64_t itemSize) {
    // The product is formed in 64 bits so that a large count cannot wrap around and pass. A count
    // of 1,000,000 with 32-byte items needs 32,000,000 bytes; exactly that many left is enough.
    // Failing here counts as a file that ends early, not as a malformed one.
    if (count * itemSize > static_cast<int64_t>(ar.remaining()))
        throw ArchiveEndOfFile();
}

// Both track readers end with this check, so records of either layout pass the same test before
// their points are measured or handed out. The first implausible point stops the load and is named
// in the message.
void checkTracks(const KvtFileContents& c) {
    for (const CTrackObject& t : c.m_arrTrack)
        if (const PointI* p = ImplausiblePoint(t))
            throw ArchiveError("marker position (" + std::to_string(p->x) + ", " +
                               std::to_string(p->y) + ") outside any frame in analysis file");
}

// A calibrated analysis whose markers lie further apart than any face can is refused: its
// paths would be metres long and cost without bound to draw.
void checkSpan(const KvtFileContents& c) {
    double width = 0;
    // Version 8 states which slots are in use, so the span is measured over those. Older files
    // fill just four points per record, and only these are measured; the rest hold their
    // constructed values.
    if (c.versionNumber == 8) {
        width = SlotSpanPixels(c.m_arrTrack, c.m_nSlotCount, c.m_bChaseHorz != 0);
    } else {
        PointSpan span;
        for (const CTrackObject& t : c.m_arrTrack)
            for (const PointI* p : {&t.m_ptUpper, &t.m_ptLower[0], &t.m_ptUpperRight,
                                    &t.m_ptUpperLeft})
                span.Add(*p);
        width = span.Width();
    }
    // Needs both the records and the calibration, which is stored after them, so it can run only
    // once the layout has been read.
    if (!IsPlausibleSpan(width, c.m_dPixelsPerMM))
        throw ArchiveError("calibration " + PlausibleValueText(c.m_dPixelsPerMM) +
                           " with markers " + PlausibleValueText(width) +
                           " pixels apart in analysis file: " + SpanRangeText());
}

// 0 is "not calibrated"; anything else must be a plausible scale.
double readPixelsPerMM(ArchiveReader& ar) {
    const double v = ar.readDouble();
    // NaN compares unequal to 0, so it goes to the range test and is not taken for "not
    // calibrated".
    if (v != 0 && !IsPlausiblePixelsPerMM(v))
        throw ArchiveError("calibration " + PlausibleValueText(v) +
                           " in analysis file: " + PixelsPerMMRangeText());
    return v;
}

tagTrackPoint readSample(ArchiveReader& ar) {
    tagTrackPoint s;
    s.nWidth = ar.readI32();
    s.nHeight = ar.readI32();
    s.nStride = ar.readI32();
    s.ptPos = ar.readPoint();
    s.rcSample = ar.readRect();
    s.nLimit = ar.readI32();
    if (s.nStride < 0 || s.nHeight < 0)
        throw ArchiveError("negative sample size in analysis file");
    // The length of the pixel block is not stored; it follows from stride and height. Both are
    // known to be non-negative here, and 64 bits are needed: 70,000 by 70,000 gives 4,900,000,000,
    // beyond an int32.
    const int64_t bytes = int64_t{s.nStride} * s.nHeight;
    requireBytes(ar, bytes, 1);
    s.hImage = ar.readBytes(static_cast<size_t>(bytes));
    return s;
}

void writeSample(ArchiveWriter& ar, const tagTrackPoint& s) {
    ar.writeI32(s.nWidth);
    ar.writeI32(s.nHeight);
    ar.writeI32(s.nStride);
    ar.writePoint(s.ptPos);
    ar.writeRect(s.rcSample);
    ar.writeI32(s.nLimit);
    // The block must have exactly the length the reader will derive from the header, or every
    // later field would shift. With stride 4 and height 3 it is 12 bytes: a 10-byte image gets two
    // zero bytes at the end, a 15-byte image loses its last three.
    const int64_t bytes = s.nStride > 0 && s.nHeight > 0 ? int64_t{s.nStride} * s.nHeight : 0;
    std::vector<uint8_t> block(static_cast<size_t>(bytes), 0);
    std::copy_n(s.hImage.begin(), std::min(block.size(), s.hImage.size()), block.begin());
    ar.writeBytes(block);
}

// m_nSlotCount must be final before this runs: version 8 has just read it, older versions rely on
// the record's default of 4.
void readSamples(ArchiveReader& ar, KvtFileContents& c) {
    c.m_pSamples.clear();
    for (int i = 0; i < c.m_nSlotCount; ++i)
        c.m_pSamples.push_back(readSample(ar));
}

// Full records of version 0.0.0.8.
void readTracks(ArchiveReader& ar, KvtFileContents& c) {
    requireBytes(ar, c.trackCount, CTrackObject::kSerialSize);
    c.m_arrTrack.assign(static_cast<size_t>(c.trackCount), CTrackObject());
    for (CTrackObject& t : c.m_arrTrack)
        t.Serialize(ar);
    checkTracks(c);
}

// The four points per frame of the older versions; the other points stay as constructed.
void readFourPointTracks(ArchiveReader& ar, KvtFileContents& c) {
    // Four points of two int32 each make 32 bytes per frame, so 100 frames need 3,200 bytes.
    requireBytes(ar, c.trackCount, 4 * 8);
    c.m_arrTrack.assign(static_cast<size_t>(c.trackCount), CTrackObject());
    for (CTrackObject& t : c.m_arrTrack) {
        t.m_ptUpper = ar.readPoint();
        t.m_ptLower[0] = ar.readPoint();
        t.m_ptUpperRight = ar.readPoint();
        t.m_ptUpperLeft = ar.readPoint();
    }
    checkTracks(c);
}

// Flags are stored as a count followed by two bytes each. The count is taken as stored and is not
// compared with the frames or the range.
void readCycleFlags(ArchiveReader& ar, KvtFileContents& c) {
    const int32_t n = readCount(ar, "cycle flag count");
    requireBytes(ar, n, 2);
    c.m_arrCycleEnabled.resize(static_cast<size_t>(n));
    for (uint16_t& f : c.m_arrCycleEnabled)
        f = ar.readU16();
}

void readDetection(ArchiveReader& ar, KvtFileContents& c) {
    // The ranges carry no count of their own; there is one per slot.
    c.m_pSearchRects.clear();
    for (int i = 0; i < c.m_nSlotCount; ++i)
        c.m_pSearchRects.push_back(ar.readRect());
    c.m_nDetectMode = ar.readI32();
    c.m_nColorTolerance = ar.readI32();
    c.m_dJudgeRate = ar.readDouble();
    // A file may end right after the judge rate. The method is then 0, and the flag tells that
    // apart from a stored 0.
    c.hasCycleMethod = !ar.atEnd();
    c.m_nCycleMethod = c.hasCycleMethod ? ar.readI16() : 0;
}

// A sub-pixel coordinate: unset (-1) or within the range of any frame's pixels.
bool IsPlausibleCoordinate(double v) {
    // -1 is tested on its own because it lies below the lower limit: -0.5 and -1 are accepted,
    // -0.7 is refused.
    return v == -1 || (std::isfinite(v) && v >= -0.5 && v <= 65535.5);
}

void readPrecise(ArchiveReader& ar, KvtFileContents& c) {
    if (ar.readU32() != kKvtPreciseTag)
        throw ArchiveError("unknown block after the analysis in analysis file");
    const int32_t records = readCount(ar, "sub-pixel record count");
    const int16_t slots = ar.readI16();
    // The centres run parallel to the records and slots already read, so both counts must match.
    // This also keeps the slot count non-negative for the size casts below.
    if (records != c.trackCount || slots != c.m_nSlotCount)
        throw ArchiveError("sub-pixel block of " + std::to_string(records) + " records and " +
                           std::to_string(slots) + " slots in analysis file");
    // Each point is two doubles: 200 records with 2 slots need 6,400 bytes.
    requireBytes(ar, int64_t{records} * slots, 16);
    c.m_arrPrecise.assign(static_cast<size_t>(records),
                          std::vector<PointD>(static_cast<size_t>(slots)));
    for (std::vector<PointD>& record : c.m_arrPrecise)
        for (PointD& p : record) {
            p.x = ar.readDouble();
            p.y = ar.readDouble();
            if (!IsPlausibleCoordinate(p.x) || !IsPlausibleCoordinate(p.y))
                throw ArchiveError("sub-pixel marker position outside any frame in analysis file");
        }
}

// Versions 0.0.0.5 … 0.0.0.8.
void readCurrentLayout(ArchiveReader& ar, KvtFileContents& c) {
    // Each version adds to the one before: 6 the rotation, 7 the detection settings, 8 the slot
    // configuration, full records and the optional sub-pixel block.
    const int v = c.versionNumber;
    c.m_strDate = ar.readString();
    c.m_strComment = ar.readString();
    c.m_nDirection = ar.readU8();
    if (v >= 6)
        c.m_nRotation = ar.readI32();
    c.m_strMovieName = ar.readString();
    c.trackCount = readCount(ar, "frame count");
    c.m_nSampleFrame = ar.readI32();
    c.m_nStartFrame = ar.readI32();
    c.m_nEndFrame = ar.readI32();
    // Must precede the samples, whose number depends on it. Below version 8 the record keeps its
    // defaults of 0, 1 and 4.
    if (v == 8) {
        c.m_bChaseHorz = ar.readI32();
        c.m_nPointUsed = ar.readI16();
        c.m_nSlotCount = ar.readI16();
        if (c.m_nSlotCount < 0)
            throw ArchiveError("negative slot count in analysis file");
    }
    readSamples(ar, c);
    if (v == 8)
        readTracks(ar, c);
    else
        readFourPointTracks(ar, c);
    c.m_dPixelsPerMM = readPixelsPerMM(ar);
    readCycleFlags(ar, c);
    if (v >= 7)
        readDetection(ar, c);
    // The block can only follow a stored cycle method; no bytes left simply means that there are
    // no sub-pixel centres.
    if (v == 8 && c.hasCycleMethod && !ar.atEnd())
        readPrecise(ar, c);
}

// Versions 0.0.0.2 … 0.0.0.4.
void readLegacyLayout(ArchiveReader& ar, KvtFileContents& c) {
    c.m_strMovieName = ar.readString();
    c.trackCount = readCount(ar, "frame count");
    c.m_strDate = ar.readString();
    // Read only to move past it, so a negative value does not refuse the file.
    c.legacyTrackCount = ar.readI32();
    c.m_nDirection = ar.readU8();
    c.m_nSampleFrame = ar.readI32();
    c.m_nStartFrame = ar.readI32();
    c.m_nEndFrame = ar.readI32();
    readSamples(ar, c);
    readFourPointTracks(ar, c);
    // Version 2 ends with the track records, which leaves the calibration at 0.
    if (c.versionNumber == 2)
        return;
    c.m_dPixelsPerMM = readPixelsPerMM(ar);
    const int32_t k = readCount(ar, "pair count");
    requireBytes(ar, k, 8);
    for (int32_t i = 0; i < k; ++i) {
        // The first number is read in its own statement because C++ does not fix the order in
        // which call arguments are evaluated; two reads inside the call could swap the pair.
        const int32_t a = ar.readI32();
        c.legacyPairs.emplace_back(a, ar.readI32());
    }
}

} // namespace

int KvtVersionNumber(const std::string& version) {
    static const std::string prefix = "KVT 0.0.0.";
    if (version.size() != prefix.size() + 1 || version.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const char d = version.back();
    return d >= '2' && d <= '8' ? d - '0' : 0;
}

bool ReadKvtContents(ArchiveReader& ar, KvtFileContents& out) {
    // Filled locally and moved out at the end, so an exception leaves `out` as it was.
    KvtFileContents c;
    c.m_strVersion = ar.readString();
    c.versionNumber = KvtVersionNumber(c.m_strVersion);
    if (c.versionNumber == 0) {
        out = std::move(c);
        return false;
    }
    if (c.versionNumber >= 5)
        readCurrentLayout(ar, c);
    else
        readLegacyLayout(ar, c);
    checkSpan(c);
    out = std::move(c);
    return true;
}

std::vector<uint8_t> WriteKvtContents(const KvtFileContents& in) {
    ArchiveWriter ar;
    // This one clamped count governs the stored slot count, samples, ranges and sub-pixel points,
    // which keeps them consistent whatever the vectors hold.
    const int slots = std::max<int>(in.m_nSlotCount, 0);
    ar.writeString(kKvtVersionCurrent);
    ar.writeString(in.m_strDate);
    ar.writeString(in.m_strComment);
    ar.writeU8(in.m_nDirection);
    ar.writeI32(in.m_nRotation);
    ar.writeString(in.m_strMovieName);
    // The count comes from the vector, not from trackCount, so it matches the records written
    // below.
    ar.writeI32(static_cast<int32_t>(in.m_arrTrack.size()));
    ar.writeI32(in.m_nSampleFrame);
    ar.writeI32(in.m_nStartFrame);
    ar.writeI32(in.m_nEndFrame);
    ar.writeI32(in.m_bChaseHorz);
    ar.writeI16(in.m_nPointUsed);
    ar.writeI16(static_cast<int16_t>(slots));
    for (int i = 0; i < slots; ++i)
        writeSample(ar, static_cast<size_t>(i) < in.m_pSamples.size() ? in.m_pSamples[i]
                                                                      : tagTrackPoint());
    for (const CTrackObject& t : in.m_arrTrack)
        t.Serialize(ar);
    ar.writeDouble(in.m_dPixelsPerMM);
    ar.writeI32(static_cast<int32_t>(in.m_arrCycleEnabled.size()));
    for (uint16_t f : in.m_arrCycleEnabled)
        ar.writeU16(f);
    for (int i = 0; i < slots; ++i)
        ar.writeRect(static_cast<size_t>(i) < in.m_pSearchRects.size() ? in.m_pSearchRects[i]
                                                                       : RectI());
    ar.writeI32(in.m_nDetectMode);
    ar.writeI32(in.m_nColorTolerance);
    ar.writeDouble(in.m_dJudgeRate);
    // Written every time, since the reader looks for the sub-pixel block only after a cycle
    // method.
    ar.writeI16(in.m_nCycleMethod);
    if (!in.m_arrPrecise.empty()) {
        ar.writeU32(kKvtPreciseTag);
        ar.writeI32(static_cast<int32_t>(in.m_arrTrack.size()));
        ar.writeI16(static_cast<int16_t>(slots));
        for (size_t f = 0; f < in.m_arrTrack.size(); ++f)
            for (size_t s = 0; s < static_cast<size_t>(slots); ++s) {
                // Short or missing entries are filled with unset points, so the block always holds
                // records times slots points, as its header says.
                const PointD p = f < in.m_arrPrecise.size() && s < in.m_arrPrecise[f].size()
                                     ? in.m_arrPrecise[f][s]
                                     : PointD();
                ar.writeDouble(p.x);
                ar.writeDouble(p.y);
            }
    }
    return ar.takeBytes();
}
