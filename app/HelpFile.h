// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding and opening the help file. Its name is built from the drive's model text, so it is
// outside input: only a bare, harmless file name is looked up, and only in known folders.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// A bare file name (ui::IsPlainFileName) that also holds no ".." and does not start with '-'.
bool IsSafeHelpFileName(std::string_view name);

// The installed data folder (share/halvern-drive), found from the folder of the running
// program so that an installed tree can be moved as a whole.
std::filesystem::path DataFolderOf(const std::filesystem::path& programFolder);

// Where help files are looked for, in order: the current directory, the program's folder,
// the installed data folder.
std::vector<std::filesystem::path> HelpSearchFolders();

// The first regular file called name in folders; none for an unsafe name.
std::optional<std::filesystem::path> FindHelpFile(
    std::string_view name, const std::vector<std::filesystem::path>& folders);

// The program's own manual standing in for the help file name ("VKD-M07_English.chm"):
// help/VKD-M07_English/index.html in the data folder; none for an unsafe name or when absent.
std::optional<std::filesystem::path> FindHelpManual(std::string_view name,
                                                    const std::filesystem::path& dataFolder);

enum class HelpOpenResult { Opened, NotFound, NoViewer };

struct S_HELP_OPEN {
    HelpOpenResult result = HelpOpenResult::NotFound;
    std::filesystem::path file;  // the file found (Opened, NoViewer)
};

// The file that stands for the help file name: name in HelpSearchFolders(), or else its manual;
// none for an unsafe name or no file at all.
std::optional<std::filesystem::path> LocateHelpFile(const std::string& name);

// LocateHelpFile(name), opened with the desktop's default viewer. NotFound, with nothing shown,
// for an unsafe name or no file at all. Waits for the viewer's answer (ui::ShellOpenFile); a
// window starts the viewer with ui::StartShellOpenFile instead.
S_HELP_OPEN OpenHelpFile(const std::string& name);

// The message shown when a help file was found but no program could open it.
std::string HelpViewerMissingText(const std::filesystem::path& file, bool japanese);

}  // namespace app
