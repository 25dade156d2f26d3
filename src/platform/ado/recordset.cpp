// The recordset's cursor, its pending edit and the writing back of that edit, with the public
// Recordset, Fields and Field over them. They stay in one file because they share one state that
// every operation changes together: a move writes the pending edit first, an update or delete
// locates its row by the values the edit started from, and a resync or cancel puts the cursor's
// cells and the handed-out field values back in step. Splitting them would spread that state's
// invariants over several files; the criteria of Find (recordset_find.*) and the look-up of fields
// by name (recordset_names.*), which keep no such state, live apart.
#include "platform/ado/recordset.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <new>

#include "platform/ado/connection.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/core.h"
#include "platform/ado/datetime.h"
#include "platform/ado/errors.h"
#include "platform/ado/recordset_find.h"
#include "platform/ado/recordset_names.h"
#include "platform/ado/text_fold.h"
#include "platform/automation/error.h"

namespace kw::ado {
namespace detail {
namespace {

// The source every error raised by the recordset itself carries; Fields and Field pass
// "ADODB.Fields" and "ADODB.Field" instead.
constexpr const char* kSource = "ADODB.Recordset";

// Raises an automation error whose text is given here rather than the standard text for the
// number, for messages that must have a fixed wording, as in InsufficientBase.
[[noreturn]] void RaiseText(std::int32_t number, std::string text) {
    throw AutomationError(number, std::move(text), kSource);
}

}  // namespace

// One row of the cursor. Its values live in the recordset's cell store, from `first` on, one per
// column; the row itself only says where, and what has become of it.
struct Row {
    // Index in the cell store of the row's first column: column i of the row is at first + i. With
    // three columns, the third row that Attach lays out starts at 6.
    std::size_t first = 0;
    // Taken from nextId and never reused while the recordset lives, so it still names the same row
    // after other rows are erased.
    std::int32_t id = 0;  // the bookmark
    // Set by Delete, or by Resync when the row is gone. The row keeps its place and its cells, but
    // moves, Find and RecordCount skip it.
    bool deleted = false;
    // True only from AddNew until its Update succeeds. OriginalValue and UnderlyingValue give Null
    // for such a row, and Resync passes over it.
    bool isNew = false;
};

struct RecordsetImpl {
    // fields, and each Field built in Attach, keep this pointer, so the object must stay at one
    // address for as long as they are used.
    RecordsetImpl() : fields(this) {}

    std::shared_ptr<ConnectionCore> core;
    // source and options are kept so that Requery can run the same statement again.
    std::string source;
    std::int32_t options = adCmdUnknown;
    std::int32_t state = adStateClosed;
    std::int32_t cursorLocation = adUseServer;
    std::int32_t cursorType = adOpenForwardOnly;
    std::int32_t lockType = adLockReadOnly;
    // Only stored and read back by CacheSize; no code here fetches by it.
    std::int32_t cacheSize = 1;
    std::vector<Column> columns;
    // One Field per column, in the order of columns. Fields::Item hands out references into it,
    // which stay valid until Attach or Close rebuilds it.
    std::vector<Field> fieldList;
    Fields fields;
    std::vector<Row> rows;
    CellStore cells;  // the values of every row, row after row, converted when read
    // The values Field::Value has handed out, one per field, with the id of the row each belongs
    // to (0 for none; row ids start at 1). Value() returns a reference, so each field keeps one
    // Variant that lives as long as the recordset is open.
    struct Slot {
        Variant value;
        std::int32_t row = 0;
    };
    // Attach sizes it to the column count with every row set to 0, so nothing handed out before
    // counts as read for a new row.
    std::vector<Slot> current;
    // Where the store ended before the last AddNew, so that CancelUpdate can cut off the cells it
    // appended.
    CellStore::Mark beforeAdd;
    // The pending edit (editMode other than adEditNone) always belongs to the current row, since
    // every move writes it first: its values as read (empty for a new row) and the columns it set.
    std::vector<Variant> editOriginal;
    // One flag per column that SetField has written; Update sends only these columns.
    std::vector<bool> editChanged;
    // Index into rows: -1 is before the first row and Size() is past the last. A position in
    // between is the current row, which may be deleted.
    std::ptrdiff_t pos = -1;
    std::ptrdiff_t posBeforeAdd = -1;
    std::int32_t editMode = adEditNone;
    // Starts at 1 because 0 in a Slot means no row. Neither Attach nor Close resets it, so ids
    // after a Requery continue where the old ones stopped.
    std::int32_t nextId = 1;
    // Lets ResolveBase ask the session for base-table data once per Attach, on the first write or
    // refetch.
    bool baseResolved = false;
    // Only stored and returned; Seek does not read it.
    std::string index;
    Properties properties;
    ColumnNames byName;  // fields by name

    // ---- state and position ----
    void RequireOpen() const {
        if (state != adStateOpen) RaiseAdo(errnum::ObjectClosed, kSource);
    }
    void RequireUpdatable() const {
        RequireOpen();
        // lockType is the only gate for writing: any lock type other than read-only allows
        // SetValue, AddNew and Delete.
        if (lockType == adLockReadOnly)
            RaiseAdo(errnum::FeatureNotAvailable, kSource, "the recordset is read-only");
    }
    // Signed, so that pos can be compared with -1 and with Size() directly.
    std::ptrdiff_t Size() const { return static_cast<std::ptrdiff_t>(rows.size()); }

