// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a bug report may tell about the system: the kernel and the distribution, nothing else.
#include <sys/types.h>

#include <string>

namespace platform {

// The kernel release as uname reports it ("6.1.0-18-amd64"); empty when unknown.
std::string ReadKernelRelease();
// PRETTY_NAME of an os-release file ("Debian GNU/Linux 12 (bookworm)"); empty when absent.
std::string ReadDistribution(const std::string& osReleasePath = "/etc/os-release");
// Whether the calling thread holds CAP_SYS_RAWIO in its effective set, with which the kernel
// lets every command through a block node.
bool HoldsRawIoCapability();
// Whether the process belongs to group (its effective group or a supplementary one).
bool IsMemberOfGroup(gid_t group);
// The current UTC time as "2026-12-21T11:40:00Z".
std::string FormatUtcNow();

}  // namespace platform
