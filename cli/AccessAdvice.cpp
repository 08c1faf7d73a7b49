// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/AccessAdvice.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/files/Files.h"

namespace cli {

namespace {

// Turns access problems found on drive nodes into sentences for the user: the node, the system's
// reason and, where one fits, a remedy. One routine words both the single and the grouped case.
// The grouped case first words each problem with a placeholder node to get a comparison key,
// collects the problems whose keys match, then words each group again with its real nodes. An
// empty text means there is nothing to say, and such problems form no group.
const char* const kLoadSgModule =
    "Load the sg module (sudo modprobe sg) so the drive's generic node appears.";

// Both codes mean want of permission: EACCES is usual where the node's mode denies the open, EPERM
// where a privilege is lacking.
bool IsPermissionError(int osError) {
    return osError == EACCES || osError == EPERM;
}

// The remedy for an open the system refused for want of permission, from who may open the node.
std::string PermissionRemedy(const platform::AccessProblem& problem) {
    if (problem.nodeGroup.empty()) {
        return " Your user needs read and write access to the drive's device nodes: add it to "
               "the 'cdrom' group (sudo usermod -aG cdrom $USER) and log in again.";
    }
    // Tested before membership, because joining a group that has no access itself would not help.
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

// "/dev/sg0", "/dev/sg0 and /dev/sg1", "/dev/sg0, /dev/sg1 and /dev/sg2"
std::string JoinNodes(const std::vector<std::string>& nodes) {
    std::string text;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i > 0) {
            // With three nodes, i = 1 puts ", " and i = 2, the last, puts " and "; with two nodes
            // only " and " is used.
            text += i + 1 == nodes.size() ? " and " : ", ";
        }
        text += nodes[i];
    }
    return text;
}

bool BlocksVendorCommands(const platform::AccessProblem& problem) {
    return problem.operation == "command" && problem.vendorCommandsBlocked &&
           IsPermissionError(problem.osError);
}

// The advice for the nodes of problems that read alike; nodes.size() > 1 words it in plural.
std::string DescribeFor(const platform::AccessProblem& problem,
                        const std::vector<std::string>& nodes) {
    const std::string names = JoinNodes(nodes);
    const bool many = nodes.size() > 1;
    // An open with error 0 is no failure but a note about the node, so it must leave before the
    // "cannot open" wording below.
    if (problem.operation == "open" && problem.osError == 0) {
        if (!problem.vendorCommandsBlocked) {
            return {};
        }
        // Nothing was refused yet: reading works there, changing will not.
        return names + (many ? " are the drives' only nodes" : " is the drive's only node") +
               " (no SCSI generic node): reading works there, but changing settings will need "
               "the sg module (sudo modprobe sg).";
    }
    // Error 0 gets this far only for an operation other than "open"; it has no system text, hence
    // the plain word.
    const std::string reason =
        problem.osError != 0 ? platform::ErrorText(problem.osError) : std::string("refused");
    if (problem.operation == "open") {
        std::string text = "cannot open " + names + ": " + reason + ".";
        // The stale node advice is for other errors only, and only when a sysfs device is known;
        // otherwise the reason stands alone.
        if (IsPermissionError(problem.osError)) {
            text += PermissionRemedy(problem);
        } else if (!problem.expectedDevice.empty()) {
            text += std::string(many ? " They are not" : " It is not") +
                    " the device sysfs names for the drive (sysfs gives " + problem.expectedDevice +
                    ", the node is " + problem.foundDevice +
                    "): the node is stale or was made by hand; udev makes it again "
                    "(sudo udevadm trigger).";
        }
        return text;
    }
    std::string text = "the system refused a command on " + names + ": " + reason + ".";
    if (BlocksVendorCommands(problem)) {
        text += std::string(many ? " The drives have no SCSI generic node"
                                 : " The drive has no SCSI generic node") +
                ", and the kernel lets vendor commands through " + names +
                " only with the CAP_SYS_RAWIO capability. " + kLoadSgModule;
    }
    return text;
}

// What makes two problems read alike but for their nodes.
std::string AdviceKey(const platform::AccessProblem& problem) {
    // The placeholder hides the node's name, while group, error and device numbers stay in the
    // text. Two nodes refused alike but owned by groups "cdrom" and "disk" thus get different
    // keys, as their remedies differ.
    return DescribeFor(problem, {"\x01"});
}

}  // namespace

std::string DescribeAccessProblem(const platform::AccessProblem& problem) {
    return DescribeFor(problem, {problem.node});
}

std::string DescribeAccessProblems(const std::vector<platform::AccessProblem>& problems) {
    const bool refusedThere = std::any_of(problems.begin(), problems.end(), BlocksVendorCommands);
    // A vector rather than a map keeps the groups in the order their first problem came. The
    // pointers refer into the caller's list, which must stay unchanged during the call.
    std::vector<std::pair<std::string, std::vector<const platform::AccessProblem*>>> groups;
    for (const platform::AccessProblem& problem : problems) {
        // The advice for the refused command already names the sg module, so the milder note would
        // repeat it.
        if (refusedThere && problem.operation == "open" && problem.osError == 0) {
            continue;
        }
        const std::string key = AdviceKey(problem);
        if (key.empty()) {
            continue;
        }
        const auto group = std::find_if(groups.begin(), groups.end(),
                                        [&](const auto& known) { return known.first == key; });
        if (group != groups.end()) {
            group->second.push_back(&problem);
        } else {
            groups.push_back({key, {&problem}});
        }
    }
    std::string text;
    for (const auto& [key, members] : groups) {
        std::vector<std::string> nodes;
        for (const platform::AccessProblem* member : members) {
            // A node reported twice with the same problem is named once, which also keeps the
            // wording singular.
            if (std::find(nodes.begin(), nodes.end(), member->node) == nodes.end()) {
                nodes.push_back(member->node);
            }
        }
        // Two appends: GCC 12 warns (-Wrestrict) of a C string before a temporary string.
        if (!text.empty()) {
            text += ' ';
        }
        // Any member can stand for the group, since equal keys mean equal reason and remedy; only
        // the node list and its plural differ.
        text += DescribeFor(*members.front(), nodes);
    }
    return text;
}

}  // namespace cli
