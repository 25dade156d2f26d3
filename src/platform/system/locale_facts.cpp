#include "platform/system/locale_facts.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kw {

namespace {

struct LanguageEntry {
    const char* locale;  // language_COUNTRY
    std::uint32_t id;
};

// The platform's language identifiers. The first entry of a language is its primary one, which a
// locale of that language with an unlisted country maps to.
constexpr LanguageEntry kLanguages[] = {
    {"en_US", 1033}, {"en_GB", 2057}, {"de_DE", 1031}, {"de_AT", 3079}, {"de_CH", 2055},
    {"fr_FR", 1036}, {"fr_CA", 3084}, {"fr_CH", 4108}, {"it_IT", 1040}, {"es_ES", 3082},
    {"es_MX", 2058}, {"nl_NL", 1043}, {"nl_BE", 2067}, {"pt_BR", 1046}, {"pt_PT", 2070},
    {"sv_SE", 1053}, {"da_DK", 1030}, {"nb_NO", 1044}, {"fi_FI", 1035}, {"pl_PL", 1045},
    {"cs_CZ", 1029}, {"hu_HU", 1038}, {"ru_RU", 1049}, {"ja_JP", 1041}, {"zh_CN", 2052},
    {"zh_TW", 1028}, {"ko_KR", 1042}, {"tr_TR", 1055}, {"el_GR", 1032},
};
constexpr std::uint32_t kDefaultLanguageId = 1033;

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The locale name in force for one category: the override, LC_ALL, the category, LANG, "C".
std::string EffectiveName(const std::string& override, const char* category) {
    if (!override.empty()) return override;
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

// Owns a locale_t for one category, falling back to "C" when the named locale does not exist.
class LocaleHandle {
  public:
    LocaleHandle(int mask, const std::string& name) {
        handle_ = newlocale(mask, name.c_str(), static_cast<locale_t>(nullptr));
        if (handle_ == static_cast<locale_t>(nullptr)) {
            handle_ = newlocale(mask, "C", static_cast<locale_t>(nullptr));
        } else {
            opened_ = true;
        }
    }
    ~LocaleHandle() {
        if (handle_ != static_cast<locale_t>(nullptr)) freelocale(handle_);
    }
    LocaleHandle(const LocaleHandle&) = delete;
    LocaleHandle& operator=(const LocaleHandle&) = delete;

    bool opened() const { return opened_; }
    std::string text(nl_item item) const {
        if (handle_ == static_cast<locale_t>(nullptr)) return {};
        const char* value = nl_langinfo_l(item, handle_);
        return value == nullptr ? std::string() : std::string(value);
    }
    // A one-byte numeric item (as the monetary and week items are); -1 when not given.
    int byte(nl_item item) const {
        if (handle_ == static_cast<locale_t>(nullptr)) return -1;
        const char* value = nl_langinfo_l(item, handle_);
        if (value == nullptr) return -1;
        const auto byteValue = static_cast<signed char>(*value);
        return byteValue;
    }
    locale_t get() const { return handle_; }

  private:
    locale_t handle_ = static_cast<locale_t>(nullptr);
    bool opened_ = false;
};

// Replaces the composite conversions (%r, %T, %R, %D, %F, %X, %x) by their parts, so that the
// readers below only meet single fields.
std::string ExpandStrftime(std::string_view format, const std::string& ampmFormat,
                           const std::string& timeFormat, const std::string& dateFormat,
                           int depth = 0) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        std::size_t j = i + 1;
        while (j < format.size() &&
               std::string_view("-_0^#EO").find(format[j]) != std::string_view::npos) {
            ++j;
        }
        if (j >= format.size()) break;
        const char conversion = format[j];
        std::string_view replacement;
        std::string nested;
        switch (conversion) {
            case 'r':
                replacement = ampmFormat.empty() ? "%I:%M:%S %p" : std::string_view(ampmFormat);
                break;
            case 'T':
                replacement = "%H:%M:%S";
                break;
            case 'R':
                replacement = "%H:%M";
                break;
            case 'D':
                replacement = "%m/%d/%y";
                break;
            case 'F':
                replacement = "%Y-%m-%d";
                break;
            case 'X':
                replacement = timeFormat;
                break;
            case 'x':
                replacement = dateFormat;
                break;
            default:
                break;
        }
        if (!replacement.empty() && depth < 3) {
            out += ExpandStrftime(replacement, ampmFormat, timeFormat, dateFormat, depth + 1);
        } else if (!replacement.empty()) {
            // A locale whose formats refer to each other endlessly: keep nothing of it.
        } else {
            out += '%';
            out += conversion;
        }
        i = j;
    }
    return out;
}

