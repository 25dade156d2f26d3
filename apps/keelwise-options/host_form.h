// The host program's form object: what the options component calls when its window closes. It
// prints the outcome as one line of JSON on standard output:
//
//   {"ValueChanged": false, "NewOptionArray": [{"type": "Long", "value": 0}, ...]}
//
// one entry per element of the option array in index order, the Variant type by its name and the
// value in JSON (Empty and Null as null, dates as ISO 8601 text, arrays as nested lists).
#pragma once

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/automation/dispatch.h"

namespace keelwise_options {

// A Variant as {"type": ..., "value": ...}.
nlohmann::ordered_json VariantToJson(const kw::Variant& value);

// The callback's arguments as the JSON line (without the line end).
std::string ClosedOutcomeJson(const kw::Variant& valueChanged, const kw::Variant& optionArray);

class HostForm : public kw::DispatchObject {
  public:
    // `write` receives each line (default: standard output, flushed).
    explicit HostForm(std::function<void(const std::string&)> write = {});
    std::string ClassName() const override { return "HostForm"; }
    int calls() const { return calls_; }

  private:
    std::function<void(const std::string&)> write_;
    int calls_ = 0;
};

}  // namespace keelwise_options
