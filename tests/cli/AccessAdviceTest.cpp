// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line says when the system refuses a drive, on the Linux backend over a fake
// device tree: the node, the system's reason and only the remedy that applies.
#include <gtest/gtest.h>
#include <linux/capability.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <string>
#include <vector>

#include "cli/AccessAdvice.h"
#include "platform/scsi/LinuxScsiBackend.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/platform/scsi/FakeSysfs.h"

namespace {

using cli_testing::S_RUN;
using testing_support::CFakeSysfs;

constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class AccessAdviceTest : public cli_testing::CCliFixture {
protected:
    void SetUp() override {
        CCliFixture::SetUp();
        platform::SetScsiBackend(
            platform::CreateLinuxScsiBackend(m_tree.SysRoot(), m_tree.DevRoot()));
    }
    void TearDown() override {
        platform::SetScsiBackend(nullptr);
        CCliFixture::TearDown();
    }
    S_RUN RunUnprivileged(std::vector<std::string> args) {
        S_RUN run{};
        testing_support::RunWithoutCapabilities([&] { run = Run(std::move(args)); });
        return run;
    }

    CFakeSysfs m_tree;
};

// No sg module and a block node the user may not open: the open refusal, not the module.
TEST_F(AccessAdviceTest, NoGenericNodeAndPermissionDenied) {
    m_tree.AddOptical(0, std::nullopt, "QEMU", "QEMU CD-ROM");  // C: mode 0600 of another user
    m_tree.AddOptical(1, std::nullopt, "QEMU", "QEMU CD-ROM");  // D: mode 0660, another group
    if (!m_tree.AddOwnedNode("sr0", kOtherUser, kOtherGroup, 0600) ||
        !m_tree.AddOwnedNode("sr1", kOtherUser, kOtherGroup, 0660)) {
        GTEST_SKIP() << "cannot give nodes to another user";
    }
    const std::string sr0 = m_tree.DevNode("sr0");
    const std::string sr1 = m_tree.DevNode("sr1");

    S_RUN run = RunUnprivileged({"list", "--all"});
    EXPECT_EQ(run.status, 0) << run.err;
    // One node once, and why it could not be opened.
    EXPECT_TRUE(Contains(run.out, "C  " + sr0 + "\n")) << run.out;
    EXPECT_FALSE(Contains(run.out, "(" + sr0 + ")")) << run.out;
    EXPECT_TRUE(Contains(run.out, "not supported: cannot open " + sr0 + ": Permission denied"))
        << run.out;
    EXPECT_FALSE(Contains(run.out, "no identity answer")) << run.out;
    // The last refusal (D) is explained: its group may open it, the user is not in the group.
    EXPECT_TRUE(Contains(run.err, "cannot open " + sr1 +
                                      ": Permission denied. Add your user to "
                                      "the node's group"))
        << run.err;
    EXPECT_FALSE(Contains(run.err, "sg module")) << run.err;
    EXPECT_FALSE(Contains(run.err, "CAP_SYS_RAWIO")) << run.err;

    run = RunUnprivileged({"--drive", "C", "status"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "cannot open " + sr0 +
                                      ": Permission denied. Only the node's "
                                      "owner may open it"))
        << run.err;
    EXPECT_FALSE(Contains(run.err, "sg module")) << run.err;
}

// No sg module, as root: root's CAP_SYS_RAWIO lets vendor commands through the block node, so
// there is no module advice (a loop device stands in for srN and refuses every command).
TEST_F(AccessAdviceTest, NoGenericNodeAsRoot) {
    const char* kLoop = "/dev/loop0";
    if (!testing_support::ThreadHasCapability(CAP_SYS_RAWIO) || ::access(kLoop, R_OK | W_OK) != 0) {
        GTEST_SKIP() << "needs root and " << kLoop;
    }
    m_tree.AddOptical(0);
    m_tree.AddNodeLink("sr0", kLoop);
    const std::string sr0 = m_tree.DevNode("sr0");

    const S_RUN run = Run({"list", "--all"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Contains(run.out, "C  " + sr0 + "\n")) << run.out;
    EXPECT_TRUE(Contains(run.err, "the system refused a command on " + sr0 + ": ")) << run.err;
    EXPECT_FALSE(Contains(run.err, "sg module")) << run.err;
    EXPECT_FALSE(Contains(run.err, "CAP_SYS_RAWIO")) << run.err;
    EXPECT_FALSE(Contains(run.err, "cdrom")) << run.err;
}

// The advice for each kind of problem the backend records.
TEST(DescribeAccessProblemTest, OneRemedyWhereItApplies) {
    auto problem = [](int osError, const char* operation, bool missing, bool blocked) {
        platform::AccessProblem p;
        p.osError = osError;
        p.node = "/dev/sr0";
        p.operation = operation;
        p.genericNodeMissing = missing;
        p.vendorCommandsBlocked = blocked;
        return p;
    };
    const struct {
        platform::AccessProblem problem;
        std::string contains;
        std::vector<std::string> absent;
    } cases[] = {
        // Opened the block node without CAP_SYS_RAWIO: the module is the remedy.
        {problem(0, "open", true, true), "Load the sg module (sudo modprobe sg)", {"cdrom"}},
        // A vendor command the kernel refused there: the same remedy after the reason.
        {problem(EPERM, "command", true, true),
         "the system refused a command on /dev/sr0: Operation not permitted. The drive has no "
         "SCSI generic node",
         {"cdrom"}},
        // A refusal for another reason names it and nothing else.
        {problem(EIO, "command", true, true),
         "the system refused a command on /dev/sr0: Input/output error.",
         {"sg module", "cdrom"}},
        // Root (no blocking): nothing to say after a successful open.
        {problem(0, "open", true, false), "", {"sg module", "CAP_SYS_RAWIO"}},
        // An open refused for want of permission, group unknown: the general group advice.
        {problem(EACCES, "open", true, true),
         "cannot open /dev/sr0: Permission denied. Your user needs read and write access",
         {"sg module", "CAP_SYS_RAWIO"}},
        {problem(ENOENT, "open", false, false),
         "cannot open /dev/sr0: No such file or directory.",
         {"sg module", "cdrom"}},
    };
    for (const auto& c : cases) {
        const std::string text = cli::DescribeAccessProblem(c.problem);
        EXPECT_TRUE(Contains(text, c.contains)) << text;
        if (c.contains.empty()) {
            EXPECT_TRUE(text.empty()) << text;
        }
        for (const std::string& word : c.absent) {
            EXPECT_FALSE(Contains(text, word)) << text;
        }
    }
}

// An sg node the user may not open: the group advice, and nothing about the module.
TEST_F(AccessAdviceTest, GenericNodeAndPermissionDenied) {
    m_tree.AddOptical(0, 0, "QEMU", "QEMU CD-ROM");
    if (!m_tree.AddOwnedNode("sg0", kOtherUser, kOtherGroup, 0660)) {
        GTEST_SKIP() << "cannot give nodes to another user";
    }
    const std::string sg0 = m_tree.DevNode("sg0");
    const S_RUN run = RunUnprivileged({"--json", "list", "--all"});
    EXPECT_EQ(run.status, 0);
    const auto devices = nlohmann::json::parse(run.out)["devices"];
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]["verdict"], "cannot-open");
    EXPECT_EQ(devices[0]["node"], sg0);
    EXPECT_EQ(devices[0]["blockNode"], m_tree.DevNode("sr0"));
    EXPECT_EQ(devices[0]["label"], nullptr);
    EXPECT_TRUE(Contains(run.err, "cannot open " + sg0 + ": Permission denied. Add your user"))
        << run.err;
    EXPECT_FALSE(Contains(run.err, "sg module")) << run.err;
}

// A drive at the letter that is not a supported one: the letter, the node, the device and the
// reason; a letter without a device says so.
TEST_F(AccessAdviceTest, UnsupportedDriveAtALetter) {
    m_tree.AddOptical(0, 0, "QEMU", "QEMU CD-ROM");
    m_tree.AddNodeLink("sg0", "/dev/null");  // opens, answers no command
    const std::string sg0 = m_tree.DevNode("sg0");

    S_RUN run = Run({"--drive", "C", "status"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "halvern-drive: drive C (" + sg0 +
                                      ", QEMU QEMU CD-ROM): not a supported drive: the drive "
                                      "gave no identity answer\n"))
        << run.err;
    EXPECT_FALSE(Contains(run.err, "no supported drive was found")) << run.err;

    run = Run({"--json", "--drive", "D", "settings"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "halvern-drive: no drive at letter D\n")) << run.err;
    const auto failure = nlohmann::json::parse(run.out);
    EXPECT_EQ(failure["error"]["code"], "no-drive-at-letter");
    EXPECT_EQ(failure["error"]["exitStatus"], 1);
}

}  // namespace
