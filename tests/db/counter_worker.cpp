// A process of the counter tests: takes COUNT numbers, one at a time, from a counter of the
// control-value table and writes each number on a line of OUTPUT. With "reopen", every number
// is taken over a connection of its own, opened through AdoConnect, as a program that starts,
// takes a number and ends would; a connection that cannot be opened is counted on stderr and
// makes the exit status 4.
//   counter_worker CONNECTION ITEM COUNT OUTPUT [reopen]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <string>

#include "db/ado_utility.h"
#include "platform/ado/connection.h"
#include "platform/automation/error.h"

namespace {

// Short pauses between retries: the processes collide often, and the test has a clock.
kor::AdoTiming QuickRetries() {
    kor::AdoTiming timing;
    timing.lockRetryPauseMinMs = 1;
    timing.lockRetryPauseSpanMs = 10;
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && !(argc == 6 && std::strcmp(argv[5], "reopen") == 0)) {
        std::fprintf(stderr, "usage: counter_worker CONNECTION ITEM COUNT OUTPUT [reopen]\n");
        return 2;
    }
    const bool reopen = argc == 6;
    try {
        std::ofstream out(argv[4]);
        const int count = std::atoi(argv[3]);
        int failedOpens = 0;
        if (reopen) {
            for (int i = 0; i < count; ++i) {
                kor::KORAdoUtility db;
                db.SetTiming(QuickRetries());
                std::string message;
                if (db.AdoConnect("", "", argv[1], kw::ado::adPromptNever,
                                  kw::ado::adOptionUnspecified, nullptr, &message) != 0) {
                    ++failedOpens;
                    std::fprintf(stderr, "counter_worker: open failed: %s\n", message.c_str());
                    continue;
                }
                out << db.AdoControlNumIncrement(argv[2], 1) << "\n";
                db.AdoClose();
            }
            std::fprintf(stderr, "counter_worker: %d failed opens of %d\n", failedOpens, count);
            return !out ? 1 : failedOpens > 0 ? 4 : 0;
        }
        auto connection = std::make_shared<kw::ado::Connection>();
        connection->Open(argv[1]);
        kor::KORAdoUtility db;
        db.SetADOConnection(connection);
        db.SetTiming(QuickRetries());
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
