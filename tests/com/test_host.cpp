// A host program for the tests: creates an object by programmatic identifier from the registry
// and prints the result of one late-bound call.
//
//   kwtest_com_host <ProgID> <Member> [argument...]
//
// Prints the result as text and exits 0; on an automation error prints "error <number>:
// <description>" on standard error and exits 2.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/automation/error.h"
#include "platform/com/create_object.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <ProgID> <Member> [argument...]\n", argv[0]);
        return 1;
    }
    try {
        const kw::Variant object(kw::CreateObject(argv[1]));
        std::vector<kw::Variant> args;
        for (int i = 3; i < argc; ++i) args.emplace_back(std::string(argv[i]));
        const kw::Variant result = kw::CallByName(object, argv[2], args);
        std::printf("%s\n", result.toString().c_str());
    } catch (const kw::AutomationError& e) {
        std::fprintf(stderr, "error %d: %s\n", e.number(), e.description().c_str());
        return 2;
    }
    return 0;
}
