// keelwise-db: looks at and repairs the product database without the options window. Every
// database access goes through KORAdoUtility, so the tool waits out other users' locks, never
// overwrites a changed item silently and hands out counter numbers exactly once, like the
// product's programs.
//
//   keelwise-db [--connect "<connection string>"] init
//   keelwise-db get ITEM [--type T]
//   keelwise-db set ITEM VALUE [--type T] [--expect OLD]
//   keelwise-db next ITEM [--by N]
//   keelwise-db log [--tail N]
//   keelwise-db alerts
//
// Exit statuses: 0 done; 1 database error; 2 bad command line or value; 3 no such item (get);
// 4 the item held another value than --expect (set; the stored value is printed).
#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/named_statements.h"
#include "db/ado_utility.h"
#include "db/product_database.h"
#include "diag/error_record.h"
#include "diag/message_box.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/recordset.h"
#include "platform/ado/schema.h"
#include "platform/automation/date_time.h"
#include "platform/automation/error.h"
#include "platform/system/build_note.h"

namespace {

// main returns one of these on each failure path; a UsageError raised after parsing, from a
// malformed VALUE or --expect, also ends with kExitUsage.
constexpr int kExitDatabase = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoItem = 3;
constexpr int kExitConflict = 4;

// Its own type so that main can catch it ahead of the std::exception handler; caught there
// instead, a bad value would exit with 1 rather than 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The value types of the control-value table, by the names the command line uses.
const std::map<std::string, kw::VarType>& TypeNames() {
    // Built once on first call; the keys are both the --type choices CLI::IsMember checks and the
    // lookup keys main passes to at(), so any name that passed parsing is found.
    static const std::map<std::string, kw::VarType> names = {
        {"integer", kw::VarType::Integer}, {"long", kw::VarType::Long},
        {"boolean", kw::VarType::Boolean}, {"single", kw::VarType::Single},
        {"double", kw::VarType::Double},   {"currency", kw::VarType::Currency},
        {"date", kw::VarType::Date},       {"string", kw::VarType::String}};
    return names;
}

// from_chars takes no leading '+' or whitespace and reports out-of-range input, and the end check
// refuses trailing characters: for int16_t, "40000" and "12x" both fail, as does empty text.
template <class T>
T WholeNumber(const std::string& text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw UsageError("\"" + text + "\" is not a whole number in range.");
    return value;
}

// from_chars ignores the locale, so "1,5" stops at the comma and fails; isfinite refuses the "inf"
// and "nan" that from_chars itself would accept.
double RealNumber(const std::string& text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw UsageError("\"" + text + "\" is not a number (use \".\" for decimals).");
    return value;
}

// A value of the command line, read the same in every locale: numbers with ".", dates as
// yyyy-mm-dd[ hh:mm:ss], booleans as true/false (or -1/0/1, yes/no).
kw::Variant ParseValue(const std::string& text, kw::VarType type) {
    switch (type) {
        case kw::VarType::Integer:
            // Integer is the 16-bit type, so "32768" is refused while Long takes it.
            return kw::Variant(WholeNumber<std::int16_t>(text));
        case kw::VarType::Long:
            return kw::Variant(WholeNumber<std::int32_t>(text));
        case kw::VarType::Boolean: {
            std::string t;
            // The cast to unsigned char keeps tolower defined for bytes above 127; "TRUE" and
            // "Yes" then match.
            for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (t == "true" || t == "yes" || t == "-1" || t == "1") return kw::Variant(true);
            if (t == "false" || t == "no" || t == "0") return kw::Variant(false);
            throw UsageError("\"" + text + "\" is not a boolean (true or false).");
        }
        case kw::VarType::Single: {
            const double d = RealNumber(text);
            // The bound is the largest finite float; values beyond it are refused here rather than
            // left to the narrowing cast below.
            if (std::fabs(d) > 3.402823466e38) throw UsageError("\"" + text + "\" is too large.");
            return kw::Variant(static_cast<float>(d));
        }
        case kw::VarType::Double:
            return kw::Variant(RealNumber(text));
        case kw::VarType::Currency: {
            // Whole units and up to four decimals, exactly: every value of the 64-bit count of
            // ten-thousandths, from -922337203685477.5808 to 922337203685477.5807.
            std::string digits = text;
            const bool negative = !digits.empty() && digits[0] == '-';
            if (negative) digits.erase(0, 1);
            const std::size_t point = digits.find('.');
            const std::string whole = digits.substr(0, point);
            // Without a point the fraction is empty; "12." is also accepted as 12, while "-.5"
            // fails because the whole part is empty.
            std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
            if (whole.empty() || fraction.size() > 4)
                throw UsageError("\"" + text + "\" is not a currency value (up to 4 decimals).");
            // Padding on the right scales the fraction: "1.5" gives whole "1" and fraction "5000",
            // so scaled is 15000.
            fraction.resize(4, '0');
            // Unsigned, so that no sign is accepted after the one taken off above.
            const std::uint64_t units = WholeNumber<std::uint64_t>(whole);
            const std::uint64_t parts = WholeNumber<std::uint64_t>(fraction);
            constexpr std::uint64_t kLargest = 9223372036854775807ULL;  // ten-thousandths
            const std::uint64_t limit = negative ? kLargest + 1 : kLargest;
            // The first test keeps units * 10000 from wrapping; the second then compares without
            // adding. With a leading '-', whole 922337203685477 and fraction 5808 give
            // 9223372036854770000, equal to limit - parts and so accepted; fraction 5809 is
            // refused.
            if (units > limit / 10000 || units * 10000 > limit - parts)
                throw UsageError("\"" + text + "\" is too large.");
            const std::uint64_t scaled = units * 10000 + parts;
            // The negative limit has no positive counterpart: negate in unsigned arithmetic.
            return kw::Variant(kw::Currency{negative ? static_cast<std::int64_t>(0ULL - scaled)
                                                     : static_cast<std::int64_t>(scaled)});
        }
        case kw::VarType::Date: {
            kw::DateParts p;
            int n = 0;
            char rest = 0;
            const int got =
                std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &p.year, &p.month, &p.day, &n);
            if (got != 3) throw UsageError("\"" + text + "\" is not a date (yyyy-mm-dd hh:mm:ss).");
            // Text after the date must be a time; the trailing %c catches any character after the
            // seconds, which would make sscanf return 4 and refuse the value.
            if (static_cast<std::size_t>(n) < text.size() &&
                std::sscanf(text.c_str() + n, " %2d:%2d:%2d%c", &p.hour, &p.minute, &p.second,
                            &rest) != 3)
                throw UsageError("\"" + text + "\" is not a date (yyyy-mm-dd hh:mm:ss).");
            // Only field ranges are checked here; the day is not checked against the month's
            // length.
            if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31 || p.hour > 23 ||
                p.minute > 59 || p.second > 59 || p.year < 100 || p.year > 9999)
                throw UsageError("\"" + text + "\" is not a valid date.");
            return kw::Variant(kw::MakeDate(p));
        }
        default:
            // String, and any other type, keeps the text unchanged.
            return kw::Variant(text);
    }
}

