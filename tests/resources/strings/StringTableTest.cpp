// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/strings/StringTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/locale/Locale.h"
#include "resources/strings/StringIds.h"

namespace resources {
namespace {

// Checks the English and Japanese string tables against each other, against expected literals and
// against text files on disk. The helpers reduce a table or text to something comparable, such as
// its ids, its printf conversions or the count of a piece, and the tests compare the results.
// GetStringTable gives the entries in table order, while LoadStringText finds one text by id and
// follows the user locale when no language is passed. A new id therefore has to appear in both
// tables, in kAllStringIds, in the wanted set below and in both text files.
std::vector<std::uint32_t> IdsOf(platform::UiLanguage language) {
    std::vector<std::uint32_t> ids;
    for (const S_STRING_ENTRY& entry : GetStringTable(language)) {
        ids.push_back(entry.id);
    }
    return ids;
}

// The printf conversions of text in order ("%02d", "%d", ...); "%%" is not a conversion.
std::vector<std::string> ConversionsOf(std::string_view text) {
    std::vector<std::string> conversions;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            continue;
        }
        // Steps over the second '%' as well, so "%%d" yields nothing instead of "%d".
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        // Passes flags, width, precision and length modifiers; the first other character is taken
        // as the conversion letter. In "Track %02d" the scan starts at '0', stops at 'd' and
        // yields "%02d". A blank counts as a flag, so "5% of" yields "% o".
        std::size_t end = i + 1;
        while (end < text.size() && std::string_view("-+ #0123456789.*hlLqjzt").find(text[end]) !=
                                        std::string_view::npos) {
            ++end;
        }
        // The min keeps a text that ends inside a conversion in range: in "50%" i is 2 and end is
        // 3, so the piece is just "%".
        conversions.emplace_back(text.substr(i, std::min(end + 1, text.size()) - i));
        i = end;
    }
    return conversions;
}

// Counts occurrences that do not overlap, since the search resumes behind the whole piece: "aaa"
// holds "aa" once. The piece must not be empty, or the search would never move forward.
std::size_t CountOf(std::string_view text, std::string_view piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos;
         at = text.find(piece, at + piece.size())) {
        ++count;
    }
    return count;
}

// Checks the byte structure: the lead byte gives the length of the character and each byte after
// it must have the form 10xxxxxx. For example 0xE3 shifted right by 4 is 0xE, so two more bytes
// must follow. Empty text passes.
bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        // Length 0 means a byte that cannot start a character, such as a stray 0x80. The second
        // test catches a character cut off by the end of the text and keeps the loop below from
        // reading past it.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

TEST(StringTableTest, BothTablesHoldTheSameAscendingIds) {
    const std::vector<std::uint32_t> english = IdsOf(platform::UiLanguage::English);
    const std::vector<std::uint32_t> japanese = IdsOf(platform::UiLanguage::Japanese);
    EXPECT_EQ(english, japanese);
    // Looks for a neighbouring pair whose left id is greater than or equal to the right one.
    // Finding none proves strictly ascending order, so duplicates fail too. The Japanese ids need
    // no check of their own, being compared with these above.
    EXPECT_TRUE(std::adjacent_find(english.begin(), english.end(), std::greater_equal<>()) ==
                english.end());

    // Every id the program's windows, pages, reports and command line ask for.
    std::set<std::uint32_t> wanted = {101, 103, 122, 123, 124, 125, 126, 127,  128,  134,  135,
                                      136, 137, 139, 144, 145, 146, 155, 156,  157,  158,  159,
                                      161, 163, 164, 213, 214, 215, 217, 218,  219,  220,  221,
                                      222, 223, 224, 225, 227, 228, 229, 230,  231,  232,  233,
                                      234, 235, 236, 239, 240, 241, 242, 1003, 1004, 1005, 1012};
    for (std::uint32_t id = 165; id <= 210; ++id) {
        wanted.insert(id);
    }
    for (std::uint32_t id = 2001; id <= 2004; ++id) {  // the command line's words
        wanted.insert(id);
    }
    wanted.insert({2101, 2102});  // what screen readers read beyond the texts
    // Compares in both directions: an id missing from the table fails, and so does one that is in
    // the table but not in the wanted set.
    EXPECT_EQ(std::set<std::uint32_t>(english.begin(), english.end()), wanted);
}

