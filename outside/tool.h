#pragma once
// The host toolkit's geometry, date and folder helpers (no drawing, no windows).

#include "common/geometry.h"

#include <filesystem>
#include <string>

struct DPOINT {
    double x = 0;
    double y = 0;
};

// A point of two doubles.
class CPointD {
public:
    CPointD() = default;
    CPointD(double px, double py) : x(px), y(py) {}
    CPointD(const CPointD&) = default;
    CPointD& operator=(const CPointD&) = default;

    DPOINT ToDPOINT() const { return {x, y}; }
    friend bool operator==(const CPointD&, const CPointD&) = default;

    double x = 0;
    double y = 0;
};

class CCalcTool {
public:
    // Distance between a and b times `scale`.
    static double Get_Length(const PointI& a, const PointI& b, double scale);
    static double Get_Lengthd(const CPointD& a, const CPointD& b, double scale);
    // Signed angle in degrees at q, turning from the ray q→r to the ray q→p, in frame
    // coordinates (y downwards), in (-180, 180]. With r = q + (100, 0) it is the angle of
    // q→p against the x axis: 90 for a point straight below q. 0 when p or r equals q.
    static double Angle_Cal(const CPointD& p, const CPointD& q, const CPointD& r);
    // Intersection of the lines a1a2 and b1b2 into `out`; non-zero on success, 0 when the
    // lines are parallel or a line is degenerate (then `out` is unchanged).
    static int Get_Cross_Pointd(const CPointD& a1, const CPointD& a2, const CPointD& b1,
                                const CPointD& b2, CPointD& out);
};

// Display text of a stored "%Y%m%d" date: "YYYY/MM/DD"; any other text is returned as it is.
std::string MakeDate(const std::string& date, int style = 0);

// Age at `date` of someone born on `birth` (both "%Y%m%d"): full years and the full months
// after the last birthday. Returns false (years = months = 0) when a date is malformed or
// `date` is before `birth`.
bool CaclAge(const std::string& birth, const std::string& date, int* years, int* months);

// The three date fields behind the patient bar's year, month and day edits.
struct Nengappi {
    std::string year, month, day;
};
// Splits "%Y%m%d" into its fields; a text too short for a date gives three empty fields.
Nengappi SplitNengappi(const std::string& date);
// Joins the fields as "%Y%m%d" (month and day padded to two digits); all empty gives "".
std::string JoinNengappi(const Nengappi& fields);

// `path` with a trailing "/" added when missing (empty stays empty).
std::string LastDelimAdd(const std::string& path);
// Deletes a folder with its contents; true when it no longer exists.
bool DeleteFolder(const std::filesystem::path& path);
