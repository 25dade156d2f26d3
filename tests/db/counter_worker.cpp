// A process of the counter test: takes COUNT numbers, one at a time, from a counter of the
// control-value table and writes each number on a line of OUTPUT.
//   counter_worker CONNECTION ITEM COUNT OUTPUT
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <string>

#include "db/ado_utility.h"
#include "platform/ado/connection.h"
#include "platform/automation/error.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: counter_worker CONNECTION ITEM COUNT OUTPUT\n");
        return 2;
    }
    try {
        auto connection = std::make_shared<kw::ado::Connection>();
        connection->Open(argv[1]);
        kor::KORAdoUtility db;
        db.SetADOConnection(connection);
        // Short pauses between retries: the processes collide often, and the test has a clock.
        kor::AdoTiming timing;
        timing.lockRetryPauseMinMs = 1;
        timing.lockRetryPauseSpanMs = 10;
        db.SetTiming(timing);
        std::ofstream out(argv[4]);
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i) out << db.AdoControlNumIncrement(argv[2], 1) << "\n";
        db.SetADOConnection(nullptr);
        return out ? 0 : 1;
    } catch (const kw::AutomationError& e) {
        std::fprintf(stderr, "counter_worker: %s (%d)\n", e.description().c_str(), e.number());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "counter_worker: %s\n", e.what());
    }
    return 1;
}
