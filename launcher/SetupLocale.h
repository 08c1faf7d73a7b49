// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's default locale identifier, reduced to the launcher's two languages.
#include <cstdint>
#include <string_view>

namespace launcher {

// The first non-empty of LC_ALL, LC_MESSAGES and LANG, or an empty view when none is set.
std::string_view GetUserLocaleName();

// kLocaleJapanese when the language part of name (the text before '_', '.' or '@') is exactly
// "ja", else kLocaleEnglish.
std::uint32_t LocaleIdFromName(std::string_view name);

// LocaleIdFromName(GetUserLocaleName()).
std::uint32_t GetUserDefaultLCID();

}  // namespace launcher