// One piece of an expanded strftime format: a conversion letter or a run of literal text.
struct Piece {
    char conversion = 0;  // 0 for literal text
    std::string text;
};

std::vector<Piece> SplitStrftime(std::string_view format) {
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                if (pieces.empty() || pieces.back().conversion != 0) pieces.push_back({});
                pieces.back().text += '%';
            } else if (format[i + 1] == 'n' || format[i + 1] == 't') {
                if (pieces.empty() || pieces.back().conversion != 0) pieces.push_back({});
                pieces.back().text += ' ';
            } else {
                pieces.push_back({format[i + 1], {}});
            }
            ++i;
            continue;
        }
        if (pieces.empty() || pieces.back().conversion != 0) pieces.push_back({});
        pieces.back().text += format[i];
    }
    return pieces;
}

bool IsHour(char c) {
    return c == 'H' || c == 'k' || c == 'I' || c == 'l';
}
bool IsDateField(char c) {
    return c == 'd' || c == 'e' || c == 'm' || c == 'Y' || c == 'y' || c == 'b' || c == 'B' ||
           c == 'h';
}

// The literal text between the first two conversions that satisfy `first` and `second`.
template <class First, class Second>
std::string TextBetween(const std::vector<Piece>& pieces, First first, Second second) {
    for (std::size_t i = 0; i + 2 < pieces.size(); ++i) {
        if (pieces[i].conversion != 0 && first(pieces[i].conversion) &&
            pieces[i + 1].conversion == 0 && pieces[i + 2].conversion != 0 &&
            second(pieces[i + 2].conversion)) {
            return pieces[i + 1].text;
        }
    }
    return {};
}

bool NeedsQuotes(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x80 && std::isalnum(u) != 0) || c == ':' || c == '/' || c == '\\' || c == '"' ||
            c == '#' || c == '%' || c == '@' || c == '&' || c == '<' || c == '>' || c == '!') {
            return true;
        }
    }
    return false;
}

// `afterDateField` says whether the text follows a date field, which decides for locales whose
// time and date separators are the same.
void AppendLiteral(std::string& out, std::string_view text, std::string_view timeSeparator,
                   std::string_view dateSeparator, bool afterDateField) {
    if (text.empty()) return;
    if (!dateSeparator.empty() && text == dateSeparator &&
        (afterDateField || text != timeSeparator)) {
        out += '/';
    } else if (!timeSeparator.empty() && text == timeSeparator) {
        out += ':';
    } else if (NeedsQuotes(text)) {
        out += '"';
        for (const char c : text) {
            if (c != '"') out += c;
        }
        out += '"';
    } else {
        out += text;
    }
}

// The pieces written back as a strftime format.
std::string JoinStrftime(const std::vector<Piece>& pieces) {
    std::string out;
    for (const auto& piece : pieces) {
        if (piece.conversion == 0) {
            for (const char c : piece.text) {
                if (c == '%')
                    out += "%%";
                else
                    out += c;
            }
        } else {
            out += '%';
            out += piece.conversion;
        }
    }
    return out;
}

bool IsTimeField(char c) {
    return IsHour(c) || c == 'M' || c == 'S';
}

// Whether the text a time format writes between its hours and minutes is a separator: made of
// punctuation only, and the same text as between its minutes and seconds where it has those.
// Locales that write a unit after each field instead ("%H時%M分%S秒", "%H시 %M분 %S초") have
// none.
bool IsTimeSeparator(std::string_view hourMinute, const std::vector<Piece>& pieces) {
    const std::string separator = Trim(hourMinute);
    if (separator.empty()) return false;
    for (const char c : separator) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || std::isalnum(u) != 0 || std::isspace(u) != 0) return false;
    }
    for (std::size_t i = 0; i + 2 < pieces.size(); ++i) {
        if (pieces[i].conversion == 'M' && pieces[i + 1].conversion == 0 &&
            pieces[i + 2].conversion == 'S') {
            return Trim(pieces[i + 1].text) == separator;
        }
    }
    return true;
}

