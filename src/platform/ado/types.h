// Constants of the database object model: cursor types and locations, lock types, command types,
// execute options, edit modes, data types and the rest, with the numbers the original object
// library gave them, so that code above this layer can store and compare them as numbers.
//
// Promises:
//  - Every value equals the original library's number for the same name (adUseClient is 3,
//    adCmdTableDirect 512, adSeek 0x400000, ...).
//  - The constants are plain 32-bit numbers; option words are combined with "|".
#pragma once

#include <cstdint>

namespace kw::ado {

using ObjectStateEnum = std::int32_t;
// The values other than closed are distinct bits, so a word holding several of them, such as 1 | 4
// = 5, can be tested with &.
inline constexpr std::int32_t adStateClosed = 0;
inline constexpr std::int32_t adStateOpen = 1;
inline constexpr std::int32_t adStateConnecting = 2;
inline constexpr std::int32_t adStateExecuting = 4;
inline constexpr std::int32_t adStateFetching = 8;

using CursorLocationEnum = std::int32_t;
// Locations start at 1, so a zeroed field holds none of them.
inline constexpr std::int32_t adUseNone = 1;
inline constexpr std::int32_t adUseServer = 2;
inline constexpr std::int32_t adUseClient = 3;

using CursorTypeEnum = std::int32_t;
// Unspecified is -1 so that it cannot collide with forward-only, which is 0.
inline constexpr std::int32_t adOpenUnspecified = -1;
inline constexpr std::int32_t adOpenForwardOnly = 0;
inline constexpr std::int32_t adOpenKeyset = 1;
inline constexpr std::int32_t adOpenDynamic = 2;
inline constexpr std::int32_t adOpenStatic = 3;

using LockTypeEnum = std::int32_t;
// Lock types start at 1, and -1 is kept apart from them for the unspecified case.
inline constexpr std::int32_t adLockUnspecified = -1;
inline constexpr std::int32_t adLockReadOnly = 1;
inline constexpr std::int32_t adLockPessimistic = 2;
inline constexpr std::int32_t adLockOptimistic = 3;
inline constexpr std::int32_t adLockBatchOptimistic = 4;

// Command types and execute options share one option word.
using CommandTypeEnum = std::int32_t;
// Command types use the bits 1, 2, 4, 8, 256 and 512, and the execute options use 0x10 to 0x80, so
// the two fit in one word: adCmdText | adExecuteNoRecords is 0x81. The value -1 has every bit set,
// so it must be checked before any masking.
inline constexpr std::int32_t adCmdUnspecified = -1;
inline constexpr std::int32_t adCmdText = 1;
inline constexpr std::int32_t adCmdTable = 2;
inline constexpr std::int32_t adCmdStoredProc = 4;
inline constexpr std::int32_t adCmdUnknown = 8;
inline constexpr std::int32_t adCmdFile = 256;
inline constexpr std::int32_t adCmdTableDirect = 512;

using ExecuteOptionEnum = std::int32_t;
inline constexpr std::int32_t adOptionUnspecified = -1;
// Each execute option is a single bit between 0x10 and 0x80, below the adCmdFile bit.
inline constexpr std::int32_t adAsyncExecute = 0x10;
inline constexpr std::int32_t adAsyncFetch = 0x20;
inline constexpr std::int32_t adAsyncFetchNonBlocking = 0x40;
inline constexpr std::int32_t adExecuteNoRecords = 0x80;

// IsolationEnum: how much a transaction sees of the work of others that commit meanwhile.
inline constexpr std::int32_t adXactUnspecified = -1;
// Isolation levels are single bits, 0x1000, 0x10000 and 0x100000, well above the command and
// execute bits.
inline constexpr std::int32_t adXactReadCommitted = 0x1000;
inline constexpr std::int32_t adXactRepeatableRead = 0x10000;
inline constexpr std::int32_t adXactSerializable = 0x100000;

using EditModeEnum = std::int32_t;
// Modes other than none are single bits, so 0 alone means no edit.
inline constexpr std::int32_t adEditNone = 0;
inline constexpr std::int32_t adEditInProgress = 1;
inline constexpr std::int32_t adEditAdd = 2;
inline constexpr std::int32_t adEditDelete = 4;

using AffectEnum = std::int32_t;
// These run 1 to 4 and are not bits, so compare them with == and never combine them.
inline constexpr std::int32_t adAffectCurrent = 1;
inline constexpr std::int32_t adAffectGroup = 2;
inline constexpr std::int32_t adAffectAll = 3;
inline constexpr std::int32_t adAffectAllChapters = 4;

using ResyncEnum = std::int32_t;
inline constexpr std::int32_t adResyncUnderlyingValues = 1;
inline constexpr std::int32_t adResyncAllValues = 2;

using SearchDirectionEnum = std::int32_t;
// The sign gives the direction, so a step count can be multiplied by it.
inline constexpr std::int32_t adSearchBackward = -1;
inline constexpr std::int32_t adSearchForward = 1;

using SeekEnum = std::int32_t;
// Seek options are single bits from 1 to 32.
inline constexpr std::int32_t adSeekFirstEQ = 1;
inline constexpr std::int32_t adSeekLastEQ = 2;
inline constexpr std::int32_t adSeekAfterEQ = 4;
inline constexpr std::int32_t adSeekAfter = 8;
inline constexpr std::int32_t adSeekBeforeEQ = 16;
inline constexpr std::int32_t adSeekBefore = 32;

using BookmarkEnum = std::int32_t;
inline constexpr std::int32_t adBookmarkCurrent = 0;
inline constexpr std::int32_t adBookmarkFirst = 1;
inline constexpr std::int32_t adBookmarkLast = 2;

// Answers of Recordset::Supports.
using CursorOptionEnum = std::int32_t;
// Some answers carry more than one bit: adAddNew is 0x400 | 0x1000000 and adUpdate is 0x8000 |
// 0x1000000. A test must therefore check (value & option) == option, not just a nonzero result.
inline constexpr std::int32_t adHoldRecords = 0x100;
inline constexpr std::int32_t adMovePrevious = 0x200;
inline constexpr std::int32_t adAddNew = 0x1000400;
inline constexpr std::int32_t adDelete = 0x1000800;
inline constexpr std::int32_t adUpdate = 0x1008000;
inline constexpr std::int32_t adBookmark = 0x2000;
inline constexpr std::int32_t adApproxPosition = 0x4000;
inline constexpr std::int32_t adUpdateBatch = 0x10000;
inline constexpr std::int32_t adResync = 0x20000;
inline constexpr std::int32_t adNotify = 0x40000;
inline constexpr std::int32_t adFind = 0x80000;
inline constexpr std::int32_t adIndex = 0x100000;
inline constexpr std::int32_t adSeek = 0x400000;

using DataTypeEnum = std::int32_t;
// The numbers are not contiguous. They run up to 20, then 128 to 135, then 200 to 205, so they
// cannot index a dense table.
inline constexpr std::int32_t adEmpty = 0;
inline constexpr std::int32_t adSmallInt = 2;
inline constexpr std::int32_t adInteger = 3;
inline constexpr std::int32_t adSingle = 4;
inline constexpr std::int32_t adDouble = 5;
inline constexpr std::int32_t adCurrency = 6;
inline constexpr std::int32_t adDate = 7;
inline constexpr std::int32_t adBSTR = 8;
inline constexpr std::int32_t adError = 10;
inline constexpr std::int32_t adBoolean = 11;
inline constexpr std::int32_t adVariant = 12;
inline constexpr std::int32_t adDecimal = 14;
inline constexpr std::int32_t adTinyInt = 16;
inline constexpr std::int32_t adUnsignedTinyInt = 17;
inline constexpr std::int32_t adBigInt = 20;
inline constexpr std::int32_t adBinary = 128;
inline constexpr std::int32_t adChar = 129;
inline constexpr std::int32_t adWChar = 130;
inline constexpr std::int32_t adNumeric = 131;
inline constexpr std::int32_t adDBTimeStamp = 135;
inline constexpr std::int32_t adVarChar = 200;
inline constexpr std::int32_t adLongVarChar = 201;
inline constexpr std::int32_t adVarWChar = 202;
inline constexpr std::int32_t adLongVarWChar = 203;
inline constexpr std::int32_t adVarBinary = 204;
inline constexpr std::int32_t adLongVarBinary = 205;

using ParameterDirectionEnum = std::int32_t;
// Directions run 0 to 4, and input-output (3) equals input | output (1 | 2).
inline constexpr std::int32_t adParamUnknown = 0;
inline constexpr std::int32_t adParamInput = 1;
inline constexpr std::int32_t adParamOutput = 2;
inline constexpr std::int32_t adParamInputOutput = 3;
inline constexpr std::int32_t adParamReturnValue = 4;

using ConnectPromptEnum = std::int32_t;
// Prompt modes are a sequence from 1 to 4, not bits.
inline constexpr std::int32_t adPromptAlways = 1;
inline constexpr std::int32_t adPromptComplete = 2;
inline constexpr std::int32_t adPromptCompleteRequired = 3;
inline constexpr std::int32_t adPromptNever = 4;

}  // namespace kw::ado
