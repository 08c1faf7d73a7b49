// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the launcher talks to the user: a message box when a display can be used, otherwise the
// standard input and output.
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

// Starts a QApplication in a forked child and reports whether it came up. Qt ends the process
// when its platform cannot start, so the launcher tries that where a failure costs nothing.
bool CanStartApplication();

// Loads Qt's own texts (the Yes and No buttons) for the user's locale from Qt's translations
// folder into the application. Needs a QApplication; false when there are none to load.
bool LoadQtTranslations();

// Shows the Yes/No message box with the stop icon, without an owner. Needs a QApplication.
Answer AskInMessageBox(std::string_view text);

// Writes text (with "\n" line ends) and the prompt, then reads one line of standard input:
// Yes when it starts with 'y' or 'Y', No for anything else or the end of input.
Answer AskOnTerminal(std::string_view text);

// Reads and drops one byte of standard input; an error or the end of input ends the wait.
void WaitForOneCharacter();

}  // namespace launcher