    // ---- values ----
    Variant CellOf(const Row& r, std::size_t col) const {
        // The store converts the cell to the column's type on every call; Read keeps the result
        // for each field.
        return cells.Get(r.first + col, columns[col]);
    }
    std::vector<Variant> ValuesOf(const Row& r) const {
        std::vector<Variant> out;
        out.reserve(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) out.push_back(CellOf(r, i));
        return out;
    }
    // The value of a field of the current row, converted on its first reading.
    const Variant& Read(const Row& r, std::size_t col) {
        // Example: reading a field on row 3 fills its slot with row 3's value. Moving to row 4
        // makes the ids differ, so the next read rebuilds the slot in place, and a reference taken
        // earlier now shows row 4's value.
        if (current[col].row != r.id) {
            // The value is built where the reference handed out points, not built and moved.
            Variant* slot = &current[col].value;
            // A number, date, boolean or Null holds nothing to release, so its storage is
            // reused without running the destructor; texts, objects and arrays are destroyed.
            const VarType held = slot->type();
            if (held == VarType::String || held == VarType::Object || held == VarType::Array)
                std::destroy_at(slot);
            try {
                ::new (static_cast<void*>(slot)) Variant(CellOf(r, col));
            } catch (...) {
                ::new (static_cast<void*>(slot)) Variant();
                // If building fails, the slot holds an empty Variant marked as no row. The
                // reference stays on a live object and the next read tries again.
                current[col].row = 0;
                throw;
            }
            current[col].row = r.id;
        }
        return current[col].value;
    }
    // Changes a value of a row; a reference Value() gave for it sees the change.
    void Write(const Row& r, std::size_t col, const Variant& v) {
        cells.Set(r.first + col, v);
        // Only a slot already holding this row's value is refreshed; any other slot is rebuilt on
        // its next Read.
        if (current[col].row == r.id) current[col].value = v;
    }
    // True for the row whose edit is pending with its values as read kept aside.
    bool HasOriginal(const Row& r) const {
        // Comparing addresses lets only the row at pos count. The size test leaves out an add,
        // whose editOriginal is empty, and an edit whose originals Refetch has cleared.
        return editMode == adEditInProgress && HasCurrent() &&
               &rows[static_cast<std::size_t>(pos)] == &r && editOriginal.size() == columns.size();
    }
    // The values the database held when the row was read: the ones an edit started from.
    std::vector<Variant> OriginalOf(const Row& r) const {
        if (HasOriginal(r)) return editOriginal;
        return ValuesOf(r);
    }
    // Leaves the cells as they are: callers write back or restore the values before dropping the
    // edit.
    void DropEdit() {
        editOriginal.clear();
        editChanged.clear();
        editMode = adEditNone;
    }
    bool AnyLive() const {
        return std::any_of(rows.begin(), rows.end(), [](const Row& r) { return !r.deleted; });
    }
    // With no rows, pos is -1 and Size() is 0, so AtBof and AtEof are both true; the same holds
    // once every row is deleted.
    bool AtBof() const { return pos < 0 || (pos >= Size() && !AnyLive()); }
    bool AtEof() const { return pos >= Size() || (pos < 0 && !AnyLive()); }
    bool HasCurrent() const { return pos >= 0 && pos < Size(); }

    Row& Current() {
        RequireOpen();
        if (!HasCurrent()) RaiseAdo(errnum::NoCurrentRecord, kSource);
        return rows[static_cast<std::size_t>(pos)];
    }
    Row& CurrentLive() {
        Row& r = Current();
        if (r.deleted) RaiseAdo(errnum::DeletedRow, kSource);
        return r;
    }
    // Example with rows 0 to 4 and row 2 deleted: from 1 forward gives 3, from 4 forward gives 5
    // (Size, EOF), and from 0 backward gives -1.
    std::ptrdiff_t NextLive(std::ptrdiff_t from, int dir) const {
        for (std::ptrdiff_t i = from + dir; i >= 0 && i < Size(); i += dir)
            if (!rows[static_cast<std::size_t>(i)].deleted) return i;
        return dir > 0 ? Size() : -1;
    }
    // Moving off a row writes its pending edit first, as the original cursor did.
    void FlushEdit() {
        // If Update raises, the caller's move never happens and pos stays on the edited row with
        // the edit still pending.
        if (editMode != adEditNone) Update();
    }

