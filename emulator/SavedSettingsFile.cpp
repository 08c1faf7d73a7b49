// SPDX-License-Identifier: GPL-3.0-or-later
#include "emulator/SavedSettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/clock/Clock.h"
#include "platform/files/Files.h"

namespace emu {

namespace {

// Stores one settings block as a small JSON text with a format name, a version, hex digits and a
// checksum, and finds the path that text lives at. Reading filters by file type and size, then
// parses, and any doubt gives nullopt. Both ways of saving run through UpdateSavedSettings, which
// creates the folder, takes a lock file, clears leftovers, inspects and rereads the target,
// applies the change and replaces the file. That order matters, because the lock covers everything
// from the cleanup to the replacement. Nothing is kept in memory between calls; separate runs meet
// only in the lock file.
constexpr std::string_view kFormatName = "halvern-drive-saved-settings";
constexpr int kFormatVersion = 1;
constexpr std::string_view kStateSubfolder = "halvern-drive";
constexpr std::uintmax_t kMaxFileSize = std::uintmax_t{64} * 1024;
// The lock is on a file of its own because a save renames a new file over the target; a lock on
// the target would stay with the replaced one.
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::size_t kTemporarySuffixLength = 6;  // platform::ReplaceFile's XXXXXX
// How often a save tries a held lock again.
constexpr platform::Milliseconds kLockRetry{50};

// FNV-1a over the block, so a damaged file is told from a sound one.
std::uint32_t Checksum(const SettingsBlock& block) {
    std::uint32_t hash = 2166136261u;
    for (std::uint8_t byte : block) {
        // The XOR comes before the multiplication, and the product wraps modulo 2^32. Changing
        // either makes existing files fail their checksum.
        hash = (hash ^ byte) * 16777619u;
    }
    return hash;
}

std::string ToHex(const SettingsBlock& block) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(block.size() * 2);
    for (std::uint8_t byte : block) {
        // High half first: 0xA7 becomes "a7". ParseSavedSettingsText reads the pairs in the same
        // order.
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

// Gives 0 to 15, or -1 for any other character. Upper case is accepted too, although ToHex writes
// lower case.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads errno at the time of the call, so it belongs right after the call that failed.
std::string ErrnoText(const std::string& what) {
    return what + " (" + platform::ErrorText(errno) + ")";
}

// Creates a folder and its missing parents, each with mode 0700.
bool MakeFolders(const std::filesystem::path& folder, std::string& error) {
    std::error_code code;
    // The recursion ends at the first folder that exists, or at the empty parent of a relative
    // name. With only /a present, /a/b/c goes up to /a, then makes /a/b and /a/b/c on the way
    // back.
    if (folder.empty() || std::filesystem::is_directory(folder, code)) {
        return true;
    }
    if (!MakeFolders(folder.parent_path(), error)) {
        return false;
    }
    // EEXIST is no failure: another run may have made the folder since the check above.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = ErrnoText("cannot create the folder " + folder.string());
        return false;
    }
    return true;
}

// Reads a file that can be a saved-settings file: only a small regular file (a device or pipe
// named here is left alone, and is never opened).
bool ReadSmallRegularFile(const std::string& path, std::string& content) {
    std::error_code code;
    // The type is tested before the size, and both before opening. On an error file_size gives the
    // largest uintmax_t, which also fails the limit.
    if (path.empty() || !std::filesystem::is_regular_file(path, code) ||
        std::filesystem::file_size(path, code) > kMaxFileSize || code) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream text;
    // An empty file inserts nothing and leaves content empty; the method still returns true, and
    // the JSON parse turns the text down later.
    text << file.rdbuf();
    content = text.str();
    // Measured again, since the file may have grown after its size was asked.
    return content.size() <= kMaxFileSize;
}

// True for a text this program wrote as a saved-settings file (damaged or not).
bool IsSavedSettingsText(const std::string& content) {
    // With exceptions off, bad JSON gives a discarded value, which is not an object. Only the
    // format name is tested after that, so a file with a wrong checksum or version still counts as
    // ours and may be replaced.
    const nlohmann::json document = nlohmann::json::parse(content, nullptr, false);
    if (!document.is_object()) {
        return false;
    }
    const auto format = document.find("format");
    return format != document.end() && format->is_string() && *format == kFormatName;
}

// Why the file at path must not be replaced ("" when it is missing or one of ours); content
// receives the text of one of ours.
std::string InspectExistingFile(const std::string& path, std::string& content) {
    struct stat info {};
    // lstat does not follow a link, so a symbolic link at path is seen as a link and refused
    // below; the rename of a save would replace the link, not the file it points to.
    if (::lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? "" : ErrnoText("cannot look at the file");
    }
    if (S_ISDIR(info.st_mode)) {
        return "a folder of that name is in the way";
    }
    // S_ISREG must come first, because ReadSmallRegularFile follows links.
    if (!S_ISREG(info.st_mode) || !ReadSmallRegularFile(path, content) ||
        !IsSavedSettingsText(content)) {
        return "the file is not a saved-settings file of this program, so it is left alone";
    }
    return {};
}

// What a holder of the lock is called in messages: "sleep (process 4242)".
std::string HolderText(const std::optional<platform::S_LOCK_HOLDER>& holder) {
    if (!holder || holder->pid <= 0) {
        return "another process";
    }
    return (holder->program.empty() ? std::string("a program") : holder->program) + " (process " +
           std::to_string(holder->pid) + ")";
}

// An exclusive advisory lock on a lock file, held for the object's life; runs that save the
// same file take turns through it. While another process holds it, it is tried again until the
// wait has passed on the program's clock (a stopped holder would otherwise block for ever).
class CFileLock {
public:
    // Does all the waiting. Afterwards Held() tells success; on failure Error() has the reason,
    // and Busy() is set only when the wait ran out.
    CFileLock(const std::string& path, const S_SAVE_LOCK_WAIT& wait) {
        m_pLock = platform::CreateLockFile(path, m_error);
        if (!m_pLock) {
            m_error = "cannot open the lock file " + m_error;
            return;
        }
        const platform::Milliseconds start = platform::Now();
        bool told = false;
        for (;;) {
            const platform::ELockAttempt attempt = m_pLock->TryLock();
            if (attempt == platform::ELockAttempt::Taken) {
                m_bHeld = true;
                return;
            }
            if (attempt == platform::ELockAttempt::Failed) {
                m_error = ErrnoText("cannot lock " + path);
                return;
            }
            // Measured after an attempt, so even a wait of zero tries the lock once.
            const platform::Milliseconds waited = platform::Now() - start;
            if (waited >= wait.wait) {
                m_busy = S_SAVE_BUSY{m_pLock->FindHolder()};
                m_error = "its lock file " + path + " is held by " + HolderText(m_busy->holder);
                return;
            }
            // A noticeAfter that is not below wait gives no notice, since the return above comes
            // first.
            if (!told && waited >= wait.noticeAfter && wait.notice) {
                told = true;
                wait.notice(m_pLock->FindHolder());
            }
            // The last pause is cut to the time left: after 4980 of 5000 ms it sleeps 20 ms, not
            // 50, and then tries once more.
            platform::Sleep(std::min(kLockRetry, wait.wait - waited));
        }
    }
    ~CFileLock() {
        // m_pLock is null when the lock file could not be opened; m_bHeld is set only after that
        // was ruled out.
        if (m_bHeld) {
            m_pLock->Unlock();  // closing the file would too
        }
    }
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;
    bool Held() const { return m_bHeld; }
    const std::string& Error() const { return m_error; }
    const std::optional<S_SAVE_BUSY>& Busy() const { return m_busy; }

private:
    std::unique_ptr<platform::IDriveLock> m_pLock;
    bool m_bHeld = false;
    std::string m_error;
    std::optional<S_SAVE_BUSY> m_busy;
};

// Removes the temporary files of target that a run killed while saving left behind. Only
// called with the lock held, so no other run is writing one of them.
void RemoveStaleTemporaries(const std::filesystem::path& target) {
    const std::string prefix = target.filename().string() + std::string(platform::kTemporaryInfix);
    // A bare file name has an empty parent, which cannot be listed; "." stands for it.
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::error_code code;
    // Errors end the scan or skip a file without a report, so a leftover that cannot be removed
    // does not stop the save.
    for (std::filesystem::directory_iterator entry(folder, code), end; !code && entry != end;
         entry.increment(code)) {
        const std::string name = entry->path().filename().string();
        // The exact length keeps other files that merely start alike: a name with seven characters
        // after the prefix stays. is_regular_file follows links, hence the separate symlink test.
        if (name.size() == prefix.size() + kTemporarySuffixLength && name.starts_with(prefix) &&
            entry->is_regular_file(code) && !entry->is_symlink(code)) {
            std::filesystem::remove(entry->path(), code);
        }
    }
}

}  // namespace

std::string StateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // An empty or relative value is passed over like an unset one, so the result does not depend
    // on the working directory.
    if (state != nullptr && state[0] == '/') {
        return (std::filesystem::path(state) / kStateSubfolder).string();
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return (std::filesystem::path(home) / ".local" / "state" / kStateSubfolder).string();
    }
    return {};
}

