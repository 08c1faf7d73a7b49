// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/strings/StringTable.h"

#include <algorithm>

#include "platform/locale/Locale.h"

namespace resources {

// Resolves a numeric text id against one of two static tables; a language other than Japanese gets
// the English one. The shorter overloads end in the two-argument lookup, whose binary search
// relies on the table being sorted by id.
std::span<const S_STRING_ENTRY> GetStringTable(platform::UiLanguage language) {
    return language == platform::UiLanguage::Japanese ? detail::JapaneseStringTable()
                                                      : detail::EnglishStringTable();
}

std::string_view LoadStringText(std::uint32_t id, platform::UiLanguage language) {
    const std::span<const S_STRING_ENTRY> table = GetStringTable(language);
    const auto found = std::lower_bound(
        table.begin(), table.end(), id,
        [](const S_STRING_ENTRY& entry, std::uint32_t wanted) { return entry.id < wanted; });
    // lower_bound gives the first entry whose id is not below the wanted one. In the English table
    // 102 lands on 103, so the ids have to be compared as well.
    if (found == table.end() || found->id != id) {
        return {};
    }
    return found->text;
}

std::string_view LoadStringText(std::uint32_t id) {
    return LoadStringText(id, platform::CurrentUiLanguage());
}

// An unknown id gives an empty string.
std::string LoadString(std::uint32_t id) {
    return std::string(LoadStringText(id));
}

}  // namespace resources
