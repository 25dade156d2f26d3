// Reads the option array in a process of its own, as a second program of the product would, and
// prints it (sync_options_text.h) for the tests that compare it with what was saved.
#include <cstdio>
#include <cstring>

#include "component/sync_options_array.h"
#include "component/sync_options_text.h"
#include "platform/system/locale_facts.h"

int main(int argc, char** argv) {
    if (argc > 1) kw::SetUserLocale(argv[1]);
    kor::SyncOptionsGet();
    std::fputs(kor::testing::DescribeSyncOptions().c_str(), stdout);
    return 0;
}