// Every named id has a text in both languages, and no table holds an id without a name.
TEST(StringTableTest, EveryNamedIdHasEnglishAndJapaneseText) {
    // Compared as sequences, so kAllStringIds must list the ids in the same order as the tables.
    const std::vector<std::uint32_t> named(std::begin(kAllStringIds), std::end(kAllStringIds));
    EXPECT_EQ(IdsOf(platform::UiLanguage::English), named);
    EXPECT_EQ(IdsOf(platform::UiLanguage::Japanese), named);
    for (const std::uint32_t id : kAllStringIds) {
        // An absent id also gives an empty text, so no entry may have one.
        EXPECT_FALSE(LoadStringText(id, platform::UiLanguage::English).empty()) << id;
        EXPECT_FALSE(LoadStringText(id, platform::UiLanguage::Japanese).empty()) << id;
    }
}

TEST(StringTableTest, EnglishTextsAreExact) {
    struct Case {
        std::uint32_t id;
        std::string_view text;
    };
    // The texts are compared byte for byte, with their spelling, double blanks and outer blanks. A
    // change to one of these table entries needs the same change here.
    const Case cases[] = {
        {101, "Version Information HalvernDriveUtility(&A)..."},
        {103, " "},
        {1012, " "},
        {122, "\r\n  Track %02d \t: "},
        {124, "Track No. %d / %d"},
        {134, "Switches the \"Ambrisa\" On/Off."},
        {135, "At the read error after several retrys,  the error status is returned."},
        {145, " Reset all of the settings to the factory default. OK?"},
        {146, " Reset all of the settings to the factory default. "},
        {157, "(Remaining time %02d:%02d ...)"},
        {164,
         "Normal condition. Some part is unable to read smoothly, though, the disc remains the "
         "condition that can be played the ORIGNAL SOUND in most CD players.\r\n"},
        {172, "Good condition.\r\n"},
        {196, "BD-RE Triple"},
        {197, "BD-RE Dual"},
        {202, "Unknown Disc"},
        {224, "The number of the sectors and Error Indicater will be cleared."},
        {229, "Result : "},
        {241, "Level C"},
        {1005, "Performance priority mode(The drive adjusts disc speed by the situation)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadStringText(c.id, platform::UiLanguage::English), c.text) << "string " << c.id;
    }
    // This long text is checked by its start, its end and its number of line breaks; the break at
    // the very end is one of the five.
    const std::string_view bad = LoadStringText(161, platform::UiLanguage::English);
    EXPECT_TRUE(bad.starts_with("Bad condition. The disc might not be played back"));
    EXPECT_EQ(CountOf(bad, "\r\n"), 5u);
    EXPECT_TRUE(bad.ends_with("ORIGINAL SOUND without duplication.\r\n"));
}

TEST(StringTableTest, FormatConversionsMatchBetweenLanguages) {
    // The order of the conversions counts as well as their kind, because a caller's arguments are
    // matched to them by position.
    for (const S_STRING_ENTRY& entry : GetStringTable(platform::UiLanguage::English)) {
        const std::string_view japanese = LoadStringText(entry.id, platform::UiLanguage::Japanese);
        EXPECT_EQ(ConversionsOf(entry.text), ConversionsOf(japanese)) << "string " << entry.id;
    }
    // Only these texts are formatted by their callers.
    EXPECT_EQ(ConversionsOf(LoadStringText(122, platform::UiLanguage::English)),
              (std::vector<std::string>{"%02d"}));
    EXPECT_EQ(ConversionsOf(LoadStringText(124, platform::UiLanguage::English)),
              (std::vector<std::string>{"%d", "%d"}));
    EXPECT_EQ(ConversionsOf(LoadStringText(157, platform::UiLanguage::English)),
              (std::vector<std::string>{"%02d", "%02d"}));
    EXPECT_EQ(ConversionsOf(LoadStringText(2101, platform::UiLanguage::English)),
              (std::vector<std::string>{"%d", "%d"}));
    // Checking English is enough here, since the first loop has compared the conversions of both
    // languages. A text that becomes a format string needs its id exempted here and an expectation
    // above.
    for (const S_STRING_ENTRY& entry : GetStringTable(platform::UiLanguage::English)) {
        if (entry.id != 122 && entry.id != 124 && entry.id != 157 && entry.id != 2101) {
            EXPECT_TRUE(ConversionsOf(entry.text).empty()) << "string " << entry.id;
        }
    }
}

TEST(StringTableTest, JapaneseTextsAreTranslationsWithTheSameShape) {
    // Texts that are the same in both languages: the blank, letters, "OK", medium names
    // without a layer count, and "MID".
    const std::set<std::uint32_t> sameInBoth = {103, 125, 127, 144, 173, 174, 180,
                                                181, 182, 185, 188, 192, 235};
    for (const S_STRING_ENTRY& entry : GetStringTable(platform::UiLanguage::English)) {
        const std::string_view japanese = LoadStringText(entry.id, platform::UiLanguage::Japanese);
        SCOPED_TRACE("string " + std::to_string(entry.id));
        EXPECT_TRUE(IsValidUtf8(japanese));
        EXPECT_FALSE(japanese.empty());
        if (sameInBoth.contains(entry.id)) {
            EXPECT_EQ(japanese, entry.text);
        } else {
            EXPECT_NE(japanese, entry.text);
            // A text of blanks alone would differ from the English one and still say nothing, so
            // some other character is required.
            EXPECT_NE(japanese.find_first_not_of(' '), std::string_view::npos);
        }
        // Reports and lines are composed from these texts, so breaks, tabs and the outer
        // blanks must survive translation.
        EXPECT_EQ(CountOf(japanese, "\r\n"), CountOf(entry.text, "\r\n"));
        EXPECT_EQ(CountOf(japanese, "\t"), CountOf(entry.text, "\t"));
        // String 1012 is a single blank in English but must have real text in Japanese, as it is
        // not in sameInBoth. The id test turns the expected value to false for it, so its Japanese
        // text may neither start nor end with a blank.
        EXPECT_EQ(japanese.starts_with(' '), entry.text.starts_with(' ') && entry.id != 1012);
        EXPECT_EQ(japanese.ends_with(' '), entry.text.ends_with(' ') && entry.id != 1012);
        // One occurrence of the name is enough. The longer "Real Time Ambrisa" is listed
        // separately because a text holding only "Ambrisa" would pass the shorter search.
        for (std::string_view brand : {"Real Time Ambrisa", "Ambrisa", "BD", "DVD", "CD", "MID"}) {
            if (entry.text.find(brand) != std::string_view::npos) {
                EXPECT_NE(japanese.find(brand), std::string_view::npos) << brand;
            }
        }
    }
}

TEST(StringTableTest, MissingIdsGiveEmptyText) {
    // Takes ids below, between and above those in the tables: 102, for example, lies between the
    // used 101 and 103. Giving one of these ids a text means removing it from this list.
    for (std::uint32_t id : {0u, 102u, 138u, 160u, 216u, 1006u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(LoadStringText(id, platform::UiLanguage::English).empty()) << id;
        EXPECT_TRUE(LoadStringText(id, platform::UiLanguage::Japanese).empty()) << id;
    }
}

TEST(StringTableTest, CurrentLanguageFollowsTheUserLocale) {
    {
        platform::CScopedLocaleOverride japanese(platform::kLocaleJapanese);
        EXPECT_EQ(platform::CurrentUiLanguage(), platform::UiLanguage::Japanese);
        EXPECT_EQ(LoadStringText(236), LoadStringText(236, platform::UiLanguage::Japanese));
        // The comparison above would also hold if both calls gave English, so this shows that the
        // text really changed.
        EXPECT_NE(LoadStringText(236), "HELP");
    }
    for (std::uint32_t other : {platform::kLocaleEnglish, 2052u}) {
        platform::CScopedLocaleOverride english(other);
        EXPECT_EQ(platform::CurrentUiLanguage(), platform::UiLanguage::English);
        EXPECT_EQ(LoadStringText(236), "HELP");
    }
}

// The reviewed copy of a table (tests/resources/strings/NAME): id and text of each line.
// The text between the quotes of a reviewed line, with \r, \n, \t and \\ as the table has them.
std::string Unescaped(std::string_view quoted) {
    std::string text;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        // A backslash takes the next character with it. Characters other than r, n and t stand for
        // themselves, so an escaped backslash or quote gives just that character. A lone backslash
        // at the end is kept.
        if (quoted[i] == '\\' && i + 1 < quoted.size()) {
            const char escaped = quoted[++i];
            text += escaped == 'r' ? '\r' : escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        } else {
            text += quoted[i];
        }
    }
    return text;
}

// Returns the entries in file order, which the caller compares by position. Without
// HALVERN_SOURCE_DIR the path starts at the current directory. Failures are noted with EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value; an unreadable
// file thus gives an empty list.
std::vector<std::pair<std::uint32_t, std::string>> ReadReviewedCopy(const std::string& name) {
    const char* source = std::getenv("HALVERN_SOURCE_DIR");
    const std::string path =
        std::string(source != nullptr ? source : ".") + "/tests/resources/strings/" + name;
    std::ifstream file(path);
    EXPECT_TRUE(file) << path;
    std::vector<std::pair<std::uint32_t, std::string>> entries;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::size_t tab = line.find('\t');
        // The shortest accepted line is an id, a tab and two quotes. Without the size test a
        // single quote could serve as both the opening and the closing one.
        const bool quoted = tab != std::string::npos && tab > 0 && line.size() >= tab + 3 &&
                            line[tab + 1] == '"' && line.back() == '"';
        EXPECT_TRUE(quoted) << path << ": " << line;
        if (!quoted) {
            continue;
        }
        // Cuts out what lies between the quotes. For 101, a tab and "abc" the tab is at 3 and the
        // size is 9, so 9 - 3 - 3 = 3 characters are taken from position 5. stoul throws if no
        // number stands before the tab.
        entries.emplace_back(
            static_cast<std::uint32_t>(std::stoul(line.substr(0, tab))),
            Unescaped(std::string_view(line).substr(tab + 2, line.size() - tab - 3)));
    }
    return entries;
}

// Each table is its reviewed copy, text for text: a misspelt word, two texts swapped between
// ids or a text lost shows here with its id.
TEST(StringTableTest, EachTableMatchesItsReviewedCopy) {
    for (const auto& [language, name] :
         {std::pair{platform::UiLanguage::English, "english.txt"},
          std::pair{platform::UiLanguage::Japanese, "japanese.txt"}}) {
        SCOPED_TRACE(name);
        const auto reviewed = ReadReviewedCopy(name);
        const std::span<const S_STRING_ENTRY> table = GetStringTable(language);
        // Must be an ASSERT, since the loop indexes reviewed by the table's size. It leaves the
        // whole test, so a wrong English count also skips the Japanese comparison.
        ASSERT_EQ(reviewed.size(), table.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(table[i].id, reviewed[i].first) << "entry " << i;
            EXPECT_EQ(table[i].text, reviewed[i].second) << "string " << table[i].id;
        }
    }
}

}  // namespace
}  // namespace resources
