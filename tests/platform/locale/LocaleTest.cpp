// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/locale/Locale.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

namespace platform {
namespace {

// Checks how the user's locale id is chosen: an override comes first, then the LANGUAGE list, then
// the first non-empty one of LC_ALL, LC_MESSAGES and LANG. Name and list parsing are tested
// directly with plain strings. The other tests change the process environment and the override, so
// they use a fixture that clears both before each test and puts the environment back afterwards.
// Within a test, settings stay until changed, so each table row sets the variables it depends on.
constexpr std::array<const char*, 4> kLocaleVariables = {"LANGUAGE", "LC_ALL", "LC_MESSAGES",
                                                         "LANG"};

// Saves the locale variables and restores them afterwards, so each case sets exactly what it
// names (the test runner itself sets LC_ALL).
// NOLINTBEGIN(concurrency-mt-unsafe): the test's one thread reads the environment
class LocaleEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::size_t i = 0; i < kLocaleVariables.size(); ++i) {
            const char* value = std::getenv(kLocaleVariables[i]);
            // Copied into a string because the pointer from getenv may not outlive the unsetenv
            // below. An empty value is saved as an empty string, distinct from unset, and is
            // restored that way.
            m_saved[i] = value ? std::optional<std::string>{value} : std::nullopt;
            ::unsetenv(kLocaleVariables[i]);
        }
        SetUserLocaleOverride(std::nullopt);
    }
    void TearDown() override {
        // The override is held outside the fixture, so one left by a test that stopped early would
        // reach the next test.
        SetUserLocaleOverride(std::nullopt);
        for (std::size_t i = 0; i < kLocaleVariables.size(); ++i) {
            if (m_saved[i]) {
                ::setenv(kLocaleVariables[i], m_saved[i]->c_str(), 1);
            } else {
                ::unsetenv(kLocaleVariables[i]);
            }
        }
    }
    static void Set(const char* variable, const char* value) {
        // Null means unset, so a table row can tell a missing variable from an empty one.
        if (value) {
            ::setenv(variable, value, 1);
        } else {
            ::unsetenv(variable);
        }
    }

private:
    std::array<std::optional<std::string>, kLocaleVariables.size()> m_saved;
};
// NOLINTEND(concurrency-mt-unsafe)

TEST(LocaleIdFromNameTest, OnlyTheLanguageJaIsJapanese) {
    struct Case {
        const char* name;
        std::uint32_t expected;
    };
    // The language ends at '_', '.', '@' or the end of the name and is compared case-sensitively:
    // "ja@cjknarrow" matches, "jax" and "JA_JP.UTF-8" do not. Every other name, even an empty one,
    // gives English.
    const Case cases[] = {
        {"ja_JP.UTF-8", kLocaleJapanese},
        {"ja", kLocaleJapanese},
        {"ja.UTF-8", kLocaleJapanese},
        {"ja_JP", kLocaleJapanese},
        {"ja@cjknarrow", kLocaleJapanese},
        {"ja_JP.eucJP@euro", kLocaleJapanese},
        {"jax", kLocaleEnglish},
        {"jax_JP.UTF-8", kLocaleEnglish},
        {"j", kLocaleEnglish},
        {"JA_JP.UTF-8", kLocaleEnglish},
        {"en_US", kLocaleEnglish},
        {"en_US.UTF-8", kLocaleEnglish},
        {"zh_CN.UTF-8", kLocaleEnglish},
        {"C", kLocaleEnglish},
        {"C.UTF-8", kLocaleEnglish},
        {"POSIX", kLocaleEnglish},
        {"_ja", kLocaleEnglish},
        {"", kLocaleEnglish},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocaleIdFromName(c.name), c.expected) << '"' << c.name << '"';
    }
}

TEST_F(LocaleEnvironmentTest, FirstNonEmptyVariableDecides) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::uint32_t expected;
    };
    // Empty counts as unset: "", "", "ja_JP.UTF-8" falls through to LANG and gives Japanese. A
    // non-empty value ends the search even when it is "C", so Japanese in the later variables no
    // longer counts.
    const Case cases[] = {
        {"ja_JP.UTF-8", nullptr, nullptr, kLocaleJapanese},
        {nullptr, nullptr, "ja", kLocaleJapanese},
        {"en_US.UTF-8", nullptr, "ja_JP.UTF-8", kLocaleEnglish},
        {"ja_JP.UTF-8", nullptr, "en_US.UTF-8", kLocaleJapanese},
        {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", kLocaleEnglish},
        {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", kLocaleJapanese},
        {nullptr, "en_US.UTF-8", "ja_JP.UTF-8", kLocaleEnglish},
        {"", "", "ja_JP.UTF-8", kLocaleJapanese},
        {"", nullptr, "en_US", kLocaleEnglish},
        {nullptr, nullptr, "jax", kLocaleEnglish},
        {nullptr, nullptr, "C", kLocaleEnglish},
        {"", "", "", kLocaleEnglish},
        {nullptr, nullptr, nullptr, kLocaleEnglish},
    };
    for (const Case& c : cases) {
        Set("LC_ALL", c.lcAll);
        Set("LC_MESSAGES", c.lcMessages);
        Set("LANG", c.lang);
        EXPECT_EQ(GetUserDefaultLCID(), c.expected)
            << "LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)")
            << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "(unset)")
            << " LANG=" << (c.lang ? c.lang : "(unset)");
    }
}

