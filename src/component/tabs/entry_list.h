// The list at the top of the two list tabs (Priorities, FTP): the entry for a new definition or
// profile first, then one entry per definition or profile, each holding its position.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "locale/catalogue.h"
#include "platform/automation/variant.h"
#include "platform/winui/controls.h"

namespace kor {

// Fills the list: the new-entry text first with item data 0, then the name of each of the first
// `declared` entries (no more than the editor holds) with its position, counted from 1. A
// `current` position that no longer names an entry becomes 0 (none chosen). Answers how many
// entries the list names.
template <class Entry>
std::int32_t FillEntryList(kw::ComboBox& list, Msg newEntry, const std::vector<Entry>& entries,
                           std::int32_t declared, std::string Entry::*name,
                           std::int16_t& current) {
    const std::int32_t count =
        std::min<std::int32_t>(declared, static_cast<std::int32_t>(entries.size()));
    list.Clear();
    list.AddItem(KOR_Message(newEntry));
    list.SetItemData(list.NewIndex(), 0);
    for (std::int32_t i = 1; i <= count; ++i) {
        list.AddItem(entries[static_cast<std::size_t>(i - 1)].*name);
        list.SetItemData(list.NewIndex(), i);
    }
    if (current < 0 || current > count) current = 0;
    return count;
}

// The position the list's chosen entry holds (0: the new-entry entry, or nothing chosen).
inline std::int16_t ChosenEntry(const kw::ComboBox& list) {
    const int index = list.ListIndex();
    return index < 0 ? std::int16_t{0} : kw::Variant(list.ItemData(index)).toInteger();
}

}  // namespace kor
