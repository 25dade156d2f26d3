/*
 * Holds the standard ADO message texts, classifies provider errors against the
 * kProviderRetryErrors rules, and raises ADO errors as AutomationError. RaiseAdo looks up the text
 * by number in kTexts. ClassifyErrors walks an Errors collection and returns the first meaning
 * that any rule gives.
 */
#include "platform/ado/errors.h"

#include "platform/automation/error.h"

namespace kw::ado {
namespace {

struct StandardText {
    std::int32_t number;
    std::string_view text;
};

constexpr StandardText kTexts[] = {
    {errnum::InvalidArgument,
     "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one "
     "another."},
    {errnum::NoCurrentRecord,
     "Either BOF or EOF is True, or the current record has been deleted. Requested operation "
     "requires a current record."},
    {errnum::OperationNotAllowed, "Operation is not allowed in this context."},
    {errnum::FeatureNotAvailable,
     "Current provider does not support the necessary interface for this operation."},
    {errnum::ItemNotFound,
     "Item cannot be found in the collection corresponding to the requested name or ordinal."},
    {errnum::ObjectClosed, "Operation is not allowed when the object is closed."},
    {errnum::ObjectOpen, "Operation is not allowed when the object is open."},
    {errnum::ProviderNotFound, "Provider cannot be found. It may not be properly installed."},
    {errnum::ConnectionUnusable,
     "The connection cannot be used to perform this operation. It is either closed or invalid in "
     "this context."},
    {errnum::RowChangedOrDeleted,
     "Row cannot be located for updating. Some values may have been changed since it was last "
     "read."},
    {errnum::DeletedRow, "Row handle referred to a deleted row or a row marked for deletion."},
    {errnum::BadBookmark, "Bookmark is invalid."},
    {errnum::MultipleStepErrors,
     "Multiple-step operation generated errors. Check each status value."},
    {errnum::ParameterMissing, "No value given for one or more required parameters."},
    {errnum::BadConnectionString, "Format of the initialization string is not valid."},
    {errnum::NoTransaction, "No transaction is active."},
    {errnum::Timeout, "Timeout expired"},
};

// A rule matches when the provider is equal, the native error agrees and the SQL state starts with
// the rule's prefix; an empty prefix matches every state. A rule native error of 0 accepts any
// native error, and one above 0xff must match exactly. One from 1 to 0xff is compared with the low
// byte only, so a rule with 5 matches a native error of 517 (0x205).
bool Matches(const ProviderErrorRule& r, const Error& e) {
    if (r.provider != e.Provider) return false;
    if (r.nativeError > 0xff && e.NativeError != r.nativeError) return false;
    if (r.nativeError != 0 && r.nativeError <= 0xff && (e.NativeError & 0xff) != r.nativeError)
        return false;
    return e.SQLState.compare(0, r.sqlStatePrefix.size(), r.sqlStatePrefix) == 0;
}

}  // namespace

const Error& Errors::Item(std::int32_t index) const {
    // Negative or too-large indexes raise errnum::ItemNotFound instead of reading outside the
    // list.
    if (index < 0 || index >= Count()) RaiseAdo(errnum::ItemNotFound, "ADODB.Errors");
    return items_[static_cast<std::size_t>(index)];
}

ErrorMeaning ClassifyError(const Error& e) {
    // Rules are tried in table order and the first match decides, so a narrower rule has to come
    // before a broader one to take effect.
    for (const auto& rule : kProviderRetryErrors)
        if (Matches(rule, e)) return rule.meaning;
    return ErrorMeaning::Other;
}

ErrorMeaning ClassifyErrors(const Errors& errors) {
    for (const auto& e : errors) {
        ErrorMeaning m = ClassifyError(e);
        if (m != ErrorMeaning::Other) return m;
    }
    return ErrorMeaning::Other;
}

void RaiseAdo(std::int32_t number, std::string_view source, std::string_view detail) {
    std::string text;
    for (const auto& t : kTexts)
        if (t.number == number) text = std::string(t.text);
    // A number absent from kTexts gets this generic text. The detail, when given, is appended in
    // parentheses, as in "No transaction is active. (Commit)".
    if (text.empty()) text = "Unknown error.";
    if (!detail.empty()) text += " (" + std::string(detail) + ")";
    throw AutomationError(number, std::move(text), std::string(source));
}

}  // namespace kw::ado
