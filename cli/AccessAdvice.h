// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Explains to the user what the operating system refused and how to grant access.
#include <string>
#include <vector>

#include "platform/scsi/ScsiTransport.h"

namespace cli {

// What failed (the node and the system's reason) and the one remedy that applies, if any;
// empty when the problem needs no word (nothing refused, nothing blocked).
std::string DescribeAccessProblem(const platform::AccessProblem& problem);

// The same for every node concerned: problems that read alike but for their nodes are said
// once, naming each node ("cannot open /dev/sg0 and /dev/sg1: Permission denied. ..."). A
// block node that carries the commands (no sg module) is only worth a word on what changing
// settings will need, and none beside a command the kernel refused there for want of
// CAP_SYS_RAWIO, whose advice says it all.
std::string DescribeAccessProblems(const std::vector<platform::AccessProblem>& problems);

}  // namespace cli
