// AdoStatistics: the usage statistics of one KORAdoUtility (database opens, rows added, updated
// and deleted, finds, lock retries, recordsets open, client- and server-side queries, and the
// time each kind of work took), and the report of them that the utility writes to the trace
// when it ends.
//
// Promises:
//  - Counters and times grow only through Add, with overflow-checked arithmetic: an overflow
//    raises Overflow (6) and leaves the counter as it was.
//  - Times are in the fixed-point milliseconds of KOR_TimerValue (FixedMs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diag/timer.h"

namespace kor {

// Milliseconds in the fixed-point form the trace shows them (the runtime's text of a currency:
// "123.4567", "21").
std::string FixedMsText(FixedMs value);

struct AdoStatistics {
    std::int32_t dbOpenCount = 0;  // connections opened
    std::int32_t dbOpenFails = 0;  // connect attempts that failed
    std::int32_t addCount = 0;     // rows added
    std::int32_t updateCount = 0;  // rows updated or added
    std::int32_t deleteCount = 0;  // rows deleted
    std::int32_t dbAddCount = 0;   // the same three since the connection was opened
    std::int32_t dbUpdAddCount = 0;
    std::int32_t dbDeleteCount = 0;
    std::int32_t findCount = 0;    // finds and seeks
    std::int32_t lockRetries = 0;  // operations tried again after a lock or conflict
    std::int32_t openCount = 0;    // recordsets open now
    std::int32_t clientQueryCount = 0;
    std::int32_t serverQueryCount = 0;
    FixedMs busyTime = 0;  // adding, updating and deleting
    FixedMs findTime = 0;
    FixedMs clientQueryTime = 0;
    FixedMs serverQueryTime = 0;

    // Overflow-checked additions.
    static void Add(std::int32_t& counter, std::int64_t by);
    static void Add(FixedMs& total, FixedMs by);

    // The lines of the report ("ADO Database opens=...", ...), the open recordsets first when
    // there are any.
    std::vector<std::string> ReportLines() const;
};

}  // namespace kor
