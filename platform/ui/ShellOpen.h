// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening a file with the desktop's default viewer, without a shell in between.
#include <functional>
#include <string>
#include <string_view>

namespace ui {

// Opens path (relative paths resolve against the current directory) with the desktop's
// default program for its type (through xdg-open where it is installed). Only an existing
// regular file is handed on, as a file URL, so the name can never be taken for an option or a
// command. False when nothing was started or no program could open the file.
bool ShellOpenFile(std::string_view path);

// The same without waiting for the opener: done gets the answer ShellOpenFile would give, once.
// It is called at once, on this thread, when the answer is known at once (no such file, nothing
// could be started, Qt's own opener, the test handler); otherwise from a thread of its own when
// the desktop's opener has ended or has run for a while.
void StartShellOpenFile(std::string_view path, std::function<void(bool opened)> done);

// True for a bare file name: not empty, not "." or "..", no directory separator and no control
// characters. Names built from outside input (a drive's model text) should pass this before
// they are opened.
bool IsPlainFileName(std::string_view name);

// Replaces the opener for tests: it receives the path as asked and its answer is returned.
// nullptr restores the desktop opener.
void SetShellOpenHandler(std::function<bool(const std::string& path)> handler);

}  // namespace ui
