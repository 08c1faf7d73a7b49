// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line says when the system refuses a drive, on the Linux backend over a fake
// device tree: the node, the system's reason and only the remedy that applies.
#include <gtest/gtest.h>
#include <linux/capability.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/AccessAdvice.h"
#include "cli/DiagnoseCommand.h"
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
        // Opened the block node without CAP_SYS_RAWIO, nothing refused yet: what changing
        // settings will need, not the capability, which no refusal called for.
        {problem(0, "open", true, true),
         "/dev/sr0 is the drive's only node (no SCSI generic node): reading works there, but "
         "changing settings will need the sg module (sudo modprobe sg).",
         {"cdrom", "CAP_SYS_RAWIO"}},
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

// Two drives this user may not open: every node is named, and a command fails as one whose
// drive could not be asked (cannot-open), not as one without a supported drive.
TEST_F(AccessAdviceTest, EveryNodeThatCannotBeOpenedIsNamedAndNoneIsCalledUnsupported) {
    m_tree.AddOptical(0, 0, "HALVERN", "BD-RE  VKD-M07");
    m_tree.AddOptical(1, 1, "HALVERN", "BD-RE  VKD-M09");
    if (!m_tree.AddOwnedNode("sg0", kOtherUser, kOtherGroup, 0660) ||
        !m_tree.AddOwnedNode("sg1", kOtherUser, kOtherGroup, 0660)) {
        GTEST_SKIP() << "cannot give nodes to another user";
    }
    const std::string sg0 = m_tree.DevNode("sg0");
    const std::string sg1 = m_tree.DevNode("sg1");

    S_RUN run = RunUnprivileged({"list"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "cannot open " + sg0 + " and " + sg1 +
                                      ": Permission denied. Add your user to the node's group"))
        << run.err;

    run = RunUnprivileged({"--json", "settings"});
    EXPECT_EQ(run.status, 1);
    auto failure = nlohmann::json::parse(run.out)["error"];
    EXPECT_EQ(failure["code"], "cannot-open");
    EXPECT_TRUE(Contains(failure["message"], "cannot open " + sg0 + " and " + sg1))
        << failure["message"];
    EXPECT_FALSE(Contains(failure["message"], "not a supported drive")) << failure["message"];

    run = RunUnprivileged({"--json", "--drive", "C", "settings"});
    EXPECT_EQ(run.status, 1);
    failure = nlohmann::json::parse(run.out)["error"];
    EXPECT_EQ(failure["code"], "cannot-open");
    EXPECT_EQ(failure["message"], "cannot open drive C (" + sg0 +
                                      ", HALVERN BD-RE  VKD-M07): Permission denied; it could "
                                      "not be asked whether it is a supported drive");
    // Only the drive the command names was tried.
    EXPECT_FALSE(Contains(run.err, sg1)) << run.err;
}

