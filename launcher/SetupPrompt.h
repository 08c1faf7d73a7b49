// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the launcher talks to the user on the terminal, and whether a desktop is there to ask on
// (launcher/SetupDialog.h asks there).
#include <string>
#include <string_view>

namespace launcher {

enum class Answer { Yes, No };

// Writes text to standard output at once (UTF-8).
void WriteConsole(std::string_view text);

// Replaces every "\r\n" by "\n".
std::string ToUnixLineEnds(std::string_view text);

// True when the environment asks for a graphical session: HALVERN_SETUP_NO_GUI is not set,
// and either QT_QPA_PLATFORM names a platform that shows windows to someone, or (with
// QT_QPA_PLATFORM unset) DISPLAY or WAYLAND_DISPLAY is set.
bool IsDisplayRequested();

// Writes text (with "\n" line ends) and the prompt, then reads one line of standard input:
// Yes when it starts with 'y' or 'Y', No for anything else or the end of input.
Answer AskOnTerminal(std::string_view text);

// Reads and drops one byte of standard input; an error or the end of input ends the wait.
void WaitForOneCharacter();

}  // namespace launcher
