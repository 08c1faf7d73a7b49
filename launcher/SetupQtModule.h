// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The interface of setup-qt.so, the message box module that the launcher loads at run time
// (dlopen), so that setup itself needs no Qt and starts on a machine without it.
// Plain C types across it: the module and the program may be built apart.

namespace launcher {

// What the box shows: a Yes/No question with the stop icon (the launcher's warning) or the
// question icon, or a message with an OK button and the information or the error icon.
enum class DialogKind : int { StopQuestion = 0, Question = 1, Information = 2, Error = 3 };

// Shows the box (kind a DialogKind; title and text in UTF-8, "\n" line ends) in Qt's texts of
// localeName (the user's LC_ALL, LC_MESSAGES or LANG; empty for none) and waits for the
// answer: 1 for Yes or OK, 0 for No or a box closed without an answer, -1 when no Qt
// application could be started on the display.
using QtDialogFunction = int (*)(int kind, const char* title, const char* text,
                                 const char* localeName);

// The C name the module exports its QtDialogFunction under; a new signature gets a new name,
// so an old module is never called the wrong way.
inline constexpr const char* kQtDialogSymbol = "halvern_setup_qt_dialog_v1";

}  // namespace launcher
