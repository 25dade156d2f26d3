// One call of each kind that the options window makes through the database object (a control
// value read and written, a recordset opened, a statement run), for the tests that break the
// connection before each of them. Needs the product schema and the item "MaxJobs" stored as 3.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "db/ado_utility.h"
#include "platform/ado/recordset.h"

namespace kor::testing {

struct DatabaseCall {
    const char* name;
    std::function<void(KORAdoUtility&)> run;
};

inline std::vector<DatabaseCall> EveryKindOfCall() {
    using kw::Variant;
    return {
        {"control-value read",
         [](KORAdoUtility& d) {
             EXPECT_EQ(d.AdoControlValueGet("MaxJobs", Variant(std::int32_t{0})).toLong(), 3);
         }},
        {"control-value write",
         [](KORAdoUtility& d) {
             EXPECT_NE(d.AdoControlValueSet("HoldJobs", Variant(std::int32_t{1})), 0);
         }},
        {"recordset open",
         [](KORAdoUtility& d) {
             auto rs = d.AdoOpenRecordset("SELECT ItemName FROM KOR_Control ORDER BY ItemName");
             EXPECT_FALSE(rs->Eof());
             d.AdoCloseRecordset(rs);
         }},
        {"statement",
         [](KORAdoUtility& d) {
             d.AdoExecute("DELETE FROM FtpProfiles WHERE FtpProfileId = 99",
                          kw::ado::adExecuteNoRecords);
         }},
    };
}

}  // namespace kor::testing
