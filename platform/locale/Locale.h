// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's default locale identifier, reduced to the two languages the program knows.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t kLocaleEnglish = 1033;
inline constexpr std::uint32_t kLocaleJapanese = 1041;

// The two languages of the program's texts; string tables and dialog templates have both.
enum class UiLanguage { English, Japanese };

// Japanese for kLocaleJapanese, English for every other id.
constexpr UiLanguage LanguageForLocale(std::uint32_t localeId) {
    return localeId == kLocaleJapanese ? UiLanguage::Japanese : UiLanguage::English;
}

// The user's locale name: the first non-empty of LC_ALL, LC_MESSAGES and LANG, or an empty
// view when none is set. The view points into the environment; do not keep it across setenv.
std::string_view GetUserLocaleName();

// kLocaleJapanese when the language part of name (the text before '_', '.' or '@') is exactly
// "ja", else kLocaleEnglish.
std::uint32_t LocaleIdFromName(std::string_view name);

// The first entry of a LANGUAGE priority list ("ja:en", "fr:ja_JP") in a language the program
// has: kLocaleJapanese for "ja", kLocaleEnglish for "en", "C" or "POSIX"; 0 when no entry is
// one of these (other languages are passed over).
std::uint32_t LocaleIdFromLanguageList(std::string_view list);

// kLocaleJapanese or kLocaleEnglish for the user's message language, unless an override is
// set: the LANGUAGE priority list first (ignored when the locale name is empty, "C" or
// "POSIX", as gettext ignores it there), then the locale name.
std::uint32_t GetUserDefaultLCID();
// LanguageForLocale(GetUserDefaultLCID()).
UiLanguage CurrentUiLanguage();

// Forces GetUserDefaultLCID() to answer id (tests); std::nullopt, or an id of 0, goes back to the
// environment. Any id may be forced, not only the two above.
void SetUserLocaleOverride(std::optional<std::uint32_t> id);
std::optional<std::uint32_t> GetUserLocaleOverride();

// Sets an override for the lifetime of the guard and restores the previous one afterwards.
class CScopedLocaleOverride {
public:
    explicit CScopedLocaleOverride(std::uint32_t id) : m_previous(GetUserLocaleOverride()) {
        SetUserLocaleOverride(id);
    }
    ~CScopedLocaleOverride() { SetUserLocaleOverride(m_previous); }
    CScopedLocaleOverride(const CScopedLocaleOverride&) = delete;
    CScopedLocaleOverride& operator=(const CScopedLocaleOverride&) = delete;

private:
    std::optional<std::uint32_t> m_previous;
};

}  // namespace platform
