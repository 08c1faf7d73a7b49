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

// Where help files are looked for, in order: the current directory, the program's folder,
// the installed data folder.
std::vector<std::filesystem::path> HelpSearchFolders();

// The first regular file called name in folders; none for an unsafe name.
std::optional<std::filesystem::path> FindHelpFile(
    std::string_view name, const std::vector<std::filesystem::path>& folders);

// Looks name up in HelpSearchFolders() and opens it with the desktop's default viewer. False,
// and nothing shown, for an unsafe name, a missing file or no viewer.
bool OpenHelpFile(const std::string& name);

}  // namespace app
