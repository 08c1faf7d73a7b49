// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/AccessAdvice.h"

#include <cerrno>

#include "platform/files/Files.h"

namespace cli {

namespace {

const char* const kLoadSgModule =
    "Load the sg module (sudo modprobe sg) so the drive's generic node appears.";

bool IsPermissionError(int osError) {
    return osError == EACCES || osError == EPERM;
}

// The remedy for an open the system refused for want of permission, from who may open the node.
std::string PermissionRemedy(const platform::AccessProblem& problem) {
    if (problem.nodeGroup.empty()) {
        return " Your user needs read and write access to the drive's device nodes: add it to "
               "the 'cdrom' group (sudo usermod -aG cdrom $USER) and log in again.";
    }
    if (!problem.groupMayReadWrite) {
        return " Only the node's owner may open it (its group '" + problem.nodeGroup +
               "' has no read and write access): give the group access, for example with a "
               "udev rule setting GROUP=\"cdrom\", MODE=\"0660\".";
    }
    if (!problem.inNodeGroup) {
        return " Add your user to the node's group '" + problem.nodeGroup + "' (sudo usermod -aG " +
               problem.nodeGroup + " $USER) and log in again.";
    }
    return {};  // a member of a group that may open it: the system's reason is all there is
}

}  // namespace

std::string DescribeAccessProblem(const platform::AccessProblem& problem) {
    if (problem.operation == "open" && problem.osError == 0) {
        if (!problem.vendorCommandsBlocked) {
            return {};
        }
        return problem.node +
               " is the drive's only node (it has no SCSI generic node), and the kernel lets "
               "vendor commands through it only with the CAP_SYS_RAWIO capability. " +
               kLoadSgModule;
    }
    const std::string reason =
        problem.osError != 0 ? platform::ErrorText(problem.osError) : std::string("refused");
    if (problem.operation == "open") {
        std::string text = "cannot open " + problem.node + ": " + reason + ".";
        if (IsPermissionError(problem.osError)) {
            text += PermissionRemedy(problem);
        }
        return text;
    }
    std::string text = "the system refused a command on " + problem.node + ": " + reason + ".";
    if (problem.vendorCommandsBlocked && IsPermissionError(problem.osError)) {
        text += std::string(
                    " The drive has no SCSI generic node, and the kernel lets vendor "
                    "commands through ") +
                problem.node + " only with the CAP_SYS_RAWIO capability. " + kLoadSgModule;
    }
    return text;
}

}  // namespace cli