    // ---- opening ----
    void Attach(const std::shared_ptr<ConnectionCore>& c, ExecOutcome&& out, std::string src,
                std::int32_t opts) {
        core = c;
        source = std::move(src);
        options = opts;
        // Takes the columns and cells out of the outcome; the caller's outcome is left moved from.
        columns = std::move(out.rowset.columns);
        cells = std::move(out.rowset.cells);
        const std::size_t width = columns.size();
        current.assign(width, Slot{});
        rows.assign(out.rowset.rowCount, Row{});
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Rows lie one after another in the store. With 2 columns, row 3 starts at cell 6.
            rows[i].first = i * width;
            rows[i].id = nextId++;
        }
        fieldList.clear();
        for (std::size_t i = 0; i < columns.size(); ++i) fieldList.push_back(Field(this, i));
        byName.Reset();
        // A client cursor is always static, and unspecified cursor and lock types fall back to
        // forward-only and read-only.
        if (cursorLocation == adUseClient) cursorType = adOpenStatic;
        if (cursorType == adOpenUnspecified) cursorType = adOpenForwardOnly;
        if (lockType == adLockUnspecified) lockType = adLockReadOnly;
        // An empty result puts pos at -1, so BOF and EOF are both true.
        pos = rows.empty() ? -1 : 0;
        DropEdit();
        // The new columns may come from other tables, so their base data is resolved again on the
        // next write.
        baseResolved = false;
        state = adStateOpen;
    }

    // ---- writing back ----
    void ResolveBase() {
        if (baseResolved) return;
        core->Live(kSource).ResolveBaseColumns(columns);
        baseResolved = true;
    }

    Session& Live() {
        // Raised when no connection was ever attached.
        if (!core) RaiseAdo(errnum::ConnectionUnusable, kSource);
        return core->Live(kSource);
    }

    [[noreturn]] void InsufficientBase() {
        RaiseText(errnum::ProviderError,
                  "Insufficient base table information for updating or refreshing.");
    }

    // The one base table of the given columns (all columns when none are given).
    std::pair<std::string, std::string> TableOf(const std::vector<std::size_t>& which) {
        // When all columns are scanned, columns without a base table, such as expressions, are
        // skipped. When columns are named, each must have one. Example: with a and b from t1 and
        // an expression column x, TableOf({}) gives t1 and TableOf of x raises. Columns from t1
        // and t2 raise in either case.
        ResolveBase();
        std::pair<std::string, std::string> table;
        bool found = false;
        auto consider = [&](const Column& c) {
            if (c.baseTable.empty()) return;
            std::pair<std::string, std::string> t{c.baseSchema, c.baseTable};
            if (!found) {
                table = t;
                found = true;
            } else if (t != table) {
                InsufficientBase();
            }
        };
        if (which.empty()) {
            for (const auto& c : columns) consider(c);
        } else {
            for (std::size_t i : which) {
                if (columns[i].baseTable.empty()) InsufficientBase();
                consider(columns[i]);
            }
        }
        if (!found) InsufficientBase();
        return table;
    }

