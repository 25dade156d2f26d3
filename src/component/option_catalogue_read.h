// Reading the options: brings every setting of the catalogue into the options state before the
// options window is shown. The per-user option array comes from the registry once per process;
// the database settings, the two lists and the two start-up facts are read afresh into the stored
// record on every call; on request the edited copies are made from them.
//
// Promises:
//  - A run-time error in one step (a failing database call, a null text column, a number out of
//    range) is reported and the reading goes on with the next step, so the failing field keeps
//    its previous value and everything else is still read. A missing KOR_Control row is no error:
//    it gives the item's default.
//  - The option array is read from the registry only while it is still empty in this process; a
//    later call keeps it as it is, including what was saved meanwhile.
//  - The service counts as installed only on the NT family.
//  - Recordsets opened for the reading are closed before it returns, however it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "component/option_record.h"
#include "diag/report_and_continue.h"

namespace kw::ado {
class Recordset;
}

namespace kor {

class KORAdoUtility;

// Reads all options into state.StoredOptions (and the option array into SyncOptions() when it is
// still empty); with reset, copies them into state.EditedOptions and state.EditedSyncOptions.
// Errors are reported (ReportOptionsRoutineError) and never leave the call.
void ReadProperties(OptionsState& state, KORAdoUtility& database, bool reset);

// The rows of an open recordset into a list, in the order the table gives them: each row grows the
// list by one entry (earlier contents of the list are kept where they are overwritten only in
// part), each column is converted to its field's type, and a column that fails is reported
// through `next` while the rest of the row and the following rows are still read. Afterwards the
// list holds exactly `count` entries. More than 32767 rows raise Overflow (6) after `count` has
// been set to the rows read.
void ReadPriorityRows(kw::ado::Recordset& rows, std::vector<PriorityDefinition>& list,
                      std::int32_t& count, ResumeNext& next);
void ReadFtpProfileRows(kw::ado::Recordset& rows, std::vector<FtpProfile>& list,
                        std::int32_t& count, ResumeNext& next);

}  // namespace kor