TEST(LocaleIdFromLanguageListTest, FirstKnownLanguageWins) {
    struct Case {
        const char* list;
        std::uint32_t expected;
    };
    // Unknown and empty entries are skipped: "fr:de:ja_JP.UTF-8" passes over two and gives
    // Japanese. "C" counts as known and gives English. Unlike a single name, a list without a
    // known entry gives 0, which lets the caller go on to the locale variables.
    const Case cases[] = {
        {"ja", kLocaleJapanese},
        {"ja:en", kLocaleJapanese},
        {"en:ja", kLocaleEnglish},
        {"fr:de:ja_JP.UTF-8", kLocaleJapanese},
        {"fr_FR:en_GB:ja", kLocaleEnglish},
        {"::ja", kLocaleJapanese},
        {"C:ja", kLocaleEnglish},
        {"jax:ja", kLocaleJapanese},
        {"fr:de", 0u},
        {"", 0u},
        {":", 0u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocaleIdFromLanguageList(c.list), c.expected) << '"' << c.list << '"';
    }
}

// LANGUAGE comes before LC_ALL, LC_MESSAGES and LANG, except where they name the C locale.
TEST_F(LocaleEnvironmentTest, LanguageListComesFirst) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lang;
        std::uint32_t expected;
    };
    // LANGUAGE is ignored when the deciding locale is "C", "POSIX" or not set at all, so "ja" with
    // LC_ALL "C" gives English although LANG is en_US. "C.UTF-8" does not switch it off.
    const Case cases[] = {
        {"ja", nullptr, "en_US.UTF-8", kLocaleJapanese},
        {"ja:en", "en_US.UTF-8", nullptr, kLocaleJapanese},
        {"en", nullptr, "ja_JP.UTF-8", kLocaleEnglish},
        {"fr:ja", nullptr, "en_US.UTF-8", kLocaleJapanese},
        {"fr", nullptr, "ja_JP.UTF-8", kLocaleJapanese},  // no known entry: the locale decides
        {"", nullptr, "ja_JP.UTF-8", kLocaleJapanese},
        {"ja", nullptr, "C.UTF-8", kLocaleJapanese},
        {"ja", "C", "en_US.UTF-8", kLocaleEnglish},
        {"ja", nullptr, "POSIX", kLocaleEnglish},
        {"ja", nullptr, nullptr, kLocaleEnglish},
    };
    for (const Case& c : cases) {
        Set("LANGUAGE", c.language);
        Set("LC_ALL", c.lcAll);
        Set("LANG", c.lang);
        EXPECT_EQ(GetUserDefaultLCID(), c.expected)
            << "LANGUAGE=" << c.language << " LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)")
            << " LANG=" << (c.lang ? c.lang : "(unset)");
    }
}

TEST_F(LocaleEnvironmentTest, UserLocaleNameSkipsEmptyVariables) {
    Set("LC_ALL", "");
    Set("LANG", "ja_JP.UTF-8");
    EXPECT_EQ(GetUserLocaleName(), "ja_JP.UTF-8");
    // LC_ALL is still empty here, so no variable has a value left and the name is empty.
    Set("LANG", nullptr);
    EXPECT_EQ(GetUserLocaleName(), "");
}

TEST_F(LocaleEnvironmentTest, OverrideBeatsTheEnvironmentUntilCleared) {
    Set("LC_ALL", "en_US.UTF-8");
    SetUserLocaleOverride(kLocaleJapanese);
    EXPECT_EQ(GetUserDefaultLCID(), kLocaleJapanese);
    // An id other than the two named constants is returned unchanged, not mapped to English.
    SetUserLocaleOverride(2052u);
    EXPECT_EQ(GetUserDefaultLCID(), 2052u);
    SetUserLocaleOverride(std::nullopt);
    EXPECT_EQ(GetUserDefaultLCID(), kLocaleEnglish);

    Set("LC_ALL", "ja_JP.UTF-8");
    SetUserLocaleOverride(kLocaleEnglish);
    EXPECT_EQ(GetUserDefaultLCID(), kLocaleEnglish);
    // An override of 0 counts as none: the English one set before it is gone and LC_ALL decides
    // again.
    SetUserLocaleOverride(0u);
    EXPECT_EQ(GetUserDefaultLCID(), kLocaleJapanese);
}

TEST_F(LocaleEnvironmentTest, ScopedOverridesNestAndRestore) {
    Set("LC_ALL", "C");
    {
        CScopedLocaleOverride japanese(kLocaleJapanese);
        EXPECT_EQ(GetUserDefaultLCID(), kLocaleJapanese);
        {
            CScopedLocaleOverride english(kLocaleEnglish);
            EXPECT_EQ(GetUserDefaultLCID(), kLocaleEnglish);
        }
        // The inner scope puts back the override it found, not an empty one; otherwise LC_ALL "C"
        // would give English here.
        EXPECT_EQ(GetUserDefaultLCID(), kLocaleJapanese);
    }
    // The id alone could not show this, since a leftover English override would give the same
    // result as LC_ALL "C".
    EXPECT_EQ(GetUserLocaleOverride(), std::nullopt);
    EXPECT_EQ(GetUserDefaultLCID(), kLocaleEnglish);
}

}  // namespace
}  // namespace platform