    // "WHERE ..." that finds a row by its key, or by all its columns when the recordset lacks the
    // key; `also` adds the original values of further columns (those being changed).
    std::string Locate(const std::pair<std::string, std::string>& table,
                       const std::vector<Variant>& original, const std::vector<std::size_t>& also,
                       std::vector<Variant>& params) {
        Session& s = Live();
        // The names of the table's key columns; each is matched below to the first column of this
        // recordset that comes from it.
        const auto& key = core->KeyOf(table.first, table.second);
        std::vector<std::size_t> keyCols;
        for (const auto& k : key) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const Column& c = columns[i];
                if (c.baseTable == table.second && c.baseSchema == table.first &&
                    KeyEquals(c.baseColumn, k)) {
                    keyCols.push_back(i);
                    break;
                }
            }
        }
        // If no key is known, or a key column is missing from the recordset, every column of the
        // recordset from this table is matched instead. Example: key id not selected, columns name
        // and qty from the table, so the condition compares both.
        if (key.empty() || keyCols.size() != key.size()) {
            keyCols.clear();
            for (std::size_t i = 0; i < columns.size(); ++i)
                if (columns[i].baseTable == table.second && columns[i].baseSchema == table.first)
                    keyCols.push_back(i);
        }
        std::string where;
        auto add = [&](std::size_t i) {
            if (!where.empty()) where += " AND ";
            where += s.EqualsOriginal(columns[i], original[i], params);
        };
        for (std::size_t i : keyCols) add(i);
        // The changed columns' original values are matched too, so an UPDATE finds no row when
        // another writer has changed one of them since it was read, and Conflict follows.
        for (std::size_t i : also)
            if (std::find(keyCols.begin(), keyCols.end(), i) == keyCols.end()) add(i);
        // The leading space lets the clause be appended straight after the statement built so far.
        return " WHERE " + where;
    }

    [[noreturn]] void Conflict() {
        Error e;
        e.Number = errnum::RowChangedOrDeleted;
        e.Description =
            "Row cannot be located for updating. Some values may have been changed since it was "
            "last read.";
        e.Source = kSource;
        e.Provider = core ? core->provider : ProviderKind::None;
        // Conflict is declared noreturn, so it depends on Fail raising the error it is given.
        Live().Fail(std::move(e));
    }

    std::vector<std::size_t> ColumnsOf(const std::pair<std::string, std::string>& table) const {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].baseTable == table.second && columns[i].baseSchema == table.first)
                out.push_back(i);
        return out;
    }

    // A value read back from the database, in its column's type where it converts.
    Variant AsColumn(const Variant& v, std::size_t col) const {
        // A value that will not convert is kept as the database gave it: by this point the
        // database has already taken the change.
        try {
            return CoerceToType(v, columns[col].type);
        } catch (const AutomationError&) {
            return v;
        }
    }
    void Store(const Row& r, const std::vector<std::size_t>& cols,
               const std::vector<Variant>& values) {
        // Stops at the shorter of the two, so a result with fewer values than columns leaves the
        // rest untouched.
        for (std::size_t k = 0; k < cols.size() && k < values.size(); ++k)
            Write(r, cols[k], AsColumn(values[k], cols[k]));
    }

    // Nothing is sent for an edit that changed no column. An add with no set columns becomes
    // INSERT ... DEFAULT VALUES.
    void Update() {
        RequireOpen();
        if (editMode == adEditNone) return;
        // pos is valid here because an edit is pending only while the cursor is on its row; every
        // move calls FlushEdit first.
        Row& r = rows[static_cast<std::size_t>(pos)];
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < editChanged.size(); ++i)
            if (editChanged[i]) changed.push_back(i);
        Session& s = Live();
        if (editMode == adEditAdd) {
            // With no changed columns, the table comes from all columns of the recordset.
            const auto table = TableOf(changed);
            const auto cols = ColumnsOf(table);
            std::string sql = "INSERT INTO " + s.QualifiedName(table.first, table.second);
            std::vector<Variant> params;
            if (changed.empty()) {
                sql += " DEFAULT VALUES";
            } else {
                std::string names, marks;
                for (std::size_t i : changed) {
                    // The comma operator appends the separator to both lists.
                    if (!names.empty()) names += ", ", marks += ", ";
                    names += QuoteIdentifier(columns[i].baseColumn);
                    marks += "?";
                    params.push_back(CellOf(r, i));
                }
                sql += " (" + names + ") VALUES (" + marks + ")";
            }
            std::string returning;
            for (std::size_t i : cols) {
                if (!returning.empty()) returning += ", ";
                returning += QuoteIdentifier(columns[i].baseColumn);
            }
            // Reading back every base column lets the row take up the keys and defaults that the
            // database filled in.
            if (!returning.empty()) sql += " RETURNING " + returning;
            ExecOutcome out = s.Execute(sql, params);
            // An empty result leaves the row with the values that were set.
            if (!out.rowset.Empty()) Store(r, cols, out.rowset.RowValues(0));
            r.isNew = false;
        } else if (!changed.empty()) {
            const auto table = TableOf(changed);
            std::string sql = "UPDATE " + s.QualifiedName(table.first, table.second) + " SET ";
            std::vector<Variant> params;
            bool first = true;
            for (std::size_t i : changed) {
                if (!first) sql += ", ";
                first = false;
                sql += QuoteIdentifier(columns[i].baseColumn) + " = ?";
                params.push_back(CellOf(r, i));
            }
            sql += Locate(table, OriginalOf(r), changed, params);
            ExecOutcome out = s.Execute(sql, params);
            // Conflict raises before DropEdit, so the edit stays pending for the caller to retry
            // or cancel.
            if (out.rowsAffected == 0) Conflict();
        }
        DropEdit();
    }

    void BeginEdit(Row& r) {
        // Only the first SetField of an edit saves the originals; later ones keep them.
        if (editMode != adEditNone) return;
        editOriginal = ValuesOf(r);
        editChanged.assign(columns.size(), false);
        editMode = adEditInProgress;
    }

    void SetField(std::size_t i, const Variant& v) {
        RequireUpdatable();
        Row& r = CurrentLive();
        Variant coerced;
        // The value is converted before BeginEdit, so a value that does not convert starts no edit
        // and changes no cell.
        try {
            coerced = CoerceToType(v, columns[i].type);
        } catch (const AutomationError&) {
            // The error is named for the field's column.
            RaiseAdo(errnum::MultipleStepErrors, "ADODB.Field", columns[i].name);
        }
        BeginEdit(r);
        Write(r, i, coerced);
        editChanged[i] = true;
    }

    void CancelUpdate() {
        RequireOpen();
        if (editMode == adEditAdd) {
            // The new row's values are the last in the store (AddNew appended them).
            if (rows[static_cast<std::size_t>(pos)].first == beforeAdd.cells)
                cells.Rollback(beforeAdd);
            rows.erase(rows.begin() + pos);
            // Example: at EOF with 5 rows, posBeforeAdd is 5. Cancelling the add leaves 5 rows, so
            // pos goes back to 5, which is EOF again.
            pos = std::min(posBeforeAdd, Size());
        } else if (editMode == adEditInProgress) {
            Row& r = rows[static_cast<std::size_t>(pos)];
            if (HasOriginal(r)) {
                // Restoring through Write updates the slots, so references from Value show the old
                // values again. This is skipped when Refetch has cleared the originals.
                for (std::size_t i = 0; i < columns.size(); ++i) Write(r, i, editOriginal[i]);
            }
        }
        DropEdit();
    }

    void AddNew() {
        RequireUpdatable();
        // A pending edit is written before the new row is made; if that write fails, no row is
        // added.
        FlushEdit();
        posBeforeAdd = pos;
        Row r;
        beforeAdd = cells.Checkpoint();
        r.first = cells.Size();
        r.isNew = true;
        r.id = nextId++;
        // The new row's cells go at the end of the store so that they stay contiguous, as first
        // requires.
        for (std::size_t i = 0; i < columns.size(); ++i) cells.AddNull();
        rows.push_back(r);
        pos = Size() - 1;
        editOriginal.clear();
        editChanged.assign(columns.size(), false);
        editMode = adEditAdd;
    }

    void Delete(std::int32_t affect) {
        RequireUpdatable();
        if (affect != adAffectCurrent)
            RaiseAdo(errnum::FeatureNotAvailable, kSource, "only the current row can be deleted");
        // A pending new row is simply discarded; no statement is sent.
        if (editMode == adEditAdd) {
            CancelUpdate();
            return;
        }
        // A pending edit is cancelled, not written, so the row is located by its values as read.
        if (editMode == adEditInProgress) CancelUpdate();
        Row& r = CurrentLive();
        // All of the recordset's columns must come from one base table.
        const auto table = TableOf({});
        Session& s = Live();
        std::vector<Variant> params;
        std::string sql = "DELETE FROM " + s.QualifiedName(table.first, table.second) +
                          Locate(table, ValuesOf(r), {}, params);
        ExecOutcome out = s.Execute(sql, params);
        if (out.rowsAffected == 0) Conflict();
        // The row stays in rows, marked deleted, and pos stays on it, so Value raises DeletedRow
        // until the cursor moves.
        r.deleted = true;
    }

    // Reads the base-table columns of one row afresh; false when the row is gone.
    bool Refetch(Row& r, bool allValues) {
        const auto table = TableOf({});
        const auto cols = ColumnsOf(table);
        Session& s = Live();
        std::string list;
        for (std::size_t i : cols) {
            if (!list.empty()) list += ", ";
            list += QuoteIdentifier(columns[i].baseColumn);
        }
        std::vector<Variant> params;
        std::string sql = "SELECT " + list + " FROM " + s.QualifiedName(table.first, table.second) +
                          Locate(table, OriginalOf(r), {}, params);
        // Find the row by its key only: the point is to learn its current values.
        ExecOutcome out = s.Execute(sql, params);
        if (out.rowset.Empty()) return false;
        if (allValues || !HasOriginal(r)) {
            // The pending edit, if any, is overwritten: its original values go with it.
            const bool pending = HasOriginal(r);
            Store(r, cols, out.rowset.RowValues(0));
            if (pending) {
                editOriginal.clear();
                editChanged.clear();
            }
        } else {
            // Reached only while an edit's originals are kept, so editOriginal is indexed by
            // column.
            const std::vector<Variant> now = out.rowset.RowValues(0);
            for (std::size_t k = 0; k < cols.size() && k < now.size(); ++k)
                editOriginal[cols[k]] = AsColumn(now[k], cols[k]);
        }
        return true;
    }

    // The bookmark is converted to a number and searched for linearly. Deleted rows are still
    // found. Example: Bookmark gives 7.0, toLong gives 7, and the row with id 7 is the answer.
    std::ptrdiff_t RowOfBookmark(const Variant& bookmark) {
        std::int32_t id = 0;
        try {
            id = bookmark.toLong();
        } catch (const AutomationError&) {
            RaiseAdo(errnum::BadBookmark, kSource);
        }
        for (std::ptrdiff_t i = 0; i < Size(); ++i)
            if (rows[static_cast<std::size_t>(i)].id == id) return i;
        RaiseAdo(errnum::BadBookmark, kSource);
    }
};

}  // namespace detail