std::string ResolveSavedSettingsPath(std::string_view setting) {
    if (setting.empty()) {
        return {};
    }
    if (setting.starts_with(kStateFilePrefix)) {
        const std::string folder = StateFolder();
        if (folder.empty()) {
            return {};
        }
        return (std::filesystem::path(folder) / setting.substr(kStateFilePrefix.size())).string();
    }
    return std::string(setting);
}

std::optional<SettingsBlock> ParseSavedSettingsText(std::string_view content) {
    const nlohmann::json document = nlohmann::json::parse(content, nullptr, false);
    if (!document.is_object()) {
        return std::nullopt;
    }
    const auto format = document.find("format");
    const auto version = document.find("version");
    const auto settings = document.find("settings");
    const auto checksum = document.find("checksum");
    // Presence and type are tested before each value is used, as get_ref would throw on a wrong
    // type. Any version other than kFormatVersion reads as nothing saved.
    if (format == document.end() || !format->is_string() || *format != kFormatName ||
        version == document.end() || !version->is_number_integer() || *version != kFormatVersion ||
        settings == document.end() || !settings->is_string() || checksum == document.end() ||
        !checksum->is_number_unsigned()) {
        return std::nullopt;
    }
    const std::string& hex = settings->get_ref<const std::string&>();
    // The exact length keeps hex[2 * i + 1] within the text for the whole loop.
    if (hex.size() != wire::kSettingsBlockSize * 2) {
        return std::nullopt;
    }
    SettingsBlock block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // "a7" gives 10 << 4 | 7, which is 167 or 0xA7.
        block[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    // Compared as 64 bits, so a stored number beyond 32 bits is refused instead of being cut down
    // to a match.
    if (checksum->get<std::uint64_t>() != Checksum(block)) {
        return std::nullopt;
    }
    return block;
}

std::string SavedSettingsText(const SettingsBlock& block) {
    nlohmann::json document;
    document["format"] = kFormatName;
    document["version"] = kFormatVersion;
    document["settings"] = ToHex(block);
    document["checksum"] = Checksum(block);
    return document.dump(2) + "\n";
}

// Looks without the lock, so the answer can go out of date; UpdateSavedSettings inspects again
// under it.
std::string SavedSettingsFileProblem(const std::string& path) {
    std::string content;
    return path.empty() ? std::string() : InspectExistingFile(path, content);
}

bool IsSameSavedSettingsFile(std::string_view first, std::string_view second) {
    const std::string a = ResolveSavedSettingsPath(first);
    const std::string b = ResolveSavedSettingsPath(second);
    // An empty path means nothing is kept, so two of them do not share a file.
    if (a.empty() || b.empty()) {
        return false;
    }
    std::error_code code;
    if (std::filesystem::exists(a, code) && std::filesystem::exists(b, code)) {
        return std::filesystem::equivalent(a, b, code);  // hard links too
    }
    // Resolves the part that exists and normalizes the rest, so files not yet written can be
    // compared as well.
    const std::filesystem::path fullA = std::filesystem::weakly_canonical(a, code);
    const std::filesystem::path fullB = std::filesystem::weakly_canonical(b, code);
    return !code && fullA == fullB;
}

// Needs no lock: a save renames a complete file into place, so a reader gets the old text or the
// new one.
std::optional<SettingsBlock> ReadSavedSettings(const std::string& path) {
    std::string content;
    if (!ReadSmallRegularFile(path, content)) {
        return std::nullopt;
    }
    return ParseSavedSettingsText(content);
}

bool WriteSavedSettings(const std::string& path, const SettingsBlock& block, std::string& error) {
    // Only a working copy: the stored content may overwrite it, then the lambda puts block back
    // over it.
    SettingsBlock stored = block;
    return UpdateSavedSettings(
        path, stored, [&](SettingsBlock& replaced) { replaced = block; }, error);
}

bool UpdateSavedSettings(const std::string& path, SettingsBlock& block,
                         const std::function<void(SettingsBlock&)>& change, std::string& error,
                         const S_SAVE_LOCK_WAIT& lockWait, std::optional<S_SAVE_BUSY>* busy) {
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.parent_path();
    const auto fail = [&](const std::string& reason) {
        error = "cannot save the settings to " + path + ": " + reason;
        return false;
    };
    // Catches an empty path and one that ends in a slash.
    if (target.filename().empty()) {
        return fail("the name is a folder");
    }
    std::string reason;
    // Must precede the lock, whose file lies in the same folder.
    if (!MakeFolders(folder, reason)) {
        return fail(reason);
    }
    // Has to be a named object: it holds the lock until the return, past ReplaceFile.
    const CFileLock lock(path + std::string(kLockSuffix), lockWait);
    if (!lock.Held()) {
        // Stays empty after a lock error other than a timeout, so a caller can tell the two apart.
        if (busy != nullptr) {
            *busy = lock.Busy();
        }
        return fail(lock.Error());
    }
    RemoveStaleTemporaries(target);

    std::string content;
    // For a missing file content stays empty, the parse below gives nullopt, and block keeps the
    // caller's values.
    if (const std::string problem = InspectExistingFile(path, content); !problem.empty()) {
        return fail(problem);
    }
    // Another run may have saved since this drive read the file: change what is there.
    if (std::optional<SettingsBlock> stored = ParseSavedSettingsText(content)) {
        block = *stored;
    }
    // Works on the caller's block, which therefore holds the changed values even when the
    // replacement below fails.
    change(block);

    if (!platform::ReplaceFile(path, SavedSettingsText(block), 0600, reason)) {
        return fail(reason);
    }
    return true;
}

}  // namespace emu
