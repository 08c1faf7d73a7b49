// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files the command line owns are replaced whole: a reader sees the old file or the new one,
// never a part.
#include <string>

namespace cli {

// Writes text to path through a temporary file in path's folder (a name that starts with a dot
// and does not end in the target's extension, so a folder watcher such as node_exporter's
// textfile collector skips it), synced, given mode, then renamed over path. False with a
// message in error when it cannot.
bool WriteFileAtomically(const std::string& path, const std::string& text, unsigned mode,
                         std::string& error);

}  // namespace cli
