// Locale facts for the text fuzzers: the first input byte picks one of a few locales with
// different separators, orders and clocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/system/locale_facts.h"

namespace kw::fuzz {

inline const LocaleFacts& FactsFor(std::uint8_t selector) {
    static const std::array<LocaleFacts, 5> facts = {
        ReadLocaleFacts("en_US.UTF-8"), ReadLocaleFacts("de_DE.UTF-8"),
        ReadLocaleFacts("fi_FI.UTF-8"), ReadLocaleFacts("fr_FR.UTF-8"),
        ReadLocaleFacts("ja_JP.UTF-8")};
    return facts[selector % facts.size()];
}

}  // namespace kw::fuzz
