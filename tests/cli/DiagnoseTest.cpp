// SPDX-License-Identifier: GPL-3.0-or-later
// halvern-drive diagnose on the emulated pair, on a machine without optical drives and on a
// fake sysfs tree; the terminal escaping of drive texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cli/DiagnoseCommand.h"
#include "platform/scsi/LinuxScsiBackend.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/platform/scsi/FakeSysfs.h"

namespace {

using cli_testing::S_RUN;

// Adds nothing to CCliFixture, so its tests get the manual clock, the fresh state folder and Run
// as they are. DiagnoseSysfsTest builds on it for the tests that need a made-up machine.
class DiagnoseTest : public cli_testing::CCliFixture {};

// Runs the listing and the report on the same emulated drives, both traced, and takes the
// listing's commands as the expected value. No command list is written out here, so a change to
// the probing must reach both commands alike.
TEST_F(DiagnoseTest, EmulatedPairReportsBothDrivesAndSendsWhatListAllSends) {
    const S_RUN listed = Run({"--emulate", "--trace", "list", "--all"});
    const S_RUN run = Run({"--emulate", "--trace", "diagnose"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Whole vectors are compared, so an extra, missing or reordered command fails as well as a
    // changed one.
    EXPECT_EQ(LinesStartingWith(run.err, "scsi "), LinesStartingWith(listed.err, "scsi "));
    // Two empty lists would also be equal; this keeps the comparison from passing when the trace
    // prints no such line.
    EXPECT_FALSE(LinesStartingWith(run.err, "scsi ").empty());
    EXPECT_NE(run.out.find("halvern-drive " HALVERN_VERSION " ("), std::string::npos) << run.out;
    // A leading newline in an expected text pins it to the start of a line, and the last one spans
    // two lines to fix their order.
    for (const char* expected :
         {"\nkernel: ", "\ndistribution: ", "\nsg module: ", "\nCAP_SYS_RAWIO: ",
          "\nD  HALVERN BD-RE  VKD-M07", "commands node emulated:D: emulated",
          "identity: \"KPW 3300HX64\"", "supported, offers the CD check", "\nE  HALVERN BD-RE",
          "identity: \"KPW 3101HX15\"\n    supported\n"}) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    }

    const S_RUN json = Run({"--emulate", "--json", "diagnose"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["program"], "halvern-drive");
    EXPECT_EQ(report["version"], HALVERN_VERSION);
    for (const char* key : {"build", "kernel", "distribution", "sgModuleLoaded", "capSysRawio"}) {
        EXPECT_TRUE(report.contains(key)) << key;
    }
    // Stops the test here on a wrong count, since indexing a const JSON array past its end is
    // undefined.
    ASSERT_EQ(report["devices"].size(), 2U);
    EXPECT_EQ(report["devices"][0]["letter"], "D");
    EXPECT_EQ(report["devices"][0]["identity"], "KPW 3300HX64");
    EXPECT_EQ(report["devices"][0]["supported"], true);
    EXPECT_EQ(report["devices"][0]["nodes"][0]["emulated"], true);
    EXPECT_EQ(report["devices"][1]["verdict"], "supported");
}

// The machine's catalog on a fake tree: none, or one drive whose nodes are missing and whose
// sysfs texts carry control characters.
class DiagnoseSysfsTest : public DiagnoseTest {
protected:
    // The backend and m_roots get the same sysfs folder, so the device list and the system facts
    // describe one machine. The proc folder and the os-release file lie beside that folder,
    // reached through "..".
    void SetUp() override {
        DiagnoseTest::SetUp();
        platform::SetScsiBackend(
            platform::CreateLinuxScsiBackend(m_sysfs.SysRoot(), m_sysfs.DevRoot()));
        m_roots.sysfs = m_sysfs.SysRoot();
        m_roots.proc = m_sysfs.SysRoot() + "/../proc";
        m_roots.osRelease = m_sysfs.SysRoot() + "/../os-release";
        // An ofstream creates no folders, so "self" must exist before a test writes its status
        // file there.
        std::filesystem::create_directories(m_roots.proc + "/self");
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // report reads it.
        std::ofstream(m_roots.osRelease) << "PRETTY_NAME=\"Test OS 1\"\n";
    }
    // Takes out the backend built on the fake tree while m_sysfs still exists, as members are
    // destroyed only after TearDown. Otherwise a later test could run on a tree that is gone.
    void TearDown() override {
        platform::SetScsiBackend(nullptr);
        DiagnoseTest::TearDown();
    }
    // Calls the command directly, as Run has no parameter for m_roots. The status is checked with
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    std::string Diagnose(bool json) {
        std::ostringstream out;
        EXPECT_EQ(cli::RunDiagnose(json, m_roots, out), 0);
        return out.str();
    }

    testing_support::CFakeSysfs m_sysfs;
    cli::S_DIAGNOSE_ROOTS m_roots;
};

// The runs through the command line are given no roots, so they check just the status and the
// empty device list. The system facts are checked afterwards through Diagnose.
TEST_F(DiagnoseSysfsTest, AMachineWithoutOpticalDrivesGetsACompleteReport) {
    const S_RUN run = Run({"diagnose"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\nNo optical device was found.\n"), std::string::npos) << run.out;
    const S_RUN json = Run({"--json", "diagnose"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(nlohmann::json::parse(json.out)["devices"].empty());

    // The system facts come from the roots given.
    const struct {
        // A line of the status file holding a hexadecimal mask. CAP_SYS_RAWIO is bit 17, and 1 <<
        // 17 is 0x20000, the first case. In the second, the digit d (binary 1101) covers bits 16
        // to 19 and leaves out 17, so testing for a non-zero mask would fail.
        const char* capEff;
        bool sgModule;
        bool rawIo;
    } cases[] = {
        {"CapEff:\t0000000000020000\n", true, true},
        {"CapEff:\t000001fffffdffff\n", false, false},  // everything but bit 17
        {"CapEff:\t0000000000000000\n", false, false},
    };
    for (const auto& c : cases) {
        // Opening truncates the file, so each case replaces the one before. The Name line in front
        // means the mask must be found by its label, not by its position.
        std::ofstream(m_roots.proc + "/self/status") << "Name:\tx\n" << c.capEff;
        // The folder outlives a case: the first creates it and the second needs it absent.
        // Removing a path that does not exist is no error.
        std::filesystem::remove_all(m_roots.sysfs + "/module/sg");
        if (c.sgModule) {
            std::filesystem::create_directories(m_roots.sysfs + "/module/sg");
        }
        const auto report = nlohmann::json::parse(Diagnose(true));
        EXPECT_EQ(report["distribution"], "Test OS 1");
        EXPECT_EQ(report["sgModuleLoaded"], c.sgModule) << c.capEff;
        EXPECT_EQ(report["capSysRawio"], c.rawIo) << c.capEff;
        const std::string text = Diagnose(false);
        EXPECT_NE(text.find(c.sgModule ? "sg module: loaded\n" : "sg module: not loaded"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(c.rawIo ? "CAP_SYS_RAWIO: held" : "CAP_SYS_RAWIO: not held"),
                  std::string::npos)
            << text;
    }
}

// The drive is in sysfs but has no device nodes. Its vendor holds ESC ]0; up to BEL, the sequence
// that sets a terminal's window title, and its model a backslash, which must come out doubled so
// that it cannot pass for the start of an escape.
TEST_F(DiagnoseSysfsTest, MissingNodesAndDriveTextsAreReportedSafely) {
    m_sysfs.AddOptical(0, 1, "HAL\x1b]0;x\aVERN", "BD\\RE");
    const std::string text = Diagnose(false);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\a'), std::string::npos);
    for (const std::string& expected : std::vector<std::string>{
             "\nC  HAL\\x1B]0;x\\x07VERN BD\\\\RE\n",
             "    sysfs: vendor \"HAL\\x1B]0;x\\x07VERN\", model \"BD\\\\RE\", revision \"\"\n",
             "    commands node " + m_sysfs.DevNode("sg1") + ": ENOENT (no such node)\n",
             "    block node " + m_sysfs.DevNode("sr0") + ": ENOENT (no such node)\n",
             // The verdict of list --all: a drive that cannot be opened is not asked.
             "    inquiry: (not asked: the drive cannot be opened)\n"
             "    identity: (not asked: the drive cannot be opened)\n"
             "    not supported: cannot open " +
                 m_sysfs.DevNode("sg1") + ": No such file or directory\n"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    const auto report = nlohmann::json::parse(Diagnose(true));
    ASSERT_EQ(report["devices"].size(), 1U);
    const auto& device = report["devices"][0];
    EXPECT_EQ(device["sysfs"]["vendor"], "HAL\x1b]0;x\aVERN");  // JSON carries the bytes escaped
    ASSERT_EQ(device["nodes"].size(), 2U);
    EXPECT_EQ(device["nodes"][0]["path"], m_sysfs.DevNode("sg1"));
    EXPECT_EQ(device["nodes"][0]["exists"], false);
    EXPECT_EQ(device["nodes"][0]["error"], "ENOENT");
    EXPECT_EQ(device["supported"], false);
    // The text report's "not asked" is null in JSON.
    EXPECT_EQ(device["inquiry"], nullptr);
    EXPECT_EQ(device["identity"], nullptr);
    EXPECT_EQ(device["verdict"], "not supported: cannot open " + m_sysfs.DevNode("sg1") +
                                     ": No such file or directory");

    // A node that exists is described by its owner, group and mode.
    m_sysfs.AddRegularNode("sg1");
    // Set explicitly, as the mode of a newly created file depends on the umask.
    std::filesystem::permissions(m_sysfs.DevNode("sg1"), std::filesystem::perms(0660));
    const auto withNode = nlohmann::json::parse(Diagnose(true));
    const auto& node = withNode["devices"][0]["nodes"][0];
    EXPECT_EQ(node["exists"], true);
    // The node is a regular file, neither a character nor a block device.
    EXPECT_EQ(node["type"], "other");
    EXPECT_EQ(node["mode"], "0660");
    // The owner is whoever runs the test, so no particular name can be expected.
    EXPECT_TRUE(node["owner"].is_string() && !node["owner"].get<std::string>().empty());
}

// A model name with a right-to-left override (which would show "VKD-M07" reversed and carry
// the rest of the line along) reaches the terminal escaped, and JSON as a \u escape.
TEST_F(DiagnoseSysfsTest, BidirectionalControlsFromSysfsAreEscaped) {
    // The literal is split because a hex escape takes every hex digit that follows: "\xae70" would
    // be read as one number. The three bytes encode U+202E.
    m_sysfs.AddOptical(0, 1, "HALVERN",
                       "BD-RE \xe2\x80\xae"
                       "70M-DKV");
    const std::string text = Diagnose(false);
    EXPECT_EQ(text.find("\xe2\x80\xae"), std::string::npos) << text;
    EXPECT_NE(text.find("model \"BD-RE \\xE2\\x80\\xAE70M-DKV\""), std::string::npos) << text;
    EXPECT_NE(Diagnose(true).find("\"model\": \"BD-RE \\u202e70M-DKV\""), std::string::npos);
    // A command naming the drive quotes its description escaped as well.
    const S_RUN run = Run({"--drive", "C", "settings"});
    EXPECT_EQ(run.err.find("\xe2\x80\xae"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("HALVERN BD-RE \\xE2\\x80\\xAE70M-DKV"), std::string::npos) << run.err;
}

// Pairs each input with its exact output. Valid UTF-8 alone does not let a character through: C2
// 9B decodes to the control U+009B, and E2 81 A7 to the isolate U+2067. Malformed input is escaped
// byte by byte, such as C0 AF, an overlong form of "/" (0x2F), and ED A0 80, the surrogate U+D800.
// Tabs and line ends are escaped too, so a drive's text stays on one line.
TEST(EscapeForTerminalTest, ControlsAndBrokenUtf8BecomeHexAndTextStays) {
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"KPW 3300HX64", "KPW 3300HX64"},
        {"\x1b[2J", "\\x1B[2J"},
        {"a\r\nb\t", "a\\x0D\\x0Ab\\x09"},
        {"back\\slash", "back\\\\slash"},
        {"\x7f", "\\x7F"},
        {"\xc2\x9b", "\\xC2\\x9B"},            // C1 control CSI in UTF-8
        {"\xe3\x83\x89\xe3\x83\xa9", "ドラ"},  // Japanese passes
        {"\xff\xfe", "\\xFF\\xFE"},
        {"\xe3\x83", "\\xE3\\x83"},           // cut-off sequence
        {"\xc0\xaf", "\\xC0\\xAF"},           // overlong
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // surrogate
        {"BD\xe2\x80\xae"
         "1.00",
         "BD\\xE2\\x80\\xAE1.00"},                                         // right-to-left override
        {"\xe2\x81\xa7x\xe2\x81\xa9", "\\xE2\\x81\\xA7x\\xE2\\x81\\xA9"},  // isolates
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::EscapeForTerminal(c.text), c.escaped) << c.escaped;
    }
}

}  // namespace
