#pragma once
// Records of the host database's patient, photo and analysis tables.
//
// Each field has the width of its fixed-buffer slot in the host suite's record layout
// (terminator included). Values are UTF-8 in memory; when stored, a value is cut to its
// width the way a fixed buffer would cut it: at a NUL, and to at most width - 1 bytes of
// its code page 932 form, always on a character boundary.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One stored row: the table's columns in order, as text.
using RecordRow = std::vector<std::string>;

// Widths of the patient record (offsets 0, 21, 62, 103, 105, 183, 783).
namespace patient_width {
inline constexpr std::size_t kRegNo = 21;
inline constexpr std::size_t kName = 41;
inline constexpr std::size_t kKana = 41;
inline constexpr std::size_t kSex = 2;
inline constexpr std::size_t kBirthDate = 78;
inline constexpr std::size_t kPatientId = 600;
inline constexpr std::size_t kComment = 401; // 200 double-byte characters
} // namespace patient_width

// Widths of the photo record (movie-type code at offset 76).
namespace photo_width {
inline constexpr std::size_t kPatientKey = 21;
inline constexpr std::size_t kPhotoId = 11;
inline constexpr std::size_t kDate = 9;
inline constexpr std::size_t kComment = 35;
inline constexpr std::size_t kOriginalName = 261;
} // namespace photo_width

// Widths of the analysis record (offsets 0, 21, 32, 34, 45, 54, 155).
namespace mova_width {
inline constexpr std::size_t kPatientKey = 21;
inline constexpr std::size_t kAnalysisId = 11;
inline constexpr std::size_t kType = 2;
inline constexpr std::size_t kPhotoId = 11;
inline constexpr std::size_t kDate = 9;
inline constexpr std::size_t kComment = 101;
inline constexpr std::size_t kCycleCount = 12;
} // namespace mova_width

// Length of key 0 of the photo and analysis tables: patient key and identifier.
inline constexpr int kRecordKeyLength = 32;
// Length of key 0 of the patient table: the registration number.
inline constexpr int kPatientKeyLength = 21;

// `text` as a fixed buffer of `width` bytes (terminator included) would hold it: up to the
// first NUL, and at most width - 1 bytes in code page 932, never splitting a character.
// Width 0 gives an empty string.
std::string CutToField(std::string_view text, std::size_t width);

struct PatientRecord {
    std::string m_strRegNo;     // registration number (the patient key)
    std::string m_strName;      // 患者氏名
    std::string m_strKana;      // reading of the name (フリガナ)
    std::string m_strSex;       // "1" = male, anything else female
    std::string m_strBirthDate; // "%Y%m%d"
    std::string m_strPatientId; // 患者ＩＤ
    std::string m_strComment;

    // A copy with every field cut to its width.
    PatientRecord Fitted() const;
    RecordRow ToRow() const;
    static PatientRecord FromRow(const RecordRow& row);
    bool operator==(const PatientRecord&) const = default;
};

struct PhotoRecord {
    std::string m_strPatientKey;
    std::string m_strPhotoId; // ten decimal characters
    std::string m_strDate;    // shooting date "%Y%m%d"
    std::string m_strComment;
    unsigned char m_nMovieType = 0; // 1 ".avi" … 7 ".wmv"; see MovieExtension
    std::string m_strOriginalName;  // file name the movie had before it was registered

    PhotoRecord Fitted() const;
    RecordRow ToRow() const;
    static PhotoRecord FromRow(const RecordRow& row);
    bool operator==(const PhotoRecord&) const = default;
};

struct MovaRecord {
    std::string m_strPatientKey;
    std::string m_strAnalysisId; // ten decimal characters ("%010ld")
    std::string m_strType;       // "0" frontal, "1" sagittal, "2" horizontal, "3" 3-D
    std::string m_strPhotoId;    // "0000000000" for records without a movie
    std::string m_strDate;       // "%Y%m%d"
    std::string m_strComment;
    std::string m_strCycleCount; // decimal text

    MovaRecord Fitted() const;
    RecordRow ToRow() const;
    static MovaRecord FromRow(const RecordRow& row);
    bool operator==(const MovaRecord&) const = default;
};

// File extension of a photo record's movie-type code: 1 ".avi", 2 ".mpg", 3 ".mpeg",
// 4 ".mov", 5 ".mp4", 6 ".3gp", 7 ".wmv"; any other code gives "".
std::string MovieExtension(int movieType);
// The movie-type code of an extension (any case, with or without the dot); 0 when unknown.
int MovieTypeForExtension(std::string extension);
