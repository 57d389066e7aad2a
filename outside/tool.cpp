/*
 * Plane geometry on points, checking and reshaping of eight-digit date texts, and two path
 * helpers, all as functions that keep no state between calls. The display form and the age
 * calculation share one date parser, which checks digits and field ranges but not month lengths;
 * the split into fields looks at the text's length alone.
 */
#include "tool.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

double CCalcTool::Get_Length(const PointI& a, const PointI& b, double scale) {
    // Casting first makes the subtraction run in double, so integer coordinates far apart cannot
    // overflow.
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    return std::sqrt(dx * dx + dy * dy) * scale;
}

double CCalcTool::Get_Lengthd(const CPointD& a, const CPointD& b, double scale) {
    return std::hypot(b.x - a.x, b.y - a.y) * scale;
}

double CCalcTool::Angle_Cal(const CPointD& p, const CPointD& q, const CPointD& r) {
    const double ux = r.x - q.x, uy = r.y - q.y;
    const double vx = p.x - q.x, vy = p.y - q.y;
    if ((ux == 0 && uy == 0) || (vx == 0 && vy == 0))
        return 0;
    // Cross product over dot product: with r - q = (100, 0) and p - q = (0, 50) this is
    // atan2(5000, 0), or 90.
    double deg = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy) * 180.0 / std::numbers::pi;
    // atan2 yields -180 for a negative zero cross product; folding it to 180 keeps one value for a
    // straight angle.
    return deg <= -180.0 ? deg + 360.0 : deg;
}

int CCalcTool::Get_Cross_Pointd(const CPointD& a1, const CPointD& a2, const CPointD& b1,
                                const CPointD& b2, CPointD& out) {
    const double ax = a2.x - a1.x, ay = a2.y - a1.y;
    const double bx = b2.x - b1.x, by = b2.y - b1.y;
    const double den = ax * by - ay * bx;
    if (den == 0)
        return 0;
    // The fraction of the way from a1 to a2, not clamped, so the crossing may lie outside both
    // segments. For (0,0)-(10,0) and (5,-5)-(5,5), den is 100 and t is 0.5, giving (5, 0).
    const double t = ((b1.x - a1.x) * by - (b1.y - a1.y) * bx) / den;
    out = CPointD(a1.x + t * ax, a1.y + t * ay);
    return 1;
}

namespace {

bool parseDate(const std::string& s, int& y, int& m, int& d) {
    if (s.size() != 8)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    y = std::atoi(s.substr(0, 4).c_str());
    m = std::atoi(s.substr(4, 2).c_str());
    d = std::atoi(s.substr(6, 2).c_str());
    return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

} // namespace

std::string MakeDate(const std::string& date, int /*style*/) {
    int y, m, d;
    if (!parseDate(date, y, m, d))
        return date;
    return date.substr(0, 4) + "/" + date.substr(4, 2) + "/" + date.substr(6, 2);
}

bool CaclAge(const std::string& birth, const std::string& date, int* years, int* months) {
    int by, bm, bd, y, m, d;
    int ry = 0, rm = 0;
    bool ok = parseDate(birth, by, bm, bd) && parseDate(date, y, m, d);
    if (ok) {
        ry = y - by;
        // Born 20000520, at 20240310: 24 years and -2 months, then -3 because day 10 is before day
        // 20; borrowing a year gives 23 years 9 months.
        rm = m - bm;
        if (d < bd)
            --rm;
        if (rm < 0) {
            --ry;
            rm += 12;
        }
        // The borrow above also brings a date earlier in the birth year here, as year -1.
        if (ry < 0) {
            ok = false;
            ry = rm = 0;
        }
    }
    if (years)
        *years = ry;
    if (months)
        *months = rm;
    return ok;
}

Nengappi SplitNengappi(const std::string& date) {
    if (date.size() < 8)
        return {};
    return {date.substr(0, 4), date.substr(4, 2), date.substr(6, 2)};
}

std::string JoinNengappi(const Nengappi& f) {
    if (f.year.empty() && f.month.empty() && f.day.empty())
        return {};
    auto pad2 = [](const std::string& s) { return s.size() == 1 ? "0" + s : s; };
    return f.year + pad2(f.month) + pad2(f.day);
}

std::string LastDelimAdd(const std::string& path) {
    if (path.empty() || path.back() == '/')
        return path;
    return path + "/";
}

bool DeleteFolder(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    // The removal's own error is not looked at; a folder that was never there counts as deleted.
    return !std::filesystem::exists(path, ec);
}
