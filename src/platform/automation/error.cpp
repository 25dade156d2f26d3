/*
 * Builds and records runtime errors. Raise fills in a missing description from a fixed table of
 * the runtime's texts and throws an AutomationError. ErrorState turns any caught std::exception
 * back into number, description, source and help fields. One function-local ErrorState serves as
 * the shared current error: Catch writes it, Clear resets it, and its Raise throws the recorded
 * error again, so a handler can catch, inspect and rethrow.
 */
#include "platform/automation/error.h"

#include <array>
#include <new>
#include <utility>

namespace kw {

namespace {

struct StandardText {
    std::int32_t number;
    const char* text;
};

// The runtime's own texts for the error numbers the product can meet.
constexpr std::array kStandardTexts = {
    StandardText{3, "Return without GoSub"},
    StandardText{5, "Invalid procedure call or argument"},
    StandardText{6, "Overflow"},
    StandardText{7, "Out of memory"},
    StandardText{9, "Subscript out of range"},
    StandardText{10, "This array is fixed or temporarily locked"},
    StandardText{11, "Division by zero"},
    StandardText{13, "Type mismatch"},
    StandardText{14, "Out of string space"},
    StandardText{28, "Out of stack space"},
    StandardText{35, "Sub or Function not defined"},
    StandardText{48, "Error in loading DLL"},
    StandardText{51, "Internal error"},
    StandardText{52, "Bad file name or number"},
    StandardText{53, "File not found"},
    StandardText{54, "Bad file mode"},
    StandardText{55, "File already open"},
    StandardText{57, "Device I/O error"},
    StandardText{58, "File already exists"},
    StandardText{61, "Disk full"},
    StandardText{62, "Input past end of file"},
    StandardText{67, "Too many files"},
    StandardText{68, "Device unavailable"},
    StandardText{70, "Permission denied"},
    StandardText{71, "Disk not ready"},
    StandardText{75, "Path/File access error"},
    StandardText{76, "Path not found"},
    StandardText{91, "Object variable or With block variable not set"},
    StandardText{92, "For loop not initialized"},
    StandardText{94, "Invalid use of Null"},
    StandardText{424, "Object required"},
    StandardText{429, "ActiveX component can't create object"},
    StandardText{430, "Class does not support Automation or does not support expected interface"},
    StandardText{438, "Object doesn't support this property or method"},
    StandardText{440, "Automation error"},
    StandardText{445, "Object doesn't support this action"},
    StandardText{446, "Object doesn't support named arguments"},
    StandardText{448, "Named argument not found"},
    StandardText{449, "Argument not optional"},
    StandardText{450, "Wrong number of arguments or invalid property assignment"},
    StandardText{451,
                 "Property let procedure not defined and property get procedure did not return an "
                 "object"},
};

constexpr std::int32_t kAutomationError = 440;

}  // namespace

// The base std::runtime_error is built before any member, so it copies the description for what()
// before description_ moves from the same string.
AutomationError::AutomationError(std::int32_t number, std::string description, std::string source,
                                 std::string helpFile, std::int32_t helpContext)
    : std::runtime_error(description),
      number_(number),
      description_(std::move(description)),
      source_(std::move(source)),
      helpFile_(std::move(helpFile)),
      helpContext_(helpContext) {}

std::string StandardErrorText(std::int32_t number) {
    // A linear scan of the table where the first entry with the number wins. An unknown number,
    // positive or negative, falls through to the generic text.
    for (const auto& entry : kStandardTexts) {
        if (entry.number == number) return entry.text;
    }
    return "Application-defined or object-defined error";
}

void Raise(std::int32_t number, std::string source, std::string description, std::string helpFile,
           std::int32_t helpContext) {
    // An explicitly empty description is always replaced, so Raise(6) carries "Overflow".
    if (description.empty()) description = StandardErrorText(number);
    throw AutomationError(number, std::move(description), std::move(source), std::move(helpFile),
                          helpContext);
}

// lastDllError is left untouched on every branch, so catching an exception does not lose the last
// system error code.
void ErrorState::Catch(const std::exception& e) {
    if (const auto* automation = dynamic_cast<const AutomationError*>(&e)) {
        number = automation->number();
        description = automation->description();
        source = automation->source();
        helpFile = automation->helpFile();
        helpContext = automation->helpContext();
        return;
    }
    // Fields that only an AutomationError carries are reset here, so they do not linger from an
    // earlier error.
    source.clear();
    helpFile.clear();
    helpContext = 0;
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        number = err::OutOfMemory;
        description = StandardErrorText(err::OutOfMemory);
        return;
    }
    // Any other exception becomes 440 with its what() text; an empty what() takes "Automation
    // error".
    number = kAutomationError;
    description = e.what();
    if (description.empty()) description = StandardErrorText(kAutomationError);
}

// Assigning a default record also zeroes lastDllError, which Catch never does.
void ErrorState::Clear() {
    *this = ErrorState{};
}

void ErrorState::Raise() const {
    // Raising "no error" is what the runtime turns into an invalid call.
    if (number == 0) kw::Raise(err::InvalidProcedureCall, source);
    // A recorded empty description is filled from the table here as well, so the thrown error
    // always has text.
    throw AutomationError(number, description.empty() ? StandardErrorText(number) : description,
                          source, helpFile, helpContext);
}

// Built on first use and shared by every caller; there is no per-thread copy.
ErrorState& CurrentError() {
    static ErrorState state;
    return state;
}

// Only lastDllError changes; the number and description of the current error stay as they were.
void SetLastDllError(std::int32_t code) {
    CurrentError().lastDllError = code;
}

}  // namespace kw
