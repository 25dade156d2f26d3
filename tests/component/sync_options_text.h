// The option array and the machine-wide values as lines of text, one per element, so that a test
// can compare what another process read with what it expects: "index|type|value".
#pragma once

#include <cstdio>
#include <string>

#include "component/sync_options_array.h"

namespace kor::testing {

inline std::string DescribeValue(const kw::Variant& v) {
    switch (v.type()) {
        case kw::VarType::String:
            return v.rawString();
        case kw::VarType::Date: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.10g", v.rawDate().value);
            return buf;
        }
        case kw::VarType::Empty:
        case kw::VarType::Null:
            return "";
        default:
            return std::to_string(v.toLong());
    }
}

inline std::string DescribeSyncOptions() {
    std::string out;
    const kw::Variant& options = SyncOptions();
    if (!options.isArray()) return "not an array\n";
    for (std::int32_t i = options.array().lbound(); i <= options.array().ubound(); ++i) {
        const kw::Variant& v = options.array()[i];
        out += std::to_string(i) + "|" + std::string(kw::TypeName(v.type())) + "|" +
               DescribeValue(v) + "\n";
    }
    out += "MaxWarnErrors|" + std::to_string(MaxWarnErrors()) + "\n";
    out += "MaxSevereErrors|" + std::to_string(MaxSevereErrors()) + "\n";
    out += "ChangeJournal|" + std::to_string(ChangeJournal()) + "\n";
    return out;
}

}  // namespace kor::testing