std::string DoubleText(double d) {
    char buffer[64];
    // With no format argument to_chars writes the shortest text that reads back to the same
    // double, in the form RealNumber accepts; 64 bytes hold any double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, result.ptr);
}

// A value as the tool prints it: the same forms ParseValue reads.
std::string ValueText(const kw::Variant& v) {
    switch (v.type()) {
        case kw::VarType::Boolean:
            return v.rawBoolean() ? "true" : "false";
        case kw::VarType::Integer:
            return std::to_string(v.rawInteger());
        case kw::VarType::Long:
            return std::to_string(v.rawLong());
        case kw::VarType::Single:
            // The float is widened first, so 0.1f prints as 0.10000000149011612, the shortest text
            // of the widened value.
            return DoubleText(static_cast<double>(v.rawSingle()));
        case kw::VarType::Double:
            return DoubleText(v.rawDouble());
        case kw::VarType::Currency: {
            const std::int64_t s = v.rawCurrency().scaled;
            // The magnitude is taken in unsigned arithmetic because the most negative count has no
            // positive int64 counterpart.
            const std::uint64_t m =
                s < 0 ? 0ULL - static_cast<std::uint64_t>(s) : static_cast<std::uint64_t>(s);
            std::string text = (s < 0 ? "-" : "") + std::to_string(m / 10000);
            // Four digits with trailing zeros dropped: scaled 15000 prints "1.5" and -5 prints
            // "-0.0005"; the loop always stops, as the remainder is non-zero.
            if (m % 10000 != 0) {
                char f[8];
                std::snprintf(f, sizeof f, "%04llu", static_cast<unsigned long long>(m % 10000));
                std::string fraction(f);
                while (fraction.back() == '0') fraction.pop_back();
                text += "." + fraction;
            }
            return text;
        }
        case kw::VarType::Date: {
            const kw::DateParts p = kw::SplitDate(v.rawDate(), true);
            char text[32];
            // This layout is the one the Date case of ParseValue reads back.
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month,
                          p.day, p.hour, p.minute, p.second);
            return text;
        }
        case kw::VarType::Null:
        case kw::VarType::Empty:
            // Null and Empty print as an empty line.
            return "";
        default:
            return v.toString();
    }
}

