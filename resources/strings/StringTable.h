// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user-interface string tables of the main program: an English and a Japanese table with
// the same ids. Texts are UTF-8; callers that need printf-style formatting do it themselves.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/locale/Locale.h"

namespace resources {

// One entry of a string table.
struct S_STRING_ENTRY {
    std::uint32_t id;
    std::string_view text;
};

// The text of id in the table of language, or an empty view when the table has no such id.
// The view refers to static storage and stays valid for the whole run.
std::string_view LoadStringText(std::uint32_t id, platform::UiLanguage language);
// The same from the table of platform::CurrentUiLanguage().
std::string_view LoadStringText(std::uint32_t id);
// LoadStringText(id) as an owned string.
std::string LoadString(std::uint32_t id);

// The whole table of language, sorted by strictly ascending id.
std::span<const S_STRING_ENTRY> GetStringTable(platform::UiLanguage language);

namespace detail {
std::span<const S_STRING_ENTRY> EnglishStringTable();
std::span<const S_STRING_ENTRY> JapaneseStringTable();

template <std::size_t N>
constexpr bool IsStrictlyAscending(const S_STRING_ENTRY (&entries)[N]) {
    for (std::size_t i = 1; i < N; ++i) {
        if (entries[i - 1].id >= entries[i].id) {
            return false;
        }
    }
    return true;
}
}  // namespace detail

}  // namespace resources