// A generic node that is another device than the one sysfs names is refused, and both the
// advice and diagnose say which device was expected.
TEST_F(AccessAdviceTest, ANodeOfAnotherDeviceNamesTheDeviceExpected) {
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    const std::string found =
        std::to_string(major(null.st_rdev)) + ":" + std::to_string(minor(null.st_rdev));
    m_tree.AddOptical(0, 0, "HALVERN", "BD-RE  VKD-M07");
    m_tree.SetGenericDevNumber(0, 0, "21:7");
    m_tree.AddNodeLink("sg0", "/dev/null");
    const std::string sg0 = m_tree.DevNode("sg0");

    S_RUN run = Run({"list", "--all"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Contains(run.out, "not supported: cannot open " + sg0 + ": No such device"))
        << run.out;
    EXPECT_TRUE(Contains(run.err, "cannot open " + sg0 +
                                      ": No such device. It is not the "
                                      "device sysfs names for the drive (sysfs gives 21:7, the "
                                      "node is " +
                                      found + ")"))
        << run.err;

    cli::S_DIAGNOSE_ROOTS roots;
    roots.sysfs = m_tree.SysRoot();
    std::ostringstream report;
    cli::RunDiagnose(false, roots, report);
    EXPECT_TRUE(Contains(report.str(), "    commands node " + sg0 + ": char, ")) << report.str();
    EXPECT_TRUE(Contains(report.str(),
                         "cannot open it: ENODEV (not the drive's node: sysfs gives "
                         "the device 21:7, the node is " +
                             found + ")"))
        << report.str();
}

// A drive that INQUIRY names one of ours but that refuses the identity question: its sense is
// told, in list --all and diagnose alike; a failed INQUIRY shows no label.
TEST_F(AccessAdviceTest, ARefusedIdentityIsToldWithItsSense) {
    const std::filesystem::path profile = m_stateDir / "refusing.json";
    std::ofstream(profile) << R"({"timing": "instant", "drives": [
        {"letter": "D", "overrides": [{"match": "3C 02 F1", "sense": "05/20/00"}]},
        {"letter": "E", "overrides": [{"match": "3C 02 F1", "sense": "02/3A/00"},
                                      {"match": "12", "sense": "04/08/01"}]}]})";
    const std::string emulate = "--emulate=" + profile.string();
    S_RUN run = Run({emulate, "list", "--all"});
    EXPECT_TRUE(Contains(run.out,
                         "not supported: its INQUIRY names a VKD-M07, but it gave no "
                         "identity answer: the identity command ended with sense "
                         "05/20/00 (invalid command operation code)"))
        << run.out;
    EXPECT_TRUE(Contains(run.out,
                         "E  emulated:E\n    label: -\n    not supported: the drive "
                         "gave no identity answer: the identity command ended with "
                         "sense 02/3A/00 (no medium)"))
        << run.out;

    run = Run({emulate, "--json", "diagnose"});
    const auto devices = nlohmann::json::parse(run.out)["devices"];
    ASSERT_EQ(devices.size(), 2U);
    EXPECT_EQ(devices[0]["identity"], nullptr);
    EXPECT_TRUE(Contains(devices[0]["verdict"], "sense 05/20/00")) << devices[0];
    EXPECT_EQ(devices[1]["inquiry"], nullptr);
    EXPECT_TRUE(Contains(devices[1]["verdict"], "sense 02/3A/00 (no medium)")) << devices[1];

    run = Run({emulate, "--json", "list", "--all"});
    const auto listed = nlohmann::json::parse(run.out)["devices"];
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[0]["verdictText"], devices[0]["verdict"]);
    EXPECT_EQ(listed[1]["label"], nullptr);
}

// A refused open goes into the capture, so a "cannot open" report replays as the same refusal
// with the same advice; a replayed diagnose tells the recording's system and marks its nodes
// as replayed instead of looking at this machine's.
TEST_F(AccessAdviceTest, ARefusedOpenIsRecordedAndReplayedWithTheSameAdvice) {
    m_tree.AddOptical(0, 0, "HALVERN", "BD-RE  VKD-M07");
    if (!m_tree.AddOwnedNode("sg0", kOtherUser, kOtherGroup, 0660)) {
        GTEST_SKIP() << "cannot give nodes to another user";
    }
    const std::string sg0 = m_tree.DevNode("sg0");
    const std::string capture = (m_stateDir / "refused.jsonl").string();
    const S_RUN recorded = RunUnprivileged({"--record", capture, "list"});
    EXPECT_EQ(recorded.status, 1);
    std::vector<std::string> lines;
    {
        std::ifstream file(capture);
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
    }
    ASSERT_GE(lines.size(), 2U);
    EXPECT_TRUE(
        Contains(lines[1], R"("open":")" + sg0 + R"(","exclusive":false,"refused":{"errno":13})"))
        << lines[1];

    const S_RUN replayed = Run({"--emulate=replay:" + capture, "--strict", "list"});
    EXPECT_EQ(replayed.status, 1);
    EXPECT_EQ(replayed.err.substr(0, replayed.err.find("halvern-drive: replay: ")), recorded.err);

    // The recording's system, as its header tells it, and none of this machine's nodes.
    std::string text;
    {
        std::ifstream file(capture);
        text.assign(std::istreambuf_iterator<char>(file), {});
    }
    const std::string kernel = "\"kernel\":\"";
    const std::size_t at = text.find(kernel) + kernel.size();
    text.replace(at, text.find('"', at) - at, "9.9.9-recorded");
    std::ofstream(capture) << text;
    const S_RUN diagnosed = Run({"--emulate=replay:" + capture, "diagnose"});
    EXPECT_TRUE(Contains(diagnosed.out, "\nkernel: 9.9.9-recorded\n")) << diagnosed.out;
    EXPECT_TRUE(Contains(diagnosed.out, "    commands node " + sg0 +
                                            ": replayed (a node of the recording's machine), "
                                            "which the recording could not open: EACCES"))
        << diagnosed.out;
    EXPECT_TRUE(Contains(diagnosed.out, "    block node " + m_tree.DevNode("sr0") +
                                            ": replayed (a node of the recording's machine)\n"))
        << diagnosed.out;
    EXPECT_FALSE(Contains(diagnosed.out, "this user can open it")) << diagnosed.out;
    EXPECT_TRUE(Contains(diagnosed.out, "not supported: cannot open " + sg0)) << diagnosed.out;
}

}  // namespace
