// Recordset: the rows of a query, a table or a procedure, held in memory (a client cursor), with
// moving, finding, bookmarks and optimistic changes written back to the database. The rows are
// kept as the engine delivered them and each value becomes a Variant when it is first read.
//
// Promises:
//  - Bof()/Eof() as the original library reports them: both true for no rows; MoveNext at EOF and
//    MovePrevious at BOF raise errnum::NoCurrentRecord (3021), as does reading a field there.
//  - Fields are found by name without regard to case; values are Variants of the column's type
//    (Integer for SMALLINT, Long for INTEGER, Double, Currency, Date, String, Boolean, Null).
//  - Changing a field starts an edit (EditMode adEditInProgress); Update writes it, CancelUpdate
//    drops it, moving to another row writes it first. AddNew/Update inserts a row. Delete removes
//    the current row from the database; the row stays current but its fields raise
//    errnum::DeletedRow until the cursor moves.
//  - An update or delete finds its row by the table's key and by the original values of the
//    columns it changes. When no row matches (someone else changed or deleted it) it raises
//    errnum::RowChangedOrDeleted (-2147217864), also recorded in the connection's Errors; the
//    edit stays pending so the caller can CancelUpdate, Resync and try again.
//  - With adLockReadOnly every change raises errnum::FeatureNotAvailable (3251).
//  - Supports(adSeek) and Supports(adIndex) are false; Seek raises 3251. Find takes criteria of the
//    form "Column op value" (op: = <> < > <= >= LIKE; value: number, 'text' with '' for a quote,
//    #date#), compares text without regard to case, and leaves the cursor at EOF (forward) or BOF
//    (backward) when nothing matches.
//  - Properties() has no "Preserve On Commit"/"Preserve On Abort": rows stay after every commit
//    and rollback, so Item raises errnum::ItemNotFound for them and Find gives nullptr.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/properties.h"
#include "platform/ado/types.h"
#include "platform/automation/variant.h"

namespace kw::ado {

class Connection;
namespace detail {
struct ConnectionCore;
struct ExecOutcome;
struct RecordsetImpl;
}  // namespace detail

class Field {
  public:
    const std::string& Name() const;
    std::int32_t Type() const;
    std::int32_t DefinedSize() const;
    std::int32_t ActualSize() const;
    // The value of the current row; the reference stays valid until the row changes or the
    // cursor moves.
    const Variant& Value() const;
    void SetValue(const Variant& v);
    // The value as read from the database (or as last written by this recordset).
    Variant OriginalValue() const;
    // The value the database holds now for the current row (read afresh).
    Variant UnderlyingValue() const;

  private:
    friend struct detail::RecordsetImpl;
    Field(detail::RecordsetImpl* rs, std::size_t index) : rs_(rs), index_(index) {}
    detail::RecordsetImpl* rs_;
    std::size_t index_;
};

class Fields {
  public:
    std::int32_t Count() const;
    Field& Item(std::int32_t index);
    Field& Item(std::string_view name);
    Field& operator[](std::string_view name) { return Item(name); }
    bool Has(std::string_view name) const;

  private:
    friend struct detail::RecordsetImpl;
    explicit Fields(detail::RecordsetImpl* rs) : rs_(rs) {}
    detail::RecordsetImpl* rs_;
};

class Recordset {
  public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // options: adCmdText, adCmdTable, adCmdTableDirect (source is a table name), adCmdStoredProc
    // (source is a procedure name), optionally with adAsyncFetch (ignored).
    void Open(std::string_view source, Connection& connection,
              std::int32_t cursorType = adOpenUnspecified,
              std::int32_t lockType = adLockUnspecified, std::int32_t options = adCmdUnknown);
    void Close();
    std::int32_t State() const;
    const std::string& Source() const;

    std::int32_t CursorLocation() const;
    void SetCursorLocation(std::int32_t location);
    std::int32_t CursorType() const;
    void SetCursorType(std::int32_t type);
    std::int32_t LockType() const;
    void SetLockType(std::int32_t type);
    std::int32_t CacheSize() const;
    void SetCacheSize(std::int32_t size);

    bool Bof() const;
    bool Eof() const;
    std::int32_t RecordCount() const;
    void Move(std::int32_t numRecords, const Variant& start = Variant());
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();

    ado::Fields& Fields();
    Field& operator[](std::string_view name) { return Fields().Item(name); }

    // AddNew starts a new row; with names and values it sets them and writes the row at once.
    void AddNew();
    void AddNew(std::span<const std::string> fieldNames, std::span<const Variant> values);
    void Update();
    void Update(std::span<const std::string> fieldNames, std::span<const Variant> values);
    void CancelUpdate();
    void Delete(std::int32_t affect = adAffectCurrent);
    std::int32_t EditMode() const;

    Variant Bookmark() const;
    void SetBookmark(const Variant& bookmark);
    void Find(std::string_view criteria, std::int32_t skipRecords = 0,
              std::int32_t direction = adSearchForward, const Variant& start = Variant());
    void Seek(const Variant& keyValues, std::int32_t option = adSeekFirstEQ);
    const std::string& Index() const;
    void SetIndex(std::string_view name);
    bool Supports(std::int32_t cursorOptions) const;
    void Requery(std::int32_t options = adOptionUnspecified);
    void Resync(std::int32_t affect = adAffectAll, std::int32_t resyncValues = adResyncAllValues);

    ado::Properties& Properties();

    // Fills this (closed) recordset with the rows of an executed statement.
    void Attach(const std::shared_ptr<detail::ConnectionCore>& core, detail::ExecOutcome&& rows,
                std::string source, std::int32_t options);

  private:
    std::unique_ptr<detail::RecordsetImpl> impl_;
};

}  // namespace kw::ado
