// Connection strings in the "Key=Value;Key=Value" form: parsing, reading and writing operands, and
// rendering with the password masked.
//
// Promises:
//  - Keys are compared without regard to case; surrounding blanks of keys and unquoted values are
//    dropped; "==" inside a key stands for one "=".
//  - A value may be quoted with ' or "; inside it the quote character doubled stands for itself,
//    and ";" and "=" lose their meaning. After the closing quote only blanks may follow.
//  - A key given twice keeps its last value. Empty operands (";;") are ignored.
//  - Malformed text (no "=", empty key, unterminated quote, text after a closing quote) raises
//    errnum::BadConnectionString; the error text names the position, never the string itself.
//  - ToString() writes a string that Parse() reads back to the same operands; Masked() is the same
//    with every password value replaced by "********".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kw::ado {

class ConnectionString {
  public:
    ConnectionString() = default;
    static ConnectionString Parse(std::string_view text);

    bool Has(std::string_view key) const;
    std::optional<std::string> Get(std::string_view key) const;
    std::string Value(std::string_view key, std::string_view fallback = {}) const;
    // Replaces the value of an existing key (keeping its place) or appends the operand.
    void Set(std::string_view key, std::string_view value);
    void Remove(std::string_view key);

    const std::vector<std::pair<std::string, std::string>>& Operands() const { return operands_; }
    std::string ToString() const;
    std::string Masked() const;

  private:
    std::vector<std::pair<std::string, std::string>> operands_;
};

// True for the keys whose value is a secret ("Password", "Pwd").
bool IsSecretKey(std::string_view key);

// Masks every password value of a connection string, also when the string does not parse (then
// everything after a password key up to the next ";" is masked).
std::string MaskConnectionString(std::string_view text);

// Case-insensitive comparison of ASCII keys.
bool KeyEquals(std::string_view a, std::string_view b);

}  // namespace kw::ado
