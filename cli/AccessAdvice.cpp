#include "cli/AccessAdvice.h"

#include <cerrno>
#include <cstring>

namespace cli {

std::string DescribeAccessProblem(const platform::AccessProblem& problem) {
    std::string text;
    if (problem.vendorCommandsBlocked) {
        text = problem.node +
               " has no SCSI generic node, and the kernel lets vendor commands through the "
               "block node only with the CAP_SYS_RAWIO capability. Load the sg module "
               "(sudo modprobe sg) so the drive's generic node appears.";
        return text;
    }
    const std::string reason =
        problem.osError != 0 ? std::strerror(problem.osError) : std::string("refused");
    if (problem.operation == "open") {
        text = "cannot open " + problem.node + ": " + reason + ".";
    } else {
        text = "the system refused a command on " + problem.node + ": " + reason + ".";
    }
    if (problem.osError == EACCES || problem.osError == EPERM) {
        text +=
            " Your user needs read and write access to the drive's device nodes: add it to "
            "the 'cdrom' group (sudo usermod -aG cdrom $USER) and log in again; vendor "
            "commands also need the sg module (sudo modprobe sg).";
    }
    return text;
}

}  // namespace cli