// A time format that writes units after its fields, written with ":" between them instead and
// without the unit after the last one ("%H時%M分%S秒" -> "%H:%M:%S"); other text stays.
std::string WithColonsForUnits(std::string_view expanded) {
    auto pieces = SplitStrftime(expanded);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].conversion != 0 || i == 0 || !IsTimeField(pieces[i - 1].conversion))
            continue;
        if (i + 1 < pieces.size() && IsTimeField(pieces[i + 1].conversion)) {
            pieces[i].text = ":";
        } else {
            // The unit of the last field ends at the first blank; what follows it stays.
            const std::size_t blank = pieces[i].text.find(' ');
            pieces[i].text = blank == std::string::npos ? std::string() : pieces[i].text.substr(blank);
        }
    }
    return JoinStrftime(pieces);
}

// Removes the seconds from an expanded time format: the separator before %S and %S itself, or,
// where the locale writes a unit after each field (as in "%H時%M分%S秒"), %S and its unit.
std::string WithoutSeconds(std::string_view expanded, std::string_view timeSeparator) {
    auto pieces = SplitStrftime(expanded);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].conversion != 'S') continue;
        const bool separatorBefore = i > 0 && pieces[i - 1].conversion == 0 &&
                                     Trim(pieces[i - 1].text) == timeSeparator && i >= 2 &&
                                     pieces[i - 2].conversion == 'M';
        if (separatorBefore) {
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i - 1),
                         pieces.begin() + static_cast<std::ptrdiff_t>(i + 1));
        } else {
            auto end = pieces.begin() + static_cast<std::ptrdiff_t>(i + 1);
            if (i + 1 < pieces.size() && pieces[i + 1].conversion == 0 &&
                pieces[i + 1].text.find(' ') == std::string::npos) {
                ++end;
            }
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i), end);
        }
        break;
    }
    return JoinStrftime(pieces);
}

int DaysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int>(doe) - 719468;
}

// The platform's numbering of the negative currency forms, from the POSIX monetary facts.
int NegativeCurrencyMode(int precedes, int signPosition, int separated) {
    const bool space = separated == 1 || separated == 2;
    if (precedes == 1) {
        switch (signPosition) {
            case 0:
                return space ? 14 : 0;  // ($ 1.1) / ($1.1)
            case 2:
                return space ? 11 : 3;  // $ 1.1- / $1.1-
            case 4:
                return space ? 12 : 2;  // $ -1.1 / $-1.1
            default:
                return space ? 9 : 1;  // -$ 1.1 / -$1.1
        }
    }
    if (precedes == 0) {
        switch (signPosition) {
            case 0:
                return space ? 15 : 4;  // (1.1 $) / (1.1$)
            case 2:
                return space ? 10 : 7;  // 1.1 $- / 1.1$-
            case 3:
                return space ? 13 : 6;  // 1.1- $ / 1.1-$
            case 4:
                return space ? 10 : 7;  // 1.1 $- / 1.1$-
            default:
                return space ? 8 : 5;  // -1.1 $ / -1.1$
        }
    }
    return 1;
}

