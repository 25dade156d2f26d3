#include "platform/ado/datetime.h"

#include <cmath>
#include <cstdio>

namespace kw::ado {
namespace {

// Days between 1970-01-01 and the automation date's day 0 (1899-12-30).
constexpr long kEpochOffset = 25569;

// Proleptic Gregorian calendar conversions (days relative to 1970-01-01).
long DaysFromCivil(long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// DaysFromCivil for years from 1 on, in unsigned arithmetic (cheaper than the signed form, which
// every date read from text would otherwise pay for).
long DaysFromCivilAD(unsigned y, unsigned m, unsigned d) {
    y -= m <= 2;
    const unsigned era = y / 400;
    const unsigned yoe = y - era * 400;
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<long>(era) * 146097 + static_cast<long>(doe) - 719468;
}

// The automation date of a day (counted from the automation date's day 0) and a time of day.
Date DateOf(long days, const CivilTime& c) {
    const double time = (c.hour * 3600.0 + c.minute * 60.0 + c.second) / 86400.0;
    return Date{days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time};
}

void CivilFromDays(long z, int& y, int& m, int& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long yy = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Reads the Len digits at pos. The width is fixed at compile time so the loop unrolls: date texts
// are read for every date cell of every row fetched.
template <std::size_t Len>
bool ReadInt(std::string_view s, std::size_t pos, int& out) {
    if (pos + Len > s.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + Len; ++i) {
        const unsigned d = static_cast<unsigned char>(s[i]) - static_cast<unsigned>('0');
        if (d > 9) return false;
        v = v * 10 + static_cast<int>(d);
    }
    out = v;
    return true;
}

// The two digits at p as a number; -1 when either is not a digit.
int TwoDigits(const char* p) {
    const unsigned a = static_cast<unsigned char>(p[0]) - static_cast<unsigned>('0');
    const unsigned b = static_cast<unsigned char>(p[1]) - static_cast<unsigned>('0');
    return a <= 9 && b <= 9 ? static_cast<int>(a * 10 + b) : -1;
}

bool ValidDate(int y, int m, int d) {
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    if (d <= 28) return true;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + ((m == 2 && leap) ? 1 : 0);
}

// Reads "hh:nn:ss" with an optional fraction of a second at pos; values are kept to the whole
// second, so the fraction is dropped.
bool ReadTime(std::string_view s, std::size_t pos, CivilTime& c, double& fraction) {
    if (!ReadInt<2>(s, pos, c.hour) || s.size() < pos + 8 || s[pos + 2] != ':' ||
        !ReadInt<2>(s, pos + 3, c.minute) || s[pos + 5] != ':' || !ReadInt<2>(s, pos + 6, c.second))
        return false;
    if (c.hour > 23 || c.minute > 59 || c.second > 59) return false;
    std::size_t i = pos + 8;
    fraction = 0;
    if (i < s.size() && s[i] == '.') {
        double scale = 0.1;
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            fraction += (s[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
    }
    return i == s.size();
}

}  // namespace

CivilTime ToCivil(Date date) {
    double v = date.value;
    double whole = std::trunc(v);
    double frac = std::fabs(v - whole);
    long days = static_cast<long>(whole);
    long secs = std::lround(frac * 86400.0);
    if (secs >= 86400) {
        secs -= 86400;
        days += 1;
    }
    CivilTime c;
    CivilFromDays(days - kEpochOffset, c.year, c.month, c.day);
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>((secs / 60) % 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

Date FromCivil(const CivilTime& c) {
    return DateOf(
        DaysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day)) +
            kEpochOffset,
        c);
}

std::string StoredDateText(Date d) {
    const CivilTime c = ToCivil(d);
    const bool zeroDate = c.year == 1899 && c.month == 12 && c.day == 30;
    const bool zeroTime = c.hour == 0 && c.minute == 0 && c.second == 0;
    char buf[40];
    if (zeroDate) {
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", c.hour, c.minute, c.second);
    } else if (zeroTime) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
    } else {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day,
                      c.hour, c.minute, c.second);
    }
    return buf;
}

std::string TimestampText(Date d) {
    const CivilTime c = ToCivil(d);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    return buf;
}

std::optional<Date> ParseDateText(std::string_view s) {
    CivilTime c;
    if (s.size() == 19 && s[4] == '-' && s[7] == '-' && (s[10] == ' ' || s[10] == 'T') &&
        s[13] == ':' && s[16] == ':') {
        // "yyyy-mm-dd hh:nn:ss", the form every stored time takes, read in one pass.
        const char* p = s.data();
        const int century = TwoDigits(p), year = TwoDigits(p + 2);
        c.month = TwoDigits(p + 5);
        c.day = TwoDigits(p + 8);
        c.hour = TwoDigits(p + 11);
        c.minute = TwoDigits(p + 14);
        c.second = TwoDigits(p + 17);
        if ((century | year | c.month | c.day | c.hour | c.minute | c.second) < 0)
            return std::nullopt;
        c.year = century * 100 + year;
        if (!ValidDate(c.year, c.month, c.day) || c.hour > 23 || c.minute > 59 || c.second > 59)
            return std::nullopt;
        return DateOf(DaysFromCivilAD(static_cast<unsigned>(c.year), static_cast<unsigned>(c.month),
                                      static_cast<unsigned>(c.day)) +
                          kEpochOffset,
                      c);
    }
    double fraction = 0;
    if (s.size() >= 8 && s[2] == ':') {
        if (!ReadTime(s, 0, c, fraction)) return std::nullopt;
    } else {
        if (s.size() < 10 || !ReadInt<4>(s, 0, c.year) || s[4] != '-' ||
            !ReadInt<2>(s, 5, c.month) || s[7] != '-' || !ReadInt<2>(s, 8, c.day))
            return std::nullopt;
        if (!ValidDate(c.year, c.month, c.day)) return std::nullopt;
        if (s.size() > 10) {
            if (s[10] != ' ' && s[10] != 'T') return std::nullopt;
            if (!ReadTime(s, 11, c, fraction)) return std::nullopt;
        }
    }
    return FromCivil(c);
}

}  // namespace kw::ado
