/*
 * Converts the 3-D record to its byte image and back. The format has no field tags, so writer and
 * reader must visit the fields in the same order; a change on one side needs the same change on
 * the other. Both pass one archive through the header fields and then through the block helpers,
 * and the archive's position is all they share. The path-taking functions add disk access around
 * the byte-based ones.
 */
#include "qn3d_file.h"

#include "common/plausible_values.h"

namespace {

void writeBlock(ArchiveWriter& ar, const Qn3dAnalysisBlock& b) {
    ar.writeU8(b.planeType);
    ar.writeDouble(b.scale);
    ar.writeDouble(b.frameRate);
    // The flag count goes out here, but the flags themselves follow the track records, so the
    // reader has to carry the count across them.
    ar.writeI32(static_cast<int32_t>(b.cycleFlags.size()));
    ar.writeI32(b.startFrame);
    ar.writeI32(b.endFrame);
    ar.writeString(b.comment);
    ar.writeString(b.date);
    ar.writeI32(static_cast<int32_t>(b.trackRecords.size()));
    for (const CTrackObject& t : b.trackRecords)
        t.Serialize(ar);
    for (uint16_t f : b.cycleFlags)
        ar.writeU16(f);
}

// A count read from the file, refused when negative or larger than the bytes left could hold.
size_t readCount(ArchiveReader& ar, size_t bytesPerItem) {
    const int32_t n = ar.readI32();
    if (n < 0)
        throw ArchiveError("negative count in the 3-D data file");
    // Dividing avoids an overflowing product, and refusing here stops a damaged count from causing
    // a huge allocation. With 1000 bytes left and 264-byte items, 1000 / 264 = 3, so a count of 4
    // throws.
    if (static_cast<size_t>(n) > ar.remaining() / bytesPerItem)
        throw ArchiveEndOfFile();
    return static_cast<size_t>(n);
}

Qn3dAnalysisBlock readBlock(ArchiveReader& ar) {
    Qn3dAnalysisBlock b;
    b.planeType = ar.readU8();
    b.scale = ar.readDouble();
    b.frameRate = ar.readDouble();
    const int32_t cycles = ar.readI32();
    if (cycles < 0)
        throw ArchiveError("negative cycle count in the 3-D data file");
    b.startFrame = ar.readI32();
    b.endFrame = ar.readI32();
    b.comment = ar.readString();
    b.date = ar.readString();
    b.trackRecords.resize(readCount(ar, CTrackObject::kSerialSize));
    for (CTrackObject& t : b.trackRecords) {
        t.Serialize(ar);
        if (const PointI* p = ImplausiblePoint(t))
            throw ArchiveError("marker position (" + std::to_string(p->x) + ", " +
                               std::to_string(p->y) + ") outside any frame in the 3-D data file");
    }
    // Checked only now, because the records that lay between the count and the flags have been
    // consumed. Each flag takes two bytes.
    if (static_cast<size_t>(cycles) > ar.remaining() / 2)
        throw ArchiveEndOfFile();
    b.cycleFlags.resize(static_cast<size_t>(cycles));
    for (uint16_t& f : b.cycleFlags)
        f = ar.readU16();
    return b;
}

} // namespace

std::vector<uint8_t> Qn3dFileBytes(const Qn3dFile& d) {
    ArchiveWriter ar;
    ar.writeString(kQn3dMagic);
    for (const std::string* s : {&d.date, &d.comment, &d.regNo, &d.patientName, &d.nameReading,
                                 &d.patientId, &d.birthDate})
        ar.writeString(*s);
    ar.writeI32(d.sex);
    ar.writeU8(d.method);
    ar.writeString(d.frontalComparisonPath);
    ar.writeString(d.sagittalComparisonPath);
    for (const Qn3dAnalysisBlock& b : d.blocks)
        writeBlock(ar, b);
    return ar.takeBytes();
}

Qn3dFile ReadQn3dBytes(std::vector<uint8_t> bytes) {
    ArchiveReader ar(std::move(bytes));
    const std::string magic = ar.readString();
    if (magic != kQn3dMagic)
        throw ArchiveError("not a 3-D data file (first string \"" + magic + "\")");
    Qn3dFile d;
    for (std::string* s : {&d.date, &d.comment, &d.regNo, &d.patientName, &d.nameReading,
                           &d.patientId, &d.birthDate})
        *s = ar.readString();
    d.sex = ar.readI32();
    d.method = ar.readU8();
    d.frontalComparisonPath = ar.readString();
    d.sagittalComparisonPath = ar.readString();
    // The number of blocks is fixed by the array and is not stored in the file.
    for (Qn3dAnalysisBlock& b : d.blocks)
        b = readBlock(ar);
    return d;
}

Qn3dFile ReadQn3dFile(const std::filesystem::path& path) {
    ArchiveReader ar = ArchiveReader::fromFile(path);
    return ReadQn3dBytes(ar.readBytes(ar.size()));
}

bool WriteQn3dFile(const std::filesystem::path& path, const Qn3dFile& data, std::string* error) {
    return writeFileAtomically(path, Qn3dFileBytes(data), error);
}
