// Cost of turning SQL templates into statements, against a baseline run in the same process:
//  - FormatSQLCommands through the database object (dialect read from the connection's
//    properties on every call, markers replaced, placeholders filled in one pass) against the same
//    statement built by hand with std::string appends (ratio = object / by hand);
//  - AdoExtractSecurity against the platform's password masking of the same string.
// Reported as layer_us, raw_us and their ratio per iteration.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "db/ado_utility.h"
#include "platform/ado/connection.h"
#include "platform/ado/connection_string.h"
#include "support/compare.h"

namespace {

using kw::bench::Compare;

std::string Doubled(const std::string& v) {
    std::string out;
    for (char c : v) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

// The update statement of the control-value table, the component's most frequent template.
void BM_FormatControlValueUpdate(benchmark::State& state) {
    const auto file =
        std::filesystem::temp_directory_path() / ("bench_db_" + std::to_string(::getpid()) + ".db");
    auto connection = std::make_shared<kw::ado::Connection>();
    connection->Open("Provider=SQLite;Data Source=" + file.string() + ";Create=Yes");
    kor::KORAdoUtility db;
    db.SetADOConnection(connection);
    const std::string tmpl =
        "Update KOR_Control Set IntegerValue=0,CurrencyValue=0,FloatValue=0,"
        "DateValue='2024-05-06',StringValue=<N>'<1>',LastUser=<N>'<2>',"
        "LastAltered='2024-05-06 10:00:00' Where ItemName=<N>'<3>' And StringValue=<N>'<4>' ";
    const kw::Variant params(kw::VariantArray{kw::Variant("C:/Program Files/Keelwise/it's"),
                                              kw::Variant("keelwise"), kw::Variant("LockFolder"),
                                              kw::Variant("/srv/old")});
    const std::string v1 = "C:/Program Files/Keelwise/it's", v2 = "keelwise", v3 = "LockFolder",
                      v4 = "/srv/old";
    Compare(
        state, [&] { return db.FormatSQLCommands(tmpl, params); },
        [&] {
            std::string s =
                "Update KOR_Control Set IntegerValue=0,CurrencyValue=0,FloatValue=0,"
                "DateValue='2024-05-06',StringValue='";
            s += Doubled(v1);
            s += "',LastUser='";
            s += Doubled(v2);
            s += "',LastAltered='2024-05-06 10:00:00' Where ItemName='";
            s += Doubled(v3);
            s += "' And StringValue='";
            s += Doubled(v4);
            s += "' ";
            return s;
        });
    db.SetADOConnection(nullptr);
    connection.reset();
    std::filesystem::remove(file);
}
BENCHMARK(BM_FormatControlValueUpdate);

void BM_ExtractSecurity(benchmark::State& state) {
    const std::string cs =
        "Provider=PostgreSQL;Server=db.example.org;Port=5432;Database=keelwise;"
        "User Id=keelwise;Password=Pa55-w0rd!x;Connect Timeout=30";
    Compare(
        state, [&] { return kor::KORAdoUtility::AdoExtractSecurity(cs); },
        [&] { return kw::ado::MaskConnectionString(cs); });
}
BENCHMARK(BM_ExtractSecurity);

}  // namespace
