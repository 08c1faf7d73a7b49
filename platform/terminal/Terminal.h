// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the command line's output stream is: a terminal or not, which colours it shows, how many
// columns it has (read again after SIGWINCH), and the escape sequences and text widths that
// lines on it need.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class ColourDepth : std::uint8_t {
    None,        // no colour escapes at all
    Basic,       // the 16 standard colours
    TrueColour,  // 24-bit colour (COLORTERM=truecolor or 24bit)
};

struct S_TERMINAL_STYLE {
    bool isTerminal = false;  // lines may be redrawn in place
    ColourDepth colour = ColourDepth::None;
};

// The style for an output that isTerminal, from the values of TERM, COLORTERM and NO_COLOR
// (nullptr when unset). NO_COLOR (set and not empty) and TERM unset, empty or "dumb" turn
// colour off; they do not make the output any less a terminal.
S_TERMINAL_STYLE TerminalStyleFor(bool isTerminal, const char* term, const char* colorTerm,
                                  const char* noColor);
// The style of file descriptor fd from the process's environment.
S_TERMINAL_STYLE DetectTerminalStyle(int fd);

// The start of a bold foreground colour at depth: "\x1b[1;38;2;R;G;Bm" for 24-bit colour, else
// the nearest of the 16 standard colours; empty for ColourDepth::None.
std::string ColourStart(std::uint8_t red, std::uint8_t green, std::uint8_t blue, ColourDepth depth);
inline constexpr std::string_view kColourReset = "\x1b[0m";

// Columns a UTF-8 text takes on a terminal: East Asian wide and full-width characters take
// two, combining marks and control characters none.
int TextColumns(std::string_view text);
// The longest start of text that takes at most columns, cut only between characters.
std::string_view FitColumns(std::string_view text, int columns);

// The columns of the terminal at fd, read with TIOCGWINSZ once and again after each SIGWINCH
// while an instance lives (one at a time); 0 when fd is no terminal or gives no size.
class CTerminalWidth {
public:
    explicit CTerminalWidth(int fd);
    ~CTerminalWidth();
    CTerminalWidth(const CTerminalWidth&) = delete;
    CTerminalWidth& operator=(const CTerminalWidth&) = delete;

    int Columns();

private:
    int m_nFd;
    int m_nColumns = 0;
    bool m_bInstalled = false;
};

}  // namespace platform
