/*
 * Fills comparison slots from comparison data and lists the analyses of a folder that can be put
 * into them. Filling brings the points to millimetres and then derives the vertical extent and the
 * bounds from the opening and closing points together. Listing first reads each candidate file in
 * full; only when that fails does it read the start of the file again to collect the leading
 * fields for a row marked unreadable. Archive errors are caught file by file, so a file cut short
 * costs its own row some fields and the listing goes on.
 */
#include "kvt/views/compare_slots.h"

#include "common/archive.h"
#include "kvt/document/kvt_file.h"
#include "kvt/horizontal/jhd_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

// After this call the y extent and the bounds may still describe the previous path, so test
// m_bSlotLoaded before using them.
void ClearSlot(CompareSlot& slot) {
    slot.m_arrSlotOpen.clear();
    slot.m_arrSlotClose.clear();
    slot.m_strSlotDate.clear();
    slot.m_strSlotComment.clear();
    slot.m_strSlotName.clear();
    slot.m_dSlotScale = 0;
    slot.m_nSlotPlane = 0;
    slot.m_bSlotLoaded = 0;
}

void FillSlot(CompareSlot& slot, const ComparisonData& data, const std::string& name) {
    ClearSlot(slot);
    // ClearSlot leaves these two alone; without the reset a slot that ends up empty would keep the
    // extent of the path before it.
    slot.m_dSlotMinY = 0;
    slot.m_dSlotMaxY = 0;
    slot.m_strSlotDate = data.date;
    slot.m_strSlotComment = data.comment;
    slot.m_nSlotPlane = data.plane;
    slot.m_dSlotScale = data.scale;
    slot.m_strSlotName = name;

    // Points of this kind are copied unchanged, while the other kind needs a reference point and a
    // positive finite scale. Data that fits neither branch leaves both lists empty and the slot
    // not loaded.
    if (data.magic == kKvdcMagic) {
        slot.m_arrSlotOpen = data.opening;
        slot.m_arrSlotClose = data.closing;
    } else if (data.magic == kKvcMagic && !data.opening.empty() && std::isfinite(data.scale) &&
               data.scale > 0) {
        // Pixels relative to the first opening point (the closed mouth), then millimetres.
        const CPointD ref = data.opening.front();
        // With the reference at (100, 200) and a scale of 4, the pixel point (108, 190) becomes
        // (2, -2.5).
        auto mm = [&](const CPointD& p) {
            return CPointD((p.x - ref.x) / data.scale, (p.y - ref.y) / data.scale);
        };
        // The reference is stored as an exact zero, so the loop over the opening points starts at
        // 1. The closing points share that reference and are all converted.
        slot.m_arrSlotOpen.emplace_back(0, 0);
        for (size_t i = 1; i < data.opening.size(); ++i)
            slot.m_arrSlotOpen.push_back(mm(data.opening[i]));
        for (const CPointD& p : data.closing)
            slot.m_arrSlotClose.push_back(mm(p));
    }
    // The opening points alone decide; the front() calls below rely on this check.
    slot.m_bSlotLoaded = slot.m_arrSlotOpen.empty() ? 0 : 1;
    if (!slot.m_bSlotLoaded)
        return;

    double minX = slot.m_arrSlotOpen.front().x, maxX = minX;
    double minY = slot.m_arrSlotOpen.front().y, maxY = minY;
    for (const auto* list : {&slot.m_arrSlotOpen, &slot.m_arrSlotClose}) {
        for (const CPointD& p : *list) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    slot.m_dSlotMinY = minY;
    slot.m_dSlotMaxY = maxY;
    // The bounds hold only the height, moved to start at 0: y values from -2.5 to 30 give 32.5 + 5
    // = 37.5 as the upper limit. The real y range stays in m_dSlotMinY and m_dSlotMaxY.
    slot.m_dSlotBounds = {minX, 0, maxX, (maxY - minY) + 5};
}

namespace {

// The leading fields never need more than the first strings of a file.
constexpr size_t kLeadingBytes = 64 * 1024;

// A file that cannot be opened gives an empty vector. One shorter than the limit is no error: the
// buffer is cut to the bytes actually read, so the reader sees the true end and not padding zeros.
std::vector<uint8_t> ReadPrefix(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::vector<uint8_t> bytes(kLeadingBytes);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

bool HasKvtExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    // The cast to unsigned char matters because tolower is undefined for negative values. ".KVT"
    // is accepted as well.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".kvt";
}

// Tells which order of leading fields and which full reader apply to a file.
enum class FileFamily { Other, OldAnalysis, Analysis, Horizontal };

FileFamily FamilyOf(const std::string& version) {
    const int v = KvtVersionNumber(version);
    if (v == 4)
        return FileFamily::OldAnalysis;
    if (v >= 5 && v <= 8)
        return FileFamily::Analysis;
    return version == "JHD 0.0.0.1" ? FileFamily::Horizontal : FileFamily::Other;
}

// The fields after the version string, as far as `ar` holds them (throws at its end).
void ReadLeading(ArchiveReader& ar, FileFamily family, ComparableAnalysis& row) {
    // The archive is read in sequence, so unused fields must still be read to reach the next one.
    // Each value goes into the row at once, so after an exception the fields read before it are
    // kept.
    if (family == FileFamily::OldAnalysis) {
        ar.readString(); // movie name
        ar.readI32();
        row.date = ar.readString();
        ar.readI32();
        row.plane = ar.readU8();
    } else {
        row.date = ar.readString();
        row.comment = ar.readString();
        row.plane = ar.readU8();
    }
}

// The row of a file that reads to its end; nothing when it does not (or is not listed).
std::optional<ComparableAnalysis> ReadWholeRow(const fs::path& path) {
    try {
        std::vector<uint8_t> bytes = readFileBytes(path);
        std::string version;
        {
            // The version string alone, to pick the reader.
            const size_t head = std::min<size_t>(bytes.size(), 256);
            // The probe gets its own copy of the head, so the whole buffer can still be moved into
            // the real reader, which starts again at the first byte.
            ArchiveReader probe(std::vector<uint8_t>(bytes.begin(),
                                                     bytes.begin() + static_cast<std::ptrdiff_t>(head)));
            version = probe.readString();
        }
        const FileFamily family = FamilyOf(version);
        ComparableAnalysis row;
        row.name = path.stem().string();
        if (family == FileFamily::Horizontal) {
            // Read as the horizontal window reads it, values checked.
            HorzData data;
            ReadJhdData(std::move(bytes), data);
            row.date = data.date;
            row.comment = data.comment;
            row.plane = data.planeType;
            return row;
        }
        if (family == FileFamily::Other)
            return std::nullopt;
        ArchiveReader ar(std::move(bytes));
        KvtFileContents contents;
        if (!ReadKvtContents(ar, contents))
            return std::nullopt;
        row.date = contents.m_strDate;
        row.comment = contents.m_strComment;
        row.plane = contents.m_nDirection;
        return row;
    } catch (const ArchiveError&) {
        return std::nullopt;
    }
}

} // namespace

bool ReadLeadingFields(const fs::path& path, ComparableAnalysis* out) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    try {
        ArchiveReader ar(ReadPrefix(path));
        const FileFamily family = FamilyOf(ar.readString());
        if (family == FileFamily::Other)
            return false;
        // Filled locally first, so that `out` is untouched when a field cannot be read.
        ComparableAnalysis row;
        row.name = path.stem().string();
        ReadLeading(ar, family, row);
        out->name = std::move(row.name);
        out->plane = row.plane;
        out->date = std::move(row.date);
        out->comment = std::move(row.comment);
        return true;
    } catch (const ArchiveError&) {
        return false;
    }
}

