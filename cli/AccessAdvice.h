// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Explains to the user what the operating system refused and how to grant access.
#include <string>

#include "platform/scsi/ScsiTransport.h"

namespace cli {

// What failed (the node and the system's reason) and the one remedy that applies, if any;
// empty when the problem needs no word (nothing refused, nothing blocked).
std::string DescribeAccessProblem(const platform::AccessProblem& problem);

}  // namespace cli
