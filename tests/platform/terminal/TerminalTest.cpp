// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's style from the environment, its colour escapes and the columns of a text.
#include "platform/terminal/Terminal.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(TerminalStyleTest, ColourOnlyWhereTheTerminalHasIt) {
    struct S_CASE {
        bool isTerminal;
        const char* term;
        const char* colorTerm;
        const char* noColor;
        ColourDepth expected;
    };
    const S_CASE cases[] = {
        {true, "xterm-256color", nullptr, nullptr, ColourDepth::Basic},
        {true, "xterm-256color", "truecolor", nullptr, ColourDepth::TrueColour},
        {true, "xterm", "24bit", nullptr, ColourDepth::TrueColour},
        {true, "xterm", "yes", nullptr, ColourDepth::Basic},
        {true, "xterm", "truecolor", "1", ColourDepth::None},
        {true, "xterm", nullptr, "", ColourDepth::Basic},  // NO_COLOR only when not empty
        {true, "dumb", "truecolor", nullptr, ColourDepth::None},
        {true, nullptr, nullptr, nullptr, ColourDepth::None},
        {true, "", nullptr, nullptr, ColourDepth::None},
        {false, "xterm", "truecolor", nullptr, ColourDepth::None},
    };
    for (const S_CASE& c : cases) {
        const S_TERMINAL_STYLE style =
            TerminalStyleFor(c.isTerminal, c.term, c.colorTerm, c.noColor);
        EXPECT_EQ(style.colour, c.expected)
            << (c.term ? c.term : "-") << " " << (c.colorTerm ? c.colorTerm : "-") << " "
            << (c.noColor ? c.noColor : "-");
        // NO_COLOR and TERM govern colour only: the output stays a terminal.
        EXPECT_EQ(style.isTerminal, c.isTerminal);
    }
}

TEST(TerminalStyleTest, NearestBasicColourOr24Bit) {
    EXPECT_EQ(ColourStart(255, 0, 0, ColourDepth::TrueColour), "\x1b[1;38;2;255;0;0m");
    EXPECT_EQ(ColourStart(255, 0, 0, ColourDepth::None), "");
    const struct {
        int red, green, blue;
        const char* expected;
    } cases[] = {
        {255, 0, 0, "\x1b[1;91m"},     {0, 240, 0, "\x1b[1;92m"},   {255, 165, 0, "\x1b[1;33m"},
        {200, 0, 0, "\x1b[1;31m"},     {255, 255, 0, "\x1b[1;93m"}, {0, 0, 0, "\x1b[1;30m"},
        {250, 250, 250, "\x1b[1;97m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColourStart(static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.green),
                              static_cast<std::uint8_t>(c.blue), ColourDepth::Basic),
                  c.expected)
            << c.red << "," << c.green << "," << c.blue;
    }
}

TEST(TerminalTextTest, ColumnsOfWideAndNarrowText) {
    EXPECT_EQ(TextColumns("Track No. 3 / 12"), 16);
    EXPECT_EQ(TextColumns("トラック 3"), 10);  // katakana is wide, the blank and digit narrow
    EXPECT_EQ(TextColumns("ＡＢ"), 4);         // full-width letters
    EXPECT_EQ(TextColumns("e\xCC\x81"), 1);    // e with a combining accent
    EXPECT_EQ(TextColumns("\xFF\xFE"), 2);     // malformed bytes count one each
    EXPECT_EQ(TextColumns(""), 0);

    EXPECT_EQ(FitColumns("Track No. 3", 5), "Track");
    EXPECT_EQ(FitColumns("トラック", 5), "トラ");  // never half a wide character
    EXPECT_EQ(FitColumns("トラック", 0), "");
    EXPECT_EQ(FitColumns("abc", 10), "abc");
}

}  // namespace
}  // namespace platform
