// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Linux pass-through: optical drives found through sysfs, commands sent with SG_IO.
#include <memory>
#include <string>

#include "platform/scsi/ScsiTransport.h"

namespace platform {

// sysfsRoot and devRoot let tests point the catalog at a fake tree.
std::shared_ptr<IScsiBackend> CreateLinuxScsiBackend(std::string sysfsRoot = "/sys",
                                                     std::string devRoot = "/dev");

}  // namespace platform
