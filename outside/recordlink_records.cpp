/*
 * Cuts and converts the values of patient, photo and analysis records. On the way to storage,
 * Fitted cuts each text to its field width and ToRow lays the fields out as column text; FromRow
 * rebuilds a record from such a row by index. The functions of one record must therefore keep the
 * same field order, that of the struct's members. Two further functions translate between
 * movie-type codes and file extensions.
 */
#include "recordlink_records.h"

#include "common/codepage.h"

#include <charconv>

namespace {

// Returns the byte count of the character at pos, which must lie inside s. The lead byte's high
// bits give it: 0xE3 & 0xF0 is 0xE0, so 3. The result is at least 1, which keeps the loop in
// CutToField advancing over malformed text.
std::size_t utf8SequenceLength(std::string_view s, std::size_t pos) {
    auto lead = static_cast<unsigned char>(s[pos]);
    std::size_t n = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 1;
    // A sequence cut short or with a bad continuation byte counts as one byte.
    if (pos + n > s.size())
        return 1;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[pos + i]) & 0xC0) != 0x80)
            return 1;
    return n;
}

// A row with too few columns yields empty text instead of an out-of-range access.
std::string field(const RecordRow& row, std::size_t i) {
    return i < row.size() ? row[i] : "";
}

} // namespace

std::string CutToField(std::string_view text, std::size_t width) {
    if (width == 0)
        return {};
    text = text.substr(0, text.find('\0'));
    // One byte is reserved for the terminator, so a width of 2 holds a single byte.
    const std::size_t limit = width - 1;
    // A character never takes more bytes in code page 932 than in UTF-8.
    if (text.size() <= limit || utf8ToCp932(text).size() <= limit)
        return std::string(text);
    std::size_t used = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t n = utf8SequenceLength(text, pos);
        std::size_t bytes = utf8ToCp932(text.substr(pos, n)).size();
        // Widths count code page 932 bytes while pos counts UTF-8 bytes. With width 11 the limit
        // is 10: of six hiragana, five fit (10 bytes, 15 in UTF-8) and the sixth would make 12.
        if (used + bytes > limit)
            break;
        used += bytes;
        pos += n;
    }
    return std::string(text.substr(0, pos));
}

PatientRecord PatientRecord::Fitted() const {
    using namespace patient_width;
    return {CutToField(m_strRegNo, kRegNo),         CutToField(m_strName, kName),
            CutToField(m_strKana, kKana),           CutToField(m_strSex, kSex),
            CutToField(m_strBirthDate, kBirthDate), CutToField(m_strPatientId, kPatientId),
            CutToField(m_strComment, kComment)};
}

RecordRow PatientRecord::ToRow() const {
    return {m_strRegNo,     m_strName,      m_strKana,   m_strSex,
            m_strBirthDate, m_strPatientId, m_strComment};
}

PatientRecord PatientRecord::FromRow(const RecordRow& row) {
    return {field(row, 0), field(row, 1), field(row, 2), field(row, 3),
            field(row, 4), field(row, 5), field(row, 6)};
}

PhotoRecord PhotoRecord::Fitted() const {
    using namespace photo_width;
    return {CutToField(m_strPatientKey, kPatientKey),
            CutToField(m_strPhotoId, kPhotoId),
            CutToField(m_strDate, kDate),
            CutToField(m_strComment, kComment),
            m_nMovieType,
            CutToField(m_strOriginalName, kOriginalName)};
}

RecordRow PhotoRecord::ToRow() const {
    // The code is widened to int here, so 7 becomes the text "7" rather than a control character.
    return {m_strPatientKey,  m_strPhotoId, m_strDate, m_strComment, std::to_string(m_nMovieType),
            m_strOriginalName};
}

PhotoRecord PhotoRecord::FromRow(const RecordRow& row) {
    PhotoRecord r{field(row, 0), field(row, 1), field(row, 2), field(row, 3), 0, field(row, 5)};
    const std::string type = field(row, 4);
    int value = 0;
    // Text that is not a number, or is too large for int, leaves value at 0, a code without an
    // extension. The cast below keeps the low eight bits, so 300 would become 44.
    std::from_chars(type.data(), type.data() + type.size(), value);
    r.m_nMovieType = static_cast<unsigned char>(value);
    return r;
}

MovaRecord MovaRecord::Fitted() const {
    using namespace mova_width;
    return {CutToField(m_strPatientKey, kPatientKey),
            CutToField(m_strAnalysisId, kAnalysisId),
            CutToField(m_strType, kType),
            CutToField(m_strPhotoId, kPhotoId),
            CutToField(m_strDate, kDate),
            CutToField(m_strComment, kComment),
            CutToField(m_strCycleCount, kCycleCount)};
}

RecordRow MovaRecord::ToRow() const {
    return {m_strPatientKey, m_strAnalysisId, m_strType,      m_strPhotoId,
            m_strDate,       m_strComment,    m_strCycleCount};
}

MovaRecord MovaRecord::FromRow(const RecordRow& row) {
    return {field(row, 0), field(row, 1), field(row, 2), field(row, 3),
            field(row, 4), field(row, 5), field(row, 6)};
}

std::string MovieExtension(int movieType) {
    static const char* const kExtensions[] = {".avi", ".mpg", ".mpeg", ".mov",
                                              ".mp4", ".3gp", ".wmv"};
    // Codes start at 1 and the array at 0; this range must change together with the list and the
    // loop in MovieTypeForExtension.
    if (movieType < 1 || movieType > 7)
        return {};
    return kExtensions[movieType - 1];
}

int MovieTypeForExtension(std::string extension) {
    // Brings the text to the table's form, dot first and ASCII lower case: "MP4" becomes ".mp4"
    // and gives 5. Empty text gets no dot and matches nothing.
    if (!extension.empty() && extension[0] != '.')
        extension = "." + extension;
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (int code = 1; code <= 7; ++code)
        if (MovieExtension(code) == extension)
            return code;
    return 0;
}