using detail::RecordsetImpl;

// ---- Field ----

const std::string& Field::Name() const {
    return rs_->columns[index_].name;
}
std::int32_t Field::Type() const {
    return rs_->columns[index_].type;
}
std::int32_t Field::DefinedSize() const {
    return rs_->columns[index_].definedSize;
}

// 0 for Null, the size of the raw string for text, and the column's defined size for any other
// type.
std::int32_t Field::ActualSize() const {
    const Variant& v = Value();
    if (v.isNull()) return 0;
    if (v.type() == VarType::String) return static_cast<std::int32_t>(v.rawString().size());
    return rs_->columns[index_].definedSize;
}

// Raises NoCurrentRecord or DeletedRow. The reference stays valid while the recordset is open, but
// its content follows whichever row was last read.
const Variant& Field::Value() const {
    return rs_->Read(rs_->CurrentLive(), index_);
}

void Field::SetValue(const Variant& v) {
    rs_->SetField(index_, v);
}

// With no edit pending, the cell still holds the value as read, so it is the original.
Variant Field::OriginalValue() const {
    const detail::Row& r = rs_->CurrentLive();
    if (r.isNew) return Variant::Null();
    if (rs_->HasOriginal(r)) return rs_->editOriginal[index_];
    return rs_->CellOf(r, index_);
}

