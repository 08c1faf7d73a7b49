// SPDX-License-Identifier: GPL-3.0-or-later
// What halvern-drive says about a drive's nodes: the remedy that fits who may open a node, and
// a diagnose report that names no person's account and lists each node once.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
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

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The remedy of an open refused for want of permission, by who may open the node.
TEST(NodeAccessRemedyTest, RemedyFollowsWhoMayOpenTheNode) {
    struct Case {
        const char* name;
        bool groupMayReadWrite;
        bool inNodeGroup;
        std::string remedy;
    };
    const Case cases[] = {
        {"group without read and write", false, false,
         "Only the node's owner may open it (its group 'cdrom' has no read and write access): "
         "give the group access, for example with a udev rule setting GROUP=\"cdrom\", "
         "MODE=\"0660\"."},
        {"member of a group without read and write", false, true,
         "Only the node's owner may open it (its group 'cdrom' has no read and write access)"},
        {"not in the group", true, false,
         "Add your user to the node's group 'cdrom' (sudo usermod -aG cdrom $USER) and log in "
         "again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::AccessProblem problem;
        problem.osError = EACCES;
        problem.node = "/dev/sg0";
        problem.operation = "open";
        problem.nodeGroup = "cdrom";
        problem.groupMayReadWrite = c.groupMayReadWrite;
        problem.inNodeGroup = c.inNodeGroup;
        const std::string text = cli::DescribeAccessProblem(problem);
        EXPECT_TRUE(text.starts_with("cannot open /dev/sg0: Permission denied. ")) << text;
        EXPECT_TRUE(Contains(text, c.remedy)) << text;
        EXPECT_EQ(Contains(text, "usermod"), c.groupMayReadWrite) << text;
    }
    // A member of a group that may open the node: the system's reason is all there is.
    platform::AccessProblem member;
    member.osError = EACCES;
    member.node = "/dev/sg0";
    member.operation = "open";
    member.nodeGroup = "cdrom";
    member.groupMayReadWrite = true;
    member.inNodeGroup = true;
    EXPECT_EQ(cli::DescribeAccessProblem(member), "cannot open /dev/sg0: Permission denied.");
}

class NodeReportTest : public cli_testing::CCliFixture {
protected:
    void SetUp() override {
        CCliFixture::SetUp();
        platform::SetScsiBackend(
            platform::CreateLinuxScsiBackend(m_tree.SysRoot(), m_tree.DevRoot()));
        m_roots.sysfs = m_tree.SysRoot();
        m_roots.proc = m_tree.SysRoot() + "/../proc";
        m_roots.osRelease = m_tree.SysRoot() + "/../os-release";
        std::filesystem::create_directories(m_roots.proc + "/self");
    }
    void TearDown() override {
        platform::SetScsiBackend(nullptr);
        CCliFixture::TearDown();
    }
    std::string Diagnose(bool json) {
        std::ostringstream out;
        EXPECT_EQ(cli::RunDiagnose(json, m_roots, out), 0);
        return out.str();
    }

    CFakeSysfs m_tree;
    cli::S_DIAGNOSE_ROOTS m_roots;
};

// A node whose group may read it but not write it: only its owner may open it, and the remedy
// says so (the group has read access, but not read and write).
TEST_F(NodeReportTest, GroupThatMayOnlyReadGetsTheOwnerRemedy) {
    m_tree.AddOptical(0, 0, "QEMU", "QEMU CD-ROM");
    for (const mode_t mode : {mode_t{0640}, mode_t{0620}, mode_t{0600}}) {
        SCOPED_TRACE(mode);
        if (!m_tree.AddOwnedNode("sg0", kNobody, kNoGroup, mode)) {
            GTEST_SKIP() << "cannot give nodes to another user";
        }
        S_RUN run;
        testing_support::RunWithoutCapabilities([&] { run = Run({"--drive", "C", "status"}); });
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Contains(run.err, "cannot open " + m_tree.DevNode("sg0") +
                                          ": Permission denied. Only the node's owner may open "
                                          "it"))
            << run.err;
        EXPECT_FALSE(Contains(run.err, "usermod")) << run.err;

        std::string report;
        testing_support::RunWithoutCapabilities([&] { report = Diagnose(true); });
        const auto devices = nlohmann::json::parse(report)["devices"];
        ASSERT_EQ(devices.size(), 1u);
        ASSERT_GE(devices[0]["nodes"].size(), 1u);
        const auto& node = devices[0]["nodes"][0];
        EXPECT_EQ(node["canOpen"], false);
        EXPECT_EQ(node["reason"], "permission denied: the node's group may not read and write it");
    }
}

// Accounts of people (uid 1000 and above) are given by number, never by name; the system's
// own accounts by name. Groups likewise, as a person's own group bears the person's name.
TEST_F(NodeReportTest, DiagnoseNamesNoPersonsAccount) {
    struct Case {
        uid_t uid;
        gid_t gid;
    };
    const Case cases[] = {{0, 0}, {999, 999}, {1000, 1000}, {kNobody, kNoGroup}};
    m_tree.AddOptical(0, 0, "QEMU", "QEMU CD-ROM");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        if (!m_tree.AddOwnedNode("sg0", c.uid, c.gid, 0660)) {
            GTEST_SKIP() << "cannot give nodes to another user";
        }
        const bool person = c.uid >= 1000;
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the test's one thread looks up accounts
        const passwd* account = ::getpwuid(c.uid);
        const std::string owner = account != nullptr && !person ? std::string(account->pw_name)
                                                                : "uid " + std::to_string(c.uid);
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the test's one thread looks up groups
        const group* entry = ::getgrgid(c.gid);
        const std::string groupName = entry != nullptr && !person ? std::string(entry->gr_name)
                                                                  : "gid " + std::to_string(c.gid);
        const auto report = nlohmann::json::parse(Diagnose(true));
        ASSERT_EQ(report["devices"].size(), 1u);
        ASSERT_GE(report["devices"][0]["nodes"].size(), 1u);
        const auto& node = report["devices"][0]["nodes"][0];
        EXPECT_EQ(node["owner"], owner);
        EXPECT_EQ(node["group"], groupName);
        const std::string text = Diagnose(false);
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation): a test's expected text
        EXPECT_TRUE(Contains(text, ": other, " + owner + ":" + groupName + " 0660, ")) << text;
        std::filesystem::remove(m_tree.DevNode("sg0"));
    }
}

// A drive without a generic node has one node, the block node, which carries the commands:
// it is listed once.
TEST_F(NodeReportTest, DiagnoseListsEachNodeOnce) {
    m_tree.AddOptical(0, std::nullopt, "QEMU", "QEMU CD-ROM");
    m_tree.AddOptical(1, 1, "QEMU", "QEMU CD-ROM");
    const auto report = nlohmann::json::parse(Diagnose(true));
    ASSERT_EQ(report["devices"].size(), 2u);
    const auto& alone = report["devices"][0]["nodes"];
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0]["path"], m_tree.DevNode("sr0"));
    EXPECT_EQ(alone[0]["role"], "commands");
    const auto& pair = report["devices"][1]["nodes"];
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0]["path"], m_tree.DevNode("sg1"));
    EXPECT_EQ(pair[1]["path"], m_tree.DevNode("sr1"));

    const std::string text = Diagnose(false);
    const std::string sr0 = m_tree.DevNode("sr0") + ":";
    EXPECT_EQ(text.find(" node " + sr0), text.rfind(" node " + sr0)) << text;
    EXPECT_TRUE(Contains(text, "    commands node " + sr0)) << text;
    EXPECT_FALSE(Contains(text, "    block node " + sr0)) << text;
}

}  // namespace
