// Command with Parameters: a statement or stored procedure run with typed parameter values.
//
// Promises:
//  - Parameters are passed by position in the order of the collection ("?" in SQL text; the
//    procedure's parameter order for adCmdStoredProc). Each value is converted to its parameter's
//    Type (adSmallInt, adInteger, adSingle, adDouble, adCurrency, adDate, adBoolean, adDecimal,
//    adVarWChar, ...) before it is sent; a value that does not convert raises the runtime's
//    Overflow (6) or Type mismatch (13). Null and Empty are sent as NULL.
//  - Parameter values always travel separately from the SQL text: they never change what the
//    statement does.
//  - Execute returns the rows like Connection::Execute and sets recordsAffected.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/types.h"
#include "platform/automation/variant.h"

namespace kw::ado {

class Connection;
class Recordset;
namespace detail {
struct ConnectionCore;
}

class Parameter {
  public:
    Parameter() = default;
    Parameter(std::string name, std::int32_t type, std::int32_t direction = adParamInput,
              std::int32_t size = 0, Variant value = Variant())
        : name_(std::move(name)),
          type_(type),
          direction_(direction),
          size_(size),
          value_(std::move(value)) {}

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    std::int32_t Type() const { return type_; }
    void SetType(std::int32_t type) { type_ = type; }
    std::int32_t Direction() const { return direction_; }
    void SetDirection(std::int32_t d) { direction_ = d; }
    std::int32_t Size() const { return size_; }
    void SetSize(std::int32_t s) { size_ = s; }
    const Variant& Value() const { return value_; }
    void SetValue(Variant v) { value_ = std::move(v); }

  private:
    std::string name_;
    std::int32_t type_ = adEmpty;
    std::int32_t direction_ = adParamInput;
    std::int32_t size_ = 0;
    Variant value_;
};

class Parameters {
  public:
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    Parameter& Item(std::int32_t index);
    Parameter& Item(std::string_view name);
    void Append(Parameter p);
    void Delete(std::int32_t index);
    void Delete(std::string_view name);
    void Clear() { items_.clear(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    std::vector<Parameter> items_;
};

class Command {
  public:
    const std::string& CommandText() const { return text_; }
    void SetCommandText(std::string_view text) { text_ = std::string(text); }
    std::int32_t CommandType() const { return type_; }
    void SetCommandType(std::int32_t type) { type_ = type; }
    std::int32_t CommandTimeout() const { return timeout_; }
    void SetCommandTimeout(std::int32_t seconds) { timeout_ = seconds; }
    void SetActiveConnection(Connection& connection);
    bool HasActiveConnection() const { return core_ != nullptr; }

    ado::Parameters& Parameters() { return parameters_; }
    Parameter CreateParameter(std::string name = {}, std::int32_t type = adEmpty,
                              std::int32_t direction = adParamInput, std::int32_t size = 0,
                              Variant value = Variant()) const {
        return Parameter(std::move(name), type, direction, size, std::move(value));
    }

    // values, when given, replace the parameters' values for this run (by position).
    std::shared_ptr<Recordset> Execute(std::int32_t* recordsAffected = nullptr,
                                       std::span<const Variant> values = {},
                                       std::int32_t options = adOptionUnspecified);

  private:
    std::string text_;
    std::int32_t type_ = adCmdUnknown;
    std::int32_t timeout_ = 30;
    std::shared_ptr<detail::ConnectionCore> core_;
    ado::Parameters parameters_;
};

}  // namespace kw::ado
