// Automation errors: the exception every layer raises, and the process-wide current error that a
// routine reads after it caught one (the runtime's Err object).
//
// Promises:
//  - AutomationError carries number, description, source, help file and help context. Numbers are
//    the runtime's (6 Overflow, 13 Type mismatch, 438 Object doesn't support this property or
//    method, 5 Invalid procedure call, ...) or database / object errors (negative HRESULT-style
//    numbers such as -2147217864).
//  - CurrentError() is the single process-wide record of the last error caught; Catch(e) fills it
//    from an exception, Clear() empties it. LastDllError is the last operating-system error code
//    (errno-style) that a platform call left.
//  - Raise() throws an AutomationError built from its arguments; an empty description takes the
//    runtime's standard text for the number ("Overflow", "Type mismatch", ...).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kw {

// Error numbers of the runtime used throughout the product.
namespace err {
inline constexpr std::int32_t InvalidProcedureCall = 5;
inline constexpr std::int32_t Overflow = 6;
inline constexpr std::int32_t OutOfMemory = 7;
inline constexpr std::int32_t SubscriptOutOfRange = 9;
inline constexpr std::int32_t DivisionByZero = 11;
inline constexpr std::int32_t TypeMismatch = 13;
inline constexpr std::int32_t FileNotFound = 53;
inline constexpr std::int32_t ObjectRequired = 424;
inline constexpr std::int32_t MemberNotFound = 438;
inline constexpr std::int32_t WrongArgumentCount = 450;
// The platform's object-error base (0x80040000) as a signed 32-bit number.
inline constexpr std::int32_t ObjectErrorBase = static_cast<std::int32_t>(0x80040000u);
}  // namespace err

class AutomationError : public std::runtime_error {
  public:
    AutomationError(std::int32_t number, std::string description, std::string source = {},
                    std::string helpFile = {}, std::int32_t helpContext = 0);

    std::int32_t number() const { return number_; }
    const std::string& description() const { return description_; }
    const std::string& source() const { return source_; }
    const std::string& helpFile() const { return helpFile_; }
    std::int32_t helpContext() const { return helpContext_; }

  private:
    std::int32_t number_;
    std::string description_;
    std::string source_;
    std::string helpFile_;
    std::int32_t helpContext_;
};

// The runtime's standard description of an error number ("Overflow" for 6, ...); "Application-
// defined or object-defined error" for numbers it does not know.
std::string StandardErrorText(std::int32_t number);

// [[noreturn]] raise of a new error; description defaults to StandardErrorText(number).
[[noreturn]] void Raise(std::int32_t number, std::string source = {}, std::string description = {},
                        std::string helpFile = {}, std::int32_t helpContext = 0);

struct ErrorState {
    std::int32_t number = 0;
    std::string description;
    std::string source;
    std::string helpFile;
    std::int32_t helpContext = 0;
    std::int32_t lastDllError = 0;

    // Fills the record from a caught exception (AutomationError keeps all fields; any other
    // std::exception becomes number 440-style "Automation error" with its what() text).
    void Catch(const std::exception& e);
    void Clear();
    [[noreturn]] void Raise() const;  // raises the recorded error again
};

// The process-wide current error (one thread; unguarded, as the component runs on one UI thread).
ErrorState& CurrentError();

// Sets CurrentError().lastDllError (the platform calls do this after a failing system call).
void SetLastDllError(std::int32_t code);

}  // namespace kw
