// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scsi/SystemFacts.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <ctime>
#include <fstream>
#include <vector>

namespace platform {

// Answers small questions about the running system from kernel calls and one text file: the kernel
// release, the distribution, the caller's raw I/O capability and group membership, and the time in
// UTC. The functions share no state and need no order of calls. A kernel query that fails, or a
// file that cannot be read, gives false or an empty string instead of an error.
bool HoldsRawIoCapability() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the call fills two 32-bit words, so both elements are needed; CAP_TO_INDEX
    // picks the word, CAP_TO_MASK the bit.
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
    if (syscall(SYS_capget, &header, data.data()) != 0) {
        return false;
    }
    return (data[CAP_TO_INDEX(CAP_SYS_RAWIO)].effective & CAP_TO_MASK(CAP_SYS_RAWIO)) != 0;
}

std::string ReadKernelRelease() {
    struct utsname names {};
    if (uname(&names) != 0) {
        return {};
    }
    return names.release;
}

std::string ReadDistribution(const std::string& osReleasePath) {
    std::ifstream file(osReleasePath);
    constexpr std::string_view kKey = "PRETTY_NAME=";
    for (std::string line; std::getline(file, line);) {
        if (line.rfind(kKey, 0) != 0) {
            continue;
        }
        std::string value = line.substr(kKey.size());
        // The length check keeps a lone quote from counting as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        // Shell quoting: a backslash escapes the next character.
        std::string unquoted;
        for (std::size_t i = 0; i < value.size(); ++i) {
            // A backslash at the very end has nothing to escape and is kept.
            if (value[i] == '\\' && i + 1 < value.size()) {
                ++i;
            }
            unquoted.push_back(value[i]);
        }
        return unquoted;
    }
    return {};
}

std::string FormatUtcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

bool IsMemberOfGroup(gid_t group) {
    if (getegid() == group) {
        return true;
    }
    const int count = getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int filled = getgroups(count, groups.data());
    // A failed second call gives -1, so the loop is skipped.
    for (int i = 0; i < filled; ++i) {
        if (groups[static_cast<std::size_t>(i)] == group) {
            return true;
        }
    }
    return false;
}

}  // namespace platform