// Asks the database for this one column of the row, located by its original values; a row that
// cannot be found raises through Conflict.
Variant Field::UnderlyingValue() const {
    detail::Row& r = rs_->CurrentLive();
    if (r.isNew) return Variant::Null();
    const detail::Column& c = rs_->columns[index_];
    // Raises the base-table error when this field has no base table.
    const auto table = rs_->TableOf({index_});
    detail::Session& s = rs_->Live();
    std::vector<Variant> params;
    const std::string sql = "SELECT " + detail::QuoteIdentifier(c.baseColumn) + " FROM " +
                            s.QualifiedName(table.first, table.second) +
                            rs_->Locate(table, rs_->OriginalOf(r), {}, params);
    detail::ExecOutcome out = s.Execute(sql, params);
    if (out.rowset.Empty() || out.rowset.columns.empty()) rs_->Conflict();
    return rs_->AsColumn(out.rowset.Value(0, 0), index_);
}

// ---- Fields ----

std::int32_t Fields::Count() const {
    return static_cast<std::int32_t>(rs_->fieldList.size());
}

Field& Fields::Item(std::int32_t index) {
    if (index < 0 || index >= Count()) RaiseAdo(errnum::ItemNotFound, "ADODB.Fields");
    return rs_->fieldList[static_cast<std::size_t>(index)];
}

Field& Fields::Item(std::string_view name) {
    // Find gives a negative index for a name that no column has.
    const std::ptrdiff_t i = rs_->byName.Find(rs_->columns, name);
    if (i < 0) RaiseAdo(errnum::ItemNotFound, "ADODB.Fields", name);
    return rs_->fieldList[static_cast<std::size_t>(i)];
}

bool Fields::Has(std::string_view name) const {
    return rs_->byName.Find(rs_->columns, name) >= 0;
}

// ---- Recordset ----

Recordset::Recordset() : impl_(std::make_unique<RecordsetImpl>()) {}
Recordset::~Recordset() = default;

void Recordset::Open(std::string_view source, Connection& connection, std::int32_t cursorType,
                     std::int32_t lockType, std::int32_t options) {
    // A recordset that is already open must be closed first.
    if (impl_->state == adStateOpen) RaiseAdo(errnum::ObjectOpen, detail::kSource);
    // Only the arguments that are given override the current settings.
    if (cursorType != adOpenUnspecified) impl_->cursorType = cursorType;
    if (lockType != adLockUnspecified) impl_->lockType = lockType;
    if (options < 0) options = adCmdUnknown;
    // Negative options become adCmdUnknown, and the asynchronous flags are cleared before the
    // statement runs.
    options &= ~(adAsyncFetch | adAsyncFetchNonBlocking | adAsyncExecute);
    detail::ExecOutcome out = connection.core()->Run(source, options);
    if (!out.returnsRows) {
        // A statement without rows gives a closed recordset, as the original library did.
        impl_->core = connection.core();
        impl_->source = std::string(source);
        return;
    }
    // The connection's core is shared, so the recordset keeps the session reachable for writing
    // and Requery.
    impl_->Attach(connection.core(), std::move(out), std::string(source), options);
}

void Recordset::Attach(const std::shared_ptr<detail::ConnectionCore>& core,
                       detail::ExecOutcome&& rows, std::string source, std::int32_t options) {
    if (impl_->state == adStateOpen) RaiseAdo(errnum::ObjectOpen, detail::kSource);
    impl_->Attach(core, std::move(rows), std::move(source), options);
}

void Recordset::Close() {
    impl_->RequireOpen();
    // Closing drops an edit that was not written, like the destructor does.
    if (impl_->editMode != adEditNone) impl_->CancelUpdate();
    // core, source, options and the cursor, lock and cache settings survive Close, so the next
    // Open starts from them.
    impl_->state = adStateClosed;
    impl_->rows.clear();
    impl_->cells.Clear();
    impl_->current.clear();
    impl_->editOriginal.clear();
    impl_->editChanged.clear();
    impl_->columns.clear();
    impl_->fieldList.clear();
    impl_->byName.Reset();
    impl_->pos = -1;
}

std::int32_t Recordset::State() const {
    return impl_->state;
}
const std::string& Recordset::Source() const {
    return impl_->source;
}

std::int32_t Recordset::CursorLocation() const {
    return impl_->cursorLocation;
}
void Recordset::SetCursorLocation(std::int32_t location) {
    // Cursor and lock settings can be changed only while the recordset is closed.
    if (impl_->state == adStateOpen) RaiseAdo(errnum::ObjectOpen, detail::kSource);
    if (location != adUseServer && location != adUseClient && location != adUseNone)
        RaiseAdo(errnum::InvalidArgument, detail::kSource);
    impl_->cursorLocation = location;
}
std::int32_t Recordset::CursorType() const {
    return impl_->cursorType;
}
void Recordset::SetCursorType(std::int32_t type) {
    if (impl_->state == adStateOpen) RaiseAdo(errnum::ObjectOpen, detail::kSource);
    if (type < adOpenUnspecified || type > adOpenStatic)
        RaiseAdo(errnum::InvalidArgument, detail::kSource);
    impl_->cursorType = type;
}
std::int32_t Recordset::LockType() const {
    return impl_->lockType;
}
void Recordset::SetLockType(std::int32_t type) {
    if (impl_->state == adStateOpen) RaiseAdo(errnum::ObjectOpen, detail::kSource);
    if (type < adLockUnspecified || type == 0 || type > adLockBatchOptimistic)
        RaiseAdo(errnum::InvalidArgument, detail::kSource);
    impl_->lockType = type;
}
std::int32_t Recordset::CacheSize() const {
    return impl_->cacheSize;
}
void Recordset::SetCacheSize(std::int32_t size) {
    // Zero and negative sizes are refused.
    if (size <= 0) RaiseAdo(errnum::InvalidArgument, detail::kSource);
    impl_->cacheSize = size;
}

