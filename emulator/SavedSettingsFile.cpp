#include "emulator/SavedSettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace emu {

namespace {

constexpr std::string_view kFormatName = "halvern-drive-saved-settings";
constexpr int kFormatVersion = 1;
constexpr std::string_view kStateSubfolder = "halvern-drive";
constexpr std::uintmax_t kMaxFileSize = 64 * 1024;

// FNV-1a over the block, so a damaged file is told from a sound one.
std::uint32_t Checksum(const SettingsBlock& block) {
    std::uint32_t hash = 2166136261u;
    for (std::uint8_t byte : block) {
        hash = (hash ^ byte) * 16777619u;
    }
    return hash;
}

std::string ToHex(const SettingsBlock& block) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(block.size() * 2);
    for (std::uint8_t byte : block) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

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

std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Creates a folder and its missing parents, each with mode 0700.
bool MakeFolders(const std::filesystem::path& folder, std::string& error) {
    std::error_code code;
    if (folder.empty() || std::filesystem::is_directory(folder, code)) {
        return true;
    }
    if (!MakeFolders(folder.parent_path(), error)) {
        return false;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = ErrnoText(("cannot create " + folder.string()).c_str());
        return false;
    }
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string StateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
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

std::optional<SettingsBlock> ReadSavedSettings(const std::string& path) {
    // Only a small regular file can be ours (a device or pipe named here is left alone).
    std::error_code code;
    if (path.empty() || !std::filesystem::is_regular_file(path, code) ||
        std::filesystem::file_size(path, code) > kMaxFileSize || code) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << file.rdbuf();
    const nlohmann::json document = nlohmann::json::parse(content.str(), nullptr, false);
    if (!document.is_object()) {
        return std::nullopt;
    }
    const auto format = document.find("format");
    const auto version = document.find("version");
    const auto settings = document.find("settings");
    const auto checksum = document.find("checksum");
    if (format == document.end() || !format->is_string() || *format != kFormatName ||
        version == document.end() || !version->is_number_integer() || *version != kFormatVersion ||
        settings == document.end() || !settings->is_string() || checksum == document.end() ||
        !checksum->is_number_unsigned()) {
        return std::nullopt;
    }
    const std::string& hex = settings->get_ref<const std::string&>();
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
        block[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (checksum->get<std::uint64_t>() != Checksum(block)) {
        return std::nullopt;
    }
    return block;
}

bool WriteSavedSettings(const std::string& path, const SettingsBlock& block, std::string& error) {
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.parent_path();
    if (!MakeFolders(folder, error)) {
        return false;
    }
    nlohmann::json document;
    document["format"] = kFormatName;
    document["version"] = kFormatVersion;
    document["settings"] = ToHex(block);
    document["checksum"] = Checksum(block);
    const std::string text = document.dump(2) + "\n";

    std::string pattern = (folder / (target.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error = ErrnoText(("cannot create a temporary file in " + folder.string()).c_str());
        return false;
    }
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    const std::string writeError = written ? "" : ErrnoText(("cannot write " + pattern).c_str());
    if (::close(fd) != 0 && written) {
        ::unlink(pattern.c_str());
        error = ErrnoText(("cannot write " + pattern).c_str());
        return false;
    }
    if (!written) {
        ::unlink(pattern.c_str());
        error = writeError;
        return false;
    }
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        error = ErrnoText(("cannot replace " + path).c_str());
        ::unlink(pattern.c_str());
        return false;
    }
    // Make the rename itself durable.
    const std::string folderName = folder.empty() ? "." : folder.string();
    const int folderFd = ::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

}  // namespace emu