// The fallback handed to AdoControlValueGet in get; its type follows --type, string when none is
// given.
kw::Variant DefaultOf(kw::VarType type) {
    switch (type) {
        case kw::VarType::Integer:
            return kw::Variant(std::int16_t{0});
        case kw::VarType::Long:
            return kw::Variant(std::int32_t{0});
        case kw::VarType::Boolean:
            return kw::Variant(false);
        case kw::VarType::Single:
            return kw::Variant(0.0f);
        case kw::VarType::Double:
            return kw::Variant(0.0);
        case kw::VarType::Currency:
            return kw::Variant(kw::Currency{});
        case kw::VarType::Date:
            return kw::Variant(kw::Date{});
        default:
            return kw::Variant(std::string());
    }
}

// Opens the database; for init, a missing default database file (and its folder) is created.
std::shared_ptr<kor::KORAdoUtility> Connect(std::string connection, bool create) {
    // Without --connect, Create=Yes is appended only for init; the directory error is ignored, so
    // a folder that cannot be made shows up as the open error.
    if (connection.empty()) {
        connection = kor::DefaultProductConnectionString();
        if (create) {
            std::error_code ec;
            std::filesystem::create_directories(
                std::filesystem::path(kor::DefaultProductDatabasePath()).parent_path(), ec);
            connection += ";Create=Yes";
        }
    } else if (create) {
        // For an explicit string, Create is added only when the provider is SQLite or absent, and
        // an existing Create setting is kept as written.
        kw::ado::ConnectionString cs = kw::ado::ConnectionString::Parse(connection);
        const std::string provider = cs.Value("Provider", "SQLite");
        if (kw::ado::KeyEquals(provider, "SQLite") && !cs.Has("Create")) {
            cs.Set("Create", "Yes");
            connection = cs.ToString();
        }
    }
    auto db = std::make_shared<kor::KORAdoUtility>();
    std::string user;
    // A connection string that does not parse leaves user empty; AdoConnect then gets the same
    // string and reports the problem itself.
    try {
        user = kw::ado::ConnectionString::Parse(connection).Value("User Id");
    } catch (const kw::AutomationError&) {
    }
    std::string message;
    const std::int32_t number = db->AdoConnect(user, {}, connection, kw::ado::adPromptNever,
                                               kw::ado::adOptionUnspecified, nullptr, &message);
    if (number != 0)
        throw kw::AutomationError(number, "Cannot open the database " +
                                              kor::KORAdoUtility::AdoExtractSecurity(connection) +
                                              ": " + message);
    // Registered for the library calls that use the shared database, such as GetAlertNames in
    // alerts; main clears it before its normal return.
    kor::SetSharedDatabase(db);
    return db;
}

// Lets get tell a missing item (exit 3) apart from a stored value, which AdoControlValueGet alone
// does not show here.
bool ItemExists(kor::KORAdoUtility& db, const std::string& item) {
    auto rs = db.AdoOpenRecordset(db.FormatSQLCommands(
        "SELECT ItemName FROM KOR_Control WHERE ItemName = '<1>'", kw::Variant(item)));
    const bool exists = !rs->Eof();
    db.AdoCloseRecordset(rs);
    return exists;
}

std::string Column(kw::ado::Recordset& rs, const char* name) {
    const kw::Variant& v = rs.Fields().Item(name).Value();
    // Null and an empty value both yield empty text, so PrintLog's emptiness tests cover both.
    return v.isNull() ? std::string() : ValueText(v);
}

