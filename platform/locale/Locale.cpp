// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/locale/Locale.h"

#include <atomic>
#include <cstdlib>

namespace platform {
namespace {

// 0 means no override; locale identifiers are never 0.
std::atomic<std::uint32_t> g_nLocaleOverride{0};

}  // namespace

// Nothing is cached: each call looks at the override and the environment again, so a change shows
// at the next call.
UiLanguage CurrentUiLanguage() {
    return LanguageForLocale(GetUserDefaultLCID());
}

// A variable that is set but empty counts as unset, so an empty LC_ALL lets LC_MESSAGES or LANG
// decide.
std::string_view GetUserLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

std::uint32_t LocaleIdFromName(std::string_view name) {
    // "ja_JP.UTF-8" is cut to "ja". Without a separator the search gives npos and substr keeps the
    // whole name; an empty name ends as English.
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    return language == "ja" ? kLocaleJapanese : kLocaleEnglish;
}

// For "fr:ja_JP", "fr" matches nothing and is dropped with its colon, then "ja_JP" is cut to "ja"
// and ends the search.
std::uint32_t LocaleIdFromLanguageList(std::string_view list) {
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        const std::string_view language = entry.substr(0, entry.find_first_of("_.@"));
        if (language == "ja") {
            return kLocaleJapanese;
        }
        // "C" and "POSIX" are compared with the whole entry, "en" with the language part only, so
        // "en_GB" matches but "C.UTF-8" is passed over.
        if (language == "en" || entry == "C" || entry == "POSIX") {
            return kLocaleEnglish;
        }
        list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    }
    return 0;
}

// The override is tested first, so the environment is not read at all while one is set. A language
// list without a known language falls through to the locale name.
std::uint32_t GetUserDefaultLCID() {
    if (const std::uint32_t forced = g_nLocaleOverride.load(); forced != 0) {
        return forced;
    }
    const std::string_view locale = GetUserLocaleName();
    // As gettext does: LANGUAGE counts unless the messages locale is the plain C locale.
    if (!locale.empty() && locale != "C" && locale != "POSIX") {
        const char* languages = std::getenv("LANGUAGE");
        if (languages != nullptr) {
            if (const std::uint32_t id = LocaleIdFromLanguageList(languages); id != 0) {
                return id;
            }
        }
    }
    return LocaleIdFromName(locale);
}

// Zero is the stored mark for no override, so std::nullopt and an id of 0 end in the same state,
// and GetUserLocaleOverride reports std::nullopt for both.
void SetUserLocaleOverride(std::optional<std::uint32_t> id) {
    g_nLocaleOverride.store(id.value_or(0));
}

std::optional<std::uint32_t> GetUserLocaleOverride() {
    const std::uint32_t forced = g_nLocaleOverride.load();
    return forced != 0 ? std::optional<std::uint32_t>{forced} : std::nullopt;
}

}  // namespace platform