bool Recordset::Bof() const {
    impl_->RequireOpen();
    return impl_->AtBof();
}
bool Recordset::Eof() const {
    impl_->RequireOpen();
    return impl_->AtEof();
}

// Counts every row not deleted, including a pending new row.
std::int32_t Recordset::RecordCount() const {
    impl_->RequireOpen();
    return static_cast<std::int32_t>(std::count_if(impl_->rows.begin(), impl_->rows.end(),
                                                   [](const auto& r) { return !r.deleted; }));
}

// With a bookmark, counting starts from its row; without one, it starts from the current row,
// which must exist. Example: rows 0 to 4 with row 2 deleted, pos 1 and Move(2) give 3 and then 4.
// Move(5) stops at 5, which is EOF.
void Recordset::Move(std::int32_t numRecords, const Variant& start) {
    auto& r = *impl_;
    r.RequireOpen();
    std::ptrdiff_t from = r.pos;
    if (!start.isEmpty() && !start.isMissing()) {
        r.FlushEdit();
        from = r.RowOfBookmark(start);
    } else {
        if (!r.HasCurrent()) RaiseAdo(errnum::NoCurrentRecord, detail::kSource);
        if (numRecords == 0) {
            // Re-reads the current row: a row deleted meanwhile cannot be re-read.
            if (r.rows[static_cast<std::size_t>(r.pos)].deleted)
                RaiseAdo(errnum::DeletedRow, detail::kSource);
            return;
        }
        r.FlushEdit();
    }
    std::ptrdiff_t p = from;
    const int dir = numRecords >= 0 ? 1 : -1;
    // The loop ends early once p reaches -1 or Size(), so a large count just lands on BOF or EOF.
    for (std::int32_t k = 0; k < std::abs(numRecords) && p >= 0 && p < r.Size(); ++k)
        p = r.NextLive(p, dir);
    r.pos = p;
}

void Recordset::MoveFirst() {
    auto& r = *impl_;
    r.RequireOpen();
    r.FlushEdit();
    // When no row is live, NextLive gives Size(), and the check below turns that into -1.
    r.pos = r.NextLive(-1, 1);
    if (r.pos >= r.Size()) r.pos = -1;
}

void Recordset::MoveLast() {
    auto& r = *impl_;
    r.RequireOpen();
    r.FlushEdit();
    r.pos = r.NextLive(r.Size(), -1);
    if (r.pos < 0) r.pos = -1;
}

void Recordset::MoveNext() {
    auto& r = *impl_;
    r.RequireOpen();
    // From a deleted current row this still steps to the next live row.
    if (r.AtEof()) RaiseAdo(errnum::NoCurrentRecord, detail::kSource);
    r.FlushEdit();
    r.pos = r.NextLive(r.pos, 1);
}

void Recordset::MovePrevious() {
    auto& r = *impl_;
    r.RequireOpen();
    if (r.AtBof()) RaiseAdo(errnum::NoCurrentRecord, detail::kSource);
    r.FlushEdit();
    r.pos = r.NextLive(r.pos, -1);
}

Fields& Recordset::Fields() {
    impl_->RequireOpen();
    return impl_->fields;
}

void Recordset::AddNew() {
    impl_->AddNew();
}

void Recordset::AddNew(std::span<const std::string> fieldNames, std::span<const Variant> values) {
    if (fieldNames.size() != values.size()) RaiseAdo(errnum::InvalidArgument, detail::kSource);
    impl_->AddNew();
    // On failure the new row stays pending (EditMode adEditAdd) for the caller to cancel or retry.
    for (std::size_t i = 0; i < fieldNames.size(); ++i)
        Fields().Item(fieldNames[i]).SetValue(values[i]);
    // If a SetValue raises, this Update is skipped and the new row stays pending.
    impl_->Update();
}

void Recordset::Update() {
    impl_->Update();
}

void Recordset::Update(std::span<const std::string> fieldNames, std::span<const Variant> values) {
    impl_->RequireOpen();
    if (fieldNames.size() != values.size()) RaiseAdo(errnum::InvalidArgument, detail::kSource);
    // A row that is not being edited starts an edit with its first SetValue.
    for (std::size_t i = 0; i < fieldNames.size(); ++i)
        Fields().Item(fieldNames[i]).SetValue(values[i]);
    impl_->Update();
}