LocaleFacts ReadFacts(const std::string& timeName, const std::string& numericName,
                      const std::string& monetaryName, const std::string& messagesName) {
    LocaleFacts facts;
    facts.languageId = LanguageIdForLocale(messagesName);

    const LocaleHandle time(LC_TIME_MASK, timeName);
    facts.name = time.opened() ? timeName : std::string("C");

    // Clock and time patterns.
    const std::string timeFormat = time.text(T_FMT);
    const std::string ampmFormat = time.text(T_FMT_AMPM);
    const std::string dateFormat = time.text(D_FMT);
    std::string expandedTime = ExpandStrftime(timeFormat, ampmFormat, "%H:%M:%S", "%m/%d/%y");
    if (expandedTime.empty()) expandedTime = "%H:%M:%S";
    facts.amDesignator = Trim(time.text(AM_STR));
    facts.pmDesignator = Trim(time.text(PM_STR));
    const auto timePieces = SplitStrftime(expandedTime);
    bool twelveHour = false;
    bool hasHour = false;
    for (const auto& piece : timePieces) {
        if (piece.conversion == 'I' || piece.conversion == 'l' || piece.conversion == 'p' ||
            piece.conversion == 'P') {
            twelveHour = true;
        }
        if (IsHour(piece.conversion)) hasHour = true;
    }
    // A time format without any hour field tells nothing; then the designators decide.
    facts.clock24 = hasHour ? !twelveHour : facts.amDesignator.empty();
    std::string rawTimeSeparator =
        TextBetween(timePieces, IsHour, [](char c) { return c == 'M'; });
    if (!IsTimeSeparator(rawTimeSeparator, timePieces)) {
        // Units after the fields are no separator: times are written with ":" between hours,
        // minutes and seconds, as in locales without a separator of their own. The text the
        // locale writes after the hours is kept for reading times written with it.
        facts.hourUnit = Trim(rawTimeSeparator);
        expandedTime = WithColonsForUnits(expandedTime);
        rawTimeSeparator = ":";
    }
    facts.timeSeparator = Trim(rawTimeSeparator);

    // Dates.
    std::string expandedDate = ExpandStrftime(dateFormat, ampmFormat, timeFormat, "%m/%d/%y");
    if (expandedDate.empty()) expandedDate = "%m/%d/%y";
    const auto datePieces = SplitStrftime(expandedDate);
    const std::string rawDateSeparator = TextBetween(datePieces, IsDateField, IsDateField);
    facts.dateSeparator = Trim(rawDateSeparator);
    std::string order;
    for (const auto& piece : datePieces) {
        char field = 0;
        if (piece.conversion == 'd' || piece.conversion == 'e') field = 'd';
        if (piece.conversion == 'm' || piece.conversion == 'b' || piece.conversion == 'B' ||
            piece.conversion == 'h') {
            field = 'm';
        }
        if (piece.conversion == 'Y' || piece.conversion == 'y') field = 'y';
        if (field != 0 && order.find(field) == std::string::npos) order += field;
    }
    if (order.rfind("dm", 0) == 0)
        facts.dateOrder = DateOrder::DayMonthYear;
    else if (order.rfind("y", 0) == 0)
        facts.dateOrder = DateOrder::YearMonthDay;
    else
        facts.dateOrder = DateOrder::MonthDayYear;

    facts.longTimePattern = PatternFromStrftime(expandedTime, rawTimeSeparator, rawDateSeparator);
    facts.shortTimePattern = PatternFromStrftime(WithoutSeconds(expandedTime, facts.timeSeparator),
                                                 rawTimeSeparator, rawDateSeparator);
    facts.shortDatePattern = PatternFromStrftime(expandedDate, rawTimeSeparator, rawDateSeparator);
    // The runtime's medium time is a 12-hour time; a locale without designators keeps 24 hours.
    facts.mediumTimePattern =
        facts.amDesignator.empty() && facts.pmDesignator.empty() ? "hh:nn" : "hh:nn AMPM";
    switch (facts.dateOrder) {
        case DateOrder::MonthDayYear:
            facts.longDatePattern = "dddd, mmmm d, yyyy";
            break;
        case DateOrder::DayMonthYear:
            facts.longDatePattern = "dddd, d mmmm yyyy";
            break;
        case DateOrder::YearMonthDay:
            facts.longDatePattern = "yyyy mmmm d, dddd";
            break;
    }

    // Names: the C library counts days from Sunday, the product from Monday.
    for (int i = 0; i < 7; ++i) {
        const int monday = (i + 6) % 7;
        facts.abbreviatedDayNames[static_cast<std::size_t>(monday)] = Trim(time.text(ABDAY_1 + i));
        facts.dayNames[static_cast<std::size_t>(monday)] = Trim(time.text(DAY_1 + i));
    }
    for (int i = 0; i < 12; ++i) {
        facts.abbreviatedMonthNames[static_cast<std::size_t>(i)] = Trim(time.text(ABMON_1 + i));
        facts.monthNames[static_cast<std::size_t>(i)] = Trim(time.text(MON_1 + i));
    }

    // First day of the week: the C library gives it as a day counted from a reference date.
    const int firstWeekday = time.byte(_NL_TIME_FIRST_WEEKDAY);
    const auto referenceDate = static_cast<int>(
        reinterpret_cast<std::intptr_t>(nl_langinfo_l(_NL_TIME_WEEK_1STDAY, time.get())));
    if (firstWeekday >= 1 && firstWeekday <= 7 && referenceDate > 10000101) {
        const int days =
            DaysFromCivil(referenceDate / 10000, static_cast<unsigned>(referenceDate / 100 % 100),
                          static_cast<unsigned>(referenceDate % 100));
        // 1 January 1970 was a Thursday (3 when Monday is 0).
        const int referenceWeekday = ((days % 7) + 7 + 3) % 7;
        facts.firstDayOfWeek = (referenceWeekday + firstWeekday - 1) % 7;
    }

    // Numbers.
    const LocaleHandle numeric(LC_NUMERIC_MASK, numericName);
    facts.decimalSeparator = Trim(numeric.text(RADIXCHAR));
    if (facts.decimalSeparator.empty()) facts.decimalSeparator = ".";
    facts.thousandsSeparator = Trim(numeric.text(THOUSEP));

    const LocaleHandle monetary(LC_MONETARY_MASK, monetaryName);
    const int currencyDigits = monetary.byte(__FRAC_DIGITS);
    facts.currencyFractionDigits = currencyDigits >= 0 && currencyDigits <= 9 ? currencyDigits : 2;
    facts.negativeCurrencyMode =
        NegativeCurrencyMode(monetary.byte(__N_CS_PRECEDES), monetary.byte(__N_SIGN_POSN),
                             monetary.byte(__N_SEP_BY_SPACE));
    std::string symbol = monetary.text(CRNCYSTR);
    if (!symbol.empty() && (symbol[0] == '-' || symbol[0] == '+' || symbol[0] == '.'))
        symbol.erase(0, 1);
    facts.currencySymbol = Trim(symbol);
    return facts;
}

