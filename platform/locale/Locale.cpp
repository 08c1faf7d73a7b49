#include "platform/locale/Locale.h"

#include <atomic>
#include <cstdlib>

namespace platform {
namespace {

// 0 means no override; locale identifiers are never 0.
std::atomic<std::uint32_t> g_nLocaleOverride{0};

}  // namespace

UiLanguage CurrentUiLanguage() {
    return LanguageForLocale(GetUserDefaultLCID());
}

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
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    return language == "ja" ? kLocaleJapanese : kLocaleEnglish;
}

std::uint32_t GetUserDefaultLCID() {
    if (const std::uint32_t forced = g_nLocaleOverride.load(); forced != 0) {
        return forced;
    }
    return LocaleIdFromName(GetUserLocaleName());
}

void SetUserLocaleOverride(std::optional<std::uint32_t> id) {
    g_nLocaleOverride.store(id.value_or(0));
}

std::optional<std::uint32_t> GetUserLocaleOverride() {
    const std::uint32_t forced = g_nLocaleOverride.load();
    return forced != 0 ? std::optional<std::uint32_t>{forced} : std::nullopt;
}

}  // namespace platform
