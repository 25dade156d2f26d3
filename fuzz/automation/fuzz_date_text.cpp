// Reads arbitrary text as a date or time. A text that reads must give a valid date that, written
// in the general date form of a locale with four-digit years, reads back as the same moment;
// nothing may crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_facts.h"
#include "platform/automation/date_text.h"
#include "platform/automation/date_time.h"
#include "platform/automation/error.h"
#include "platform/automation/format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const kw::LocaleFacts& facts = kw::fuzz::FactsFor(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    kw::Date date;
    if (!kw::ReadDateText(text, date, facts)) return 0;
    if (!kw::IsValidDateValue(date.value)) std::abort();
    try {
        const kw::DateParts parts = kw::SplitDate(date);
        // en_US and de_DE write four-digit years, so their general form reads back exactly.
        if (data[0] % 5 <= 1) {
            const std::string written = kw::GeneralDateText(date, facts);
            kw::Date back;
            if (!kw::ReadDateText(written, back, facts)) std::abort();
            if (!(kw::SplitDate(back) == parts)) std::abort();
        }
    } catch (const kw::AutomationError&) {
        std::abort();  // a date that was read is always in range
    }
    return 0;
}