void PrintLog(kor::KORAdoUtility& db, int tail) {
    // Newest first with LIMIT fetches only the last tail events, EventNum breaking ties within one
    // EventTime; --tail is limited to 1..100000 by the command line.
    auto rs = db.AdoOpenRecordset(
        "SELECT * FROM JobLog ORDER BY EventTime DESC, EventNum DESC "
        "LIMIT " +
        std::to_string(tail));
    std::vector<std::string> lines;
    while (!rs->Eof()) {
        std::string line = Column(*rs, "EventTime") + " UTC  class " + Column(*rs, "EventClass") +
                           "." + Column(*rs, "EventSubClass");
        const std::string err = Column(*rs, "ErrNum");
        // An error number of 0 counts as no error.
        if (!err.empty() && err != "0") line += "  error " + err;
        const std::string source = Column(*rs, "EventSource");
        if (!source.empty()) line += "  [" + source + "]";
        // Description and path each span two columns joined here; line breaks become spaces so
        // each event stays on one output line.
        std::string text = Column(*rs, "EventDesc") + Column(*rs, "EventDesc2");
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        line += "  " + text;
        const std::string path = Column(*rs, "FileName") + Column(*rs, "FileName2");
        if (!path.empty()) line += "  Path=" + path;
        const std::string user = Column(*rs, "UserId");
        if (!user.empty()) line += "  (" + user + ")";
        lines.push_back(line);
        rs->MoveNext();
    }
    db.AdoCloseRecordset(rs);
    // Printed in reverse so the output runs from oldest to newest, ending with the latest event.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) std::cout << *it << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    kor::SetUnattended(true);  // no windows: messages go to standard error and the event log

    CLI::App app{"Looks at and repairs the Keelwise product database.", "keelwise-db"};
    // Options not known to a subcommand pass up to the main app, so --connect may also follow the
    // subcommand name.
    app.fallthrough();
    app.set_version_flag("--version", "keelwise-db " + kw::BuildVersionText(keelwise_build_note));
    app.require_subcommand(1);
    std::string connection;
    app.add_option("--connect", connection,
                   "Connection string (default: the host program's database " +
                       kor::DefaultProductDatabasePath() + ")");

    // Shared by all subcommands; exactly one of them runs, so one set of variables is enough.
    std::string item, value, expect, typeName = "string";
    int by = 1, tail = 20;
    auto typeOption = [&](CLI::App* cmd) {
        cmd->add_option("--type", typeName,
                        "integer, long, boolean, single, double, currency, date or string")
            ->check(CLI::IsMember(TypeNames()));
    };
    CLI::App* init = app.add_subcommand("init", "Create the product schema (nothing if present)");
    CLI::App* get = app.add_subcommand("get", "Print the value of a control item");
    get->add_option("ITEM", item, "Item name")->required();
    typeOption(get);
    CLI::App* set = app.add_subcommand("set", "Write the value of a control item");
    set->add_option("ITEM", item, "Item name")->required();
    set->add_option("VALUE", value, "New value")->required();
    typeOption(set);
    // Kept so main can ask whether --expect was given at all, since an empty expected value
    // differs from none.
    CLI::Option* expectOption =
        set->add_option("--expect", expect, "Write only while the item holds this value");
    CLI::App* next = app.add_subcommand("next", "Take numbers from a counter; print the first");
    next->add_option("ITEM", item, "Counter name")->required();
    next->add_option("--by", by, "How many numbers to take")->check(CLI::Range(1, 1000000));
    CLI::App* log = app.add_subcommand("log", "Print the most recent job-log events");
    log->add_option("--tail", tail, "How many events")->check(CLI::Range(1, 100000));
    CLI::App* alerts = app.add_subcommand("alerts", "List the names of the defined alerts");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Help and version print and return the exit code of app.exit.
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        // Any other parse error is printed by app.exit, but the tool returns its own usage status
        // 2.
        return kExitUsage;
    }

    try {
        // Cannot throw: IsMember already limited typeName to the map's keys, and the default
        // "string" is among them.
        const kw::VarType type = TypeNames().at(typeName);
        if (*init) {
            auto db = Connect(connection, true);
            // The return value tells whether the schema was just made or already present.
            const bool created = kw::ado::CreateProductSchema(*db->ADOConnection());
            std::cerr << (created ? "Created the product schema.\n"
                                  : "The database already has the product schema.\n");
        } else if (*get) {
            auto db = Connect(connection, false);
            if (!ItemExists(*db, item)) {
                std::cerr << "There is no item \"" << item << "\".\n";
                return kExitNoItem;
            }
            std::cout << ValueText(db->AdoControlValueGet(item, DefaultOf(type))) << "\n";
        } else if (*set) {
            // Both values are parsed before Connect, so a bad value exits with 2 without opening
            // the database.
            const kw::Variant newValue = ParseValue(value, type);
            kw::Variant original = kw::Variant::Missing();
            if (*expectOption) original = ParseValue(expect, type);
            auto db = Connect(connection, false);
            const bool written =
                db->AdoControlValueSet(item, newValue, *expectOption ? &original : nullptr) != 0;
            if (!written) {
                std::cerr << "Not written: \"" << item << "\" holds another value than expected.\n";
                std::cout << ValueText(original) << "\n";
                return kExitConflict;
            }
        } else if (*next) {
            auto db = Connect(connection, false);
            // --by is limited to 1..1000000 by the command line; the printed number is what
            // AdoControlNumIncrement returns.
            std::cout << db->AdoControlNumIncrement(item, by) << "\n";
        } else if (*log) {
            auto db = Connect(connection, false);
            PrintLog(*db, tail);
        } else if (*alerts) {
            // Called only for its SetSharedDatabase registration; the returned pointer is
            // discarded.
            Connect(connection, false);
            for (const std::string& name : kor::GetAlertNames()) std::cout << name << "\n";
        }
    } catch (const UsageError& e) {
        std::cerr << "keelwise-db: " << e.what() << "\n";
        return kExitUsage;
    } catch (const kw::AutomationError& e) {
        std::cerr << "keelwise-db: " << e.description() << " (error " << e.number() << ")\n";
        return kExitDatabase;
    } catch (const std::exception& e) {
        std::cerr << "keelwise-db: " << e.what() << "\n";
        return kExitDatabase;
    }
    // Only the successful path reaches this line; the early returns above skip it.
    kor::SetSharedDatabase(nullptr);
    return 0;
}