struct Cache {
    std::string overrideName;
    std::unique_ptr<LocaleFacts> facts;
    // Facts replaced by SetUserLocale stay alive, so references handed out earlier stay valid.
    std::vector<std::unique_ptr<LocaleFacts>> retired;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

}  // namespace

std::string PatternFromStrftime(std::string_view strftimeFormat, std::string_view timeSeparator,
                                std::string_view dateSeparator) {
    std::string out;
    const auto pieces = SplitStrftime(strftimeFormat);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& piece = pieces[i];
        switch (piece.conversion) {
            case 0: {
                // A blank left in front of a dropped time-zone name goes with it.
                const bool beforeZone = i + 1 < pieces.size() && (pieces[i + 1].conversion == 'Z' ||
                                                                  pieces[i + 1].conversion == 'z');
                const bool afterDateField = i > 0 && IsDateField(pieces[i - 1].conversion);
                AppendLiteral(out, beforeZone ? Trim(piece.text) : piece.text, timeSeparator,
                              dateSeparator, afterDateField);
                break;
            }
            case 'H':
            case 'I':
                out += "hh";
                break;
            case 'k':
            case 'l':
                out += 'h';
                break;
            case 'M':
                out += "nn";
                break;
            case 'S':
                out += "ss";
                break;
            case 'p':
            case 'P':
                out += "AMPM";
                break;
            case 'd':
                out += "dd";
                break;
            case 'e':
                out += 'd';
                break;
            case 'm':
                out += "mm";
                break;
            case 'Y':
                out += "yyyy";
                break;
            case 'y':
                out += "yy";
                break;
            case 'b':
            case 'h':
                out += "mmm";
                break;
            case 'B':
                out += "mmmm";
                break;
            case 'a':
                out += "ddd";
                break;
            case 'A':
                out += "dddd";
                break;
            default:
                break;  // time zones, week numbers and the like have no pattern letter
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::uint32_t LanguageIdForLocale(std::string_view localeName) {
    // "de_DE.UTF-8@euro" -> "de_DE"
    const auto cut = localeName.find_first_of(".@");
    const std::string_view base = localeName.substr(0, cut);
    for (const auto& entry : kLanguages) {
        if (base == entry.locale) return entry.id;
    }
    const std::string_view language = base.substr(0, base.find('_'));
    if (language.size() >= 2) {
        for (const auto& entry : kLanguages) {
            const std::string_view listed(entry.locale);
            if (listed.substr(0, listed.find('_')) == language) return entry.id;
        }
    }
    return kDefaultLanguageId;
}

LocaleFacts ReadLocaleFacts(std::string_view localeName) {
    const std::string name(localeName.empty() ? std::string_view("C") : localeName);
    return ReadFacts(name, name, name, name);
}

const LocaleFacts& UserLocale() {
    Cache& cache = TheCache();
    if (!cache.facts) {
        const std::string& o = cache.overrideName;
        cache.facts = std::make_unique<LocaleFacts>(
            ReadFacts(EffectiveName(o, "LC_TIME"), EffectiveName(o, "LC_NUMERIC"),
                      EffectiveName(o, "LC_MONETARY"), EffectiveName(o, "LC_MESSAGES")));
    }
    return *cache.facts;
}

void SetUserLocale(std::string_view localeName) {
    Cache& cache = TheCache();
    cache.overrideName = std::string(localeName);
    if (cache.facts) cache.retired.push_back(std::move(cache.facts));
}

}  // namespace kw
