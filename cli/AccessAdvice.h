#pragma once
// Explains to the user what the operating system refused and how to grant access.
#include <string>

#include "platform/scsi/ScsiTransport.h"

namespace cli {

std::string DescribeAccessProblem(const platform::AccessProblem& problem);

}  // namespace cli
