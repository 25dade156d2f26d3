// KORAdoUtility: finding and seeking rows in recordsets, and the questions whether a recordset has
// rows. None of these retries: their errors are raised at once.
#include <cctype>
#include <string>
#include <vector>

#include "db/ado_utility.h"
#include "diag/error_record.h"
#include "diag/routine_stack.h"
#include "platform/ado/recordset.h"
#include "platform/automation/error.h"

namespace kor {
namespace {

using kw::ado::Recordset;

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A criterion of the form  field = 'value'  whose value holds a doubled quote, which the find
// cannot take: rewritten as  field Like 'value up to the quote%'  with the full value (quotes
// single again) to check each found row against.
struct RewrittenCriterion {
    std::string criterion;
    std::string field;
    std::string fullValue;
};

bool RewriteQuotedCriterion(std::string_view criteria, RewrittenCriterion& out) {
    if (criteria.find("''") == std::string_view::npos) return false;
    const std::size_t eq = criteria.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view field = criteria.substr(0, eq);
    std::string_view value = criteria.substr(eq + 1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    if (field.empty() || value.size() < 2 || value.front() != '\'' || value.back() != '\'')
        return false;
    const std::string_view inner = value.substr(1, value.size() - 2);
    const std::size_t quote = inner.find("''");
    out.field = std::string(field);
    out.criterion = out.field + " Like '" + std::string(inner.substr(0, quote)) + "%'";
    out.fullValue.clear();
    for (std::size_t i = 0; i < inner.size(); ++i) {
        out.fullValue += inner[i];
        if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
    }
    return true;
}

bool AtRow(Recordset& rs) {
    return !rs.Bof() && !rs.Eof();
}

// Leaves the recordset past its last row: "not found".
void MovePastEnd(Recordset& rs) {
    try {
        if (!rs.Eof()) {
            rs.MoveLast();
            rs.MoveNext();
        }
    } catch (const std::exception&) {
    }
}

}  // namespace

std::int16_t KORAdoUtility::AdoRecordsetIsEmpty(Recordset& Recordset) {
    return Recordset.Bof() && Recordset.Eof() ? -1 : 0;
}

std::int16_t KORAdoUtility::AdoInitRecordset(Recordset& Recordset) {
    bool hasRow = false;
    try {
        if (Recordset.CursorType() != kw::ado::adOpenForwardOnly) {
            Recordset.MoveLast();
            Recordset.MoveFirst();
            hasRow = AtRow(Recordset);
        } else {
            hasRow = !Recordset.Eof();
        }
    } catch (const std::exception&) {
        hasRow = false;
    }
    try {
        AdoStatistics::Add(statistics_.findCount, 1);
    } catch (const std::exception&) {
    }
    return hasRow ? -1 : 0;
}

std::int16_t KORAdoUtility::AdoFind(Recordset& Recordset, std::string_view Criteria,
                                    std::int32_t SkipRecords, std::int32_t SearchDirection,
                                    const kw::Variant& Start, bool NewSearch, bool NestedCall) {
    ClearErrors();
    const FixedMs started = Now();
    if (!AdoRecordsetIsEmpty(Recordset)) {
        RewrittenCriterion rewritten;
        const bool isRewritten = RewriteQuotedCriterion(Criteria, rewritten);
        const std::string criterion = isRewritten ? rewritten.criterion : std::string(Criteria);
        try {
            if (NewSearch) {
                if (SearchDirection == kw::ado::adSearchBackward)
                    Recordset.MoveLast();
                else
                    Recordset.MoveFirst();
            } else if (!Start.isMissing() && !Start.isEmpty()) {
                Recordset.SetBookmark(Start);
            }
        } catch (const std::exception& e) {
            kw::CurrentError().Catch(e);
            AdoErrAttach(0, {}, {}, true, false, -1, false, Criteria);
            KOR_ErrRaiseAgain();
        }
        std::int32_t skip = SkipRecords;
        for (;;) {
            try {
                Recordset.Find(criterion, skip, SearchDirection);
            } catch (const kw::AutomationError& e) {
                const std::int32_t n = e.number();
                // The find cannot go on from here: the search ends, not found.
                if ((n == kw::ado::errnum::InvalidArgument && isRewritten) ||
                    n == kw::ado::errnum::DeletedRow) {
                    MovePastEnd(Recordset);
                    break;
                }
                kw::CurrentError().Catch(e);
                AdoErrAttach(0, {}, {}, true, false, -1, false, Criteria);
                KOR_ErrRaiseAgain();
            } catch (const std::exception& e) {
                kw::CurrentError().Catch(e);
                AdoErrAttach(0, {}, {}, true, false, -1, false, Criteria);
                KOR_ErrRaiseAgain();
            }
            if (!isRewritten || !AtRow(Recordset)) break;
            const kw::Variant& v = Recordset.Fields().Item(rewritten.field).Value();
            if (!v.isNull() && EqualNoCase(v.toString(), rewritten.fullValue)) break;
            skip = 1;  // a row that only starts like the value: search on from the next row
        }
    }
    AdoStatistics::Add(statistics_.findCount, 1);
    if (!NestedCall) AdoStatistics::Add(statistics_.findTime, Now() - started);
    return AtRow(Recordset) ? -1 : 0;
}

std::int16_t KORAdoUtility::AdoSeek(Recordset& Recordset, std::string_view IndexName,
                                    const kw::Variant& KeyValues, std::string_view Criteria,
                                    std::int32_t SeekOption) {
    if (AdoRecordsetIsEmpty(Recordset)) return 0;
    const FixedMs started = Now();
    if (Recordset.Supports(kw::ado::adSeek)) {
        if (Recordset.Bof() || Recordset.Eof()) {
            try {
                Recordset.MoveFirst();
            } catch (const std::exception&) {
            }
            if (Recordset.Bof() || Recordset.Eof()) return 0;
        }
        try {
            if (Recordset.Index() != IndexName) {
                if (!Recordset.Index().empty()) Recordset.Requery();
                Recordset.SetIndex(IndexName);
            }
            const kw::Variant keys =
                KeyValues.isArray() ? KeyValues : kw::Variant(kw::VariantArray{KeyValues});
            Recordset.Seek(keys, SeekOption);
        } catch (const std::exception& e) {
            kw::CurrentError().Catch(e);
            AdoErrAttach(0, {}, {}, true);
            KOR_ErrRaiseAgain();
        }
    } else {
        const bool forward = SeekOption == kw::ado::adSeekFirstEQ ||
                             SeekOption == kw::ado::adSeekAfterEQ ||
                             SeekOption == kw::ado::adSeekAfter;
        AdoFind(Recordset, Criteria, 0,
                forward ? kw::ado::adSearchForward : kw::ado::adSearchBackward,
                kw::Variant::Missing(), true, true);
    }
    // The seek counts as one find of its own, also when it went through the find.
    AdoStatistics::Add(statistics_.findCount, 1);
    AdoStatistics::Add(statistics_.findTime, Now() - started);
    return AtRow(Recordset) ? -1 : 0;
}

std::int16_t KORAdoUtility::AdoFindMultiple(Recordset& Recordset, const kw::Variant& Criteria) {
    RoutineGuard routine("KORAdoUtility.AdoFindMultiple");
    if (AdoRecordsetIsEmpty(Recordset)) return 0;
    const FixedMs started = Now();
    Recordset.MoveFirst();
    const std::vector<kw::Variant> list =
        Criteria.isArray() ? Criteria.array().values() : std::vector<kw::Variant>{Criteria};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const kw::VariantArray& item = list[i].array();
        const std::int32_t lb = item.lbound();
        if (!AdoFind(Recordset, item[lb].toString(), 0, kw::ado::adSearchForward,
                     kw::Variant::Missing(), i == 0, true))
            break;
        // Every pair of values of the criteria found so far must agree. The values are taken
        // as they are given: a text is a text, even where it is also the name of a field.
        bool agree = true;
        for (std::size_t k = 0; k <= i && agree; ++k) {
            const kw::VariantArray& earlier = list[k].array();
            if (earlier.ubound() < earlier.lbound() + 2) continue;
            if (!kw::Equal(earlier[earlier.lbound() + 1], earlier[earlier.lbound() + 2]))
                agree = false;
        }
        if (!agree) {
            MovePastEnd(Recordset);
            break;
        }
    }
    // The whole search counts as one find of its own, beside the finds it made.
    AdoStatistics::Add(statistics_.findCount, 1);
    AdoStatistics::Add(statistics_.findTime, Now() - started);
    return AtRow(Recordset) ? -1 : 0;
}

}  // namespace kor