void Recordset::CancelUpdate() {
    impl_->CancelUpdate();
}
void Recordset::Delete(std::int32_t affect) {
    impl_->Delete(affect);
}
std::int32_t Recordset::EditMode() const {
    impl_->RequireOpen();
    return impl_->editMode;
}

// The row's id as a double. A deleted current row still has a bookmark; Current raises when there
// is no current row.
Variant Recordset::Bookmark() const {
    const detail::Row& row = impl_->Current();
    return Variant(static_cast<double>(row.id));
}

void Recordset::SetBookmark(const Variant& bookmark) {
    impl_->RequireOpen();
    // The bookmark is looked up before the pending edit is written, so an unknown bookmark raises
    // with the edit still pending.
    const std::ptrdiff_t p = impl_->RowOfBookmark(bookmark);
    impl_->FlushEdit();
    impl_->pos = p;
}

void Recordset::Find(std::string_view criteria, std::int32_t skipRecords, std::int32_t direction,
                     const Variant& start) {
    auto& r = *impl_;
    r.RequireOpen();
    if (direction != adSearchForward && direction != adSearchBackward)
        RaiseAdo(errnum::InvalidArgument, detail::kSource);
    // The criterion is parsed first, so a bad criterion leaves the position and the pending edit
    // as they were.
    const detail::Criterion c = detail::ParseCriterion(criteria, r.columns, r.byName);
    std::ptrdiff_t p = r.pos;
    if (!start.isEmpty() && !start.isMissing()) {
        p = r.RowOfBookmark(start);
    } else if (!r.HasCurrent()) {
        RaiseAdo(errnum::NoCurrentRecord, detail::kSource);
    }
    r.FlushEdit();
    // A skip of 0 tests the start row itself. Example: pos 2, skip 1, forward: the search starts
    // at row 3.
    p += static_cast<std::ptrdiff_t>(skipRecords) * direction;
    for (; p >= 0 && p < r.Size(); p += direction) {
        const detail::Row& row = r.rows[static_cast<std::size_t>(p)];
        if (!row.deleted && detail::Matches(r.CellOf(row, c.column), c)) {
            r.pos = p;
            return;
        }
    }
    // No match leaves the cursor at EOF when searching forward and at BOF when searching backward.
    r.pos = direction > 0 ? r.Size() : -1;
}

void Recordset::Seek(const Variant& /*keyValues*/, std::int32_t /*option*/) {
    impl_->RequireOpen();
    // Seek is refused on every open recordset.
    RaiseAdo(errnum::FeatureNotAvailable, detail::kSource, "Seek");
}

const std::string& Recordset::Index() const {
    return impl_->index;
}
void Recordset::SetIndex(std::string_view name) {
    impl_->index = std::string(name);
}

bool Recordset::Supports(std::int32_t options) const {
    std::int32_t supported =
        adHoldRecords | adMovePrevious | adBookmark | adApproxPosition | adFind | adResync;
    if (impl_->state == adStateOpen && impl_->lockType != adLockReadOnly)
        supported |= adAddNew | adDelete | adUpdate;
    // Every requested bit must be supported. Example: Supports(adAddNew) is false on a closed or
    // read-only recordset.
    return (options & ~supported) == 0;
}

void Recordset::Requery(std::int32_t /*options*/) {
    auto& r = *impl_;
    r.RequireOpen();
    // A pending edit is dropped, not written.
    if (r.editMode != adEditNone) r.CancelUpdate();
    if (!r.core) RaiseAdo(errnum::ConnectionUnusable, detail::kSource);
    // If the rerun raises, the recordset stays open with its old rows, because state changes only
    // after the run.
    detail::ExecOutcome out = r.core->Run(r.source, r.options);
    r.state = adStateClosed;
    if (!out.returnsRows) out.returnsRows = true;
    // The cursor goes back to the first row. Old bookmarks find no row, because new ids continue
    // from nextId.
    r.Attach(r.core, std::move(out), r.source, r.options);
}

void Recordset::Resync(std::int32_t affect, std::int32_t resyncValues) {
    auto& r = *impl_;
    r.RequireOpen();
    // Every resync option other than adResyncUnderlyingValues replaces the cells.
    const bool all = resyncValues != adResyncUnderlyingValues;
    bool missing = false;
    // Rows that are deleted or new are passed over. A row the database no longer has is marked
    // deleted, and the search goes on through the remaining rows.
    auto one = [&](detail::Row& row) {
        if (row.deleted || row.isNew) return;
        if (!r.Refetch(row, all)) {
            row.deleted = true;
            missing = true;
        }
    };
    if (affect == adAffectCurrent) {
        // Current raises when there is no current row.
        one(r.Current());
    } else {
        for (auto& row : r.rows) one(row);
    }
    // With all values replaced, the pending edit is dropped, since its cells now hold the
    // database's values.
    if (all && r.editMode == adEditInProgress) r.DropEdit();
    // DeletedRow is raised once, after every row has been tried.
    if (missing) RaiseAdo(errnum::DeletedRow, detail::kSource, "the row no longer exists");
}

Properties& Recordset::Properties() {
    return impl_->properties;
}

}  // namespace kw::ado
