// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/SetupLocale.h"

#include <array>
#include <cstdlib>

#include "launcher/SetupTexts.h"

namespace launcher {

std::string_view GetUserLocaleName() {
    // Same order as the C library's LC_MESSAGES lookup; an empty variable counts as unset.
    static constexpr std::array<const char*, 3> kVariables = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

std::uint32_t LocaleIdFromName(std::string_view name) {
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    return language == "ja" ? kLocaleJapanese : kLocaleEnglish;
}

std::uint32_t GetUserDefaultLCID() {
    return LocaleIdFromName(GetUserLocaleName());
}

}  // namespace launcher