std::vector<ComparableAnalysis> ListComparableAnalyses(const fs::path& folder) {
    std::vector<ComparableAnalysis> rows;
    std::error_code ec;
    // The error code form makes a missing or inaccessible folder give an empty list instead of an
    // exception.
    fs::directory_iterator it(folder, ec);
    if (ec)
        return rows;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::path& path = it->path();
        std::error_code typeError;
        if (!HasKvtExtension(path) || !fs::is_regular_file(path, typeError))
            continue;
        if (std::optional<ComparableAnalysis> row = ReadWholeRow(path)) {
            rows.push_back(std::move(*row));
            continue;
        }
        // Not readable: listed, marked, with the fields that precede the damage.
        ComparableAnalysis row;
        row.name = path.stem().string();
        // Set before reading, so it survives when the file ends before its plane. A file cut right
        // after its date keeps the date, an empty comment and 255.
        row.plane = 255;
        row.readable = false;
        bool listed = false;
        try {
            ArchiveReader ar(ReadPrefix(path));
            const FileFamily family = FamilyOf(ar.readString());
            // Decided before the remaining fields are read: an exception in ReadLeading still
            // leaves the row listed, while one in the version string drops the file.
            listed = family != FileFamily::Other;
            if (listed)
                ReadLeading(ar, family, row);
        } catch (const ArchiveError&) {
            // Ends inside the leading fields: what was read stays.
        }
        if (!listed)
            continue;
        rows.push_back(std::move(row));
    }
    return rows;
}
