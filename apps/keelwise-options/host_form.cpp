/*
 * Turns the arguments of the options component's close callback into one line of JSON and hands it
 * to a writer. HostForm registers SyncOpts_PropertyFormClosed on construction; each call checks
 * for two arguments, counts itself in calls_ and passes ClosedOutcomeJson's line to write_.
 * ClosedOutcomeJson runs each option element through VariantToJson, which pairs the type name with
 * PlainValue's conversion, and PlainValue calls back into VariantToJson for nested arrays. OneLine
 * then prints the whole object with spaced separators.
 */
#include "host_form.h"

#include <fmt/core.h>

#include <cmath>
#include <utility>

#include "platform/automation/date_time.h"
#include "platform/automation/variant_array.h"

namespace keelwise_options {

namespace {

std::string IsoDate(kw::Date date) {
    // A value that IsValidDateValue rejects is shown as its raw number rather than split into
    // fields.
    if (!kw::IsValidDateValue(date.value)) return fmt::format("{}", date.value);
    const kw::DateParts p = kw::SplitDate(date, true);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", p.year, p.month, p.day, p.hour,
                       p.minute, p.second);
}

nlohmann::ordered_json PlainValue(const kw::Variant& value) {
    switch (value.type()) {
        case kw::VarType::Empty:
        case kw::VarType::Null:
        case kw::VarType::Object:
            return nullptr;
        case kw::VarType::Integer:
            return value.rawInteger();
        case kw::VarType::Long:
            return value.rawLong();
        case kw::VarType::Byte:
            return value.rawByte();
        case kw::VarType::Error:
            return value.rawError();
        case kw::VarType::Single:
            // JSON has no NaN or infinity, so non-finite Single and Double values become null.
            return std::isfinite(value.rawSingle()) ? nlohmann::ordered_json(value.rawSingle())
                                                    : nullptr;
        case kw::VarType::Double:
            return std::isfinite(value.rawDouble()) ? nlohmann::ordered_json(value.rawDouble())
                                                    : nullptr;
        case kw::VarType::Currency:
            // The count of ten-thousandths becomes a double: scaled 15000 gives 1.5.
            return static_cast<double>(value.rawCurrency().scaled) / 10000.0;
        case kw::VarType::Date:
            return IsoDate(value.rawDate());
        case kw::VarType::String:
            return value.rawString();
        case kw::VarType::Boolean:
            // Any non-zero stored boolean counts as true.
            return value.rawBoolean() != 0;
        case kw::VarType::Array: {
            nlohmann::ordered_json items = nlohmann::ordered_json::array();
            for (const kw::Variant& item : value.array()) items.push_back(VariantToJson(item));
            return items;
        }
    }
    // A type that no case lists ends up here as null.
    return nullptr;
}

// One line in the layout people read: ", " between items and ": " after keys, keys in the order
// they were added. Texts stay UTF-8; a text that is not valid UTF-8 shows replacement characters
// rather than ending the program.
std::string OneLine(const nlohmann::ordered_json& value) {
    // A plain dump(-1) writes "," and ":" with no spaces, so objects and arrays are walked here
    // and only keys and scalars are dumped; each key goes through a JSON string to get its quotes
    // and escapes.
    if (value.is_object()) {
        std::string out = "{";
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first) out += ", ";
            first = false;
            out += nlohmann::ordered_json(key).dump(-1, ' ', false,
                                                    nlohmann::json::error_handler_t::replace);
            out += ": ";
            out += OneLine(item);
        }
        return out + "}";
    }
    if (value.is_array()) {
        std::string out = "[";
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ", ";
            first = false;
            out += OneLine(item);
        }
        return out + "]";
    }
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

nlohmann::ordered_json VariantToJson(const kw::Variant& value) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["type"] = std::string(kw::TypeName(value.type()));
    entry["value"] = PlainValue(value);
    return entry;
}

std::string ClosedOutcomeJson(const kw::Variant& valueChanged, const kw::Variant& optionArray) {
    nlohmann::ordered_json outcome = nlohmann::ordered_json::object();
    outcome["ValueChanged"] = valueChanged.toBool();
    nlohmann::ordered_json elements = nlohmann::ordered_json::array();
    // An option argument that is not an array gives an empty NewOptionArray.
    if (optionArray.isArray()) {
        for (const kw::Variant& item : optionArray.array()) elements.push_back(VariantToJson(item));
    }
    outcome["NewOptionArray"] = std::move(elements);
    return OneLine(outcome);
}

HostForm::HostForm(std::function<void(const std::string&)> write) : write_(std::move(write)) {
    // The default writer flushes after each line so that a process reading standard output
    // receives the outcome at once.
    if (!write_) {
        write_ = [](const std::string& line) {
            std::fputs(line.c_str(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        };
    }
    RegisterMethod("SyncOpts_PropertyFormClosed", [this](std::vector<kw::Variant>& args) {
        // The argument count is checked before the call is counted or anything is written.
        kw::RequireArgumentCount(args, 2, 2);
        ++calls_;
        write_(ClosedOutcomeJson(args[0], args[1]));
        return kw::Variant();
    });
}

}  // namespace keelwise_options
