// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/DiagnoseCommand.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "drive/DriveIdentity.h"
#include "platform/files/Files.h"
#include "platform/locale/JsonText.h"
#include "platform/locale/PrintableText.h"
#include "platform/scsi/DeviceCatalog.h"
#include "platform/scsi/ScsiTransport.h"
#include "platform/scsi/SystemFacts.h"

#ifndef HALVERN_VERSION
// Stands in when the build defines no version, so the report's first line and its "version" key
// still have a value.
#define HALVERN_VERSION "0.0.0"
#endif
#ifndef HALVERN_BUILD_TYPE
#define HALVERN_BUILD_TYPE ""
#endif

namespace cli {
namespace {

using json = nlohmann::ordered_json;

// Bit number of CAP_SYS_RAWIO in the kernel's capability masks; HoldsRawIo shifts CapEff right by
// it.
constexpr int kCapSysRawio = 17;
// Accounts below this uid are the system's own (root, ...); others are people's and unnamed.
// Groups likewise: a person's own group bears the person's name.
constexpr uid_t kFirstPersonUid = 1000;
constexpr gid_t kFirstPersonGid = 1000;

// Joins the build type and the compiler with ", ", leaving the separator out when there is no
// build type: "Release" gives "Release, GCC ...", an empty type just "GCC ...". With neither of
// the two compilers, the build type stands alone.
std::string BuildDescription() {
    std::string build = HALVERN_BUILD_TYPE;
#if defined(__clang__)
    // Clang defines __GNUC__ as well, so it has to be tested first or it would be reported as GCC.
    build += std::string(build.empty() ? "" : ", ") + "Clang " + __clang_version__;
#elif defined(__GNUC__)
    build += std::string(build.empty() ? "" : ", ") + "GCC " + __VERSION__;
#endif
    return build;
}

// errno names and fixed English reasons: the report never depends on the locale.
struct S_ERRNO_TEXT {
    // The errno constant looked for; in the fallback of DescribeErrno it carries the unlisted
    // number.
    int value;
    const char* name;
    // Worded to be continued: InspectNode appends ": ..." to it when it knows more about a
    // refusal.
    const char* reason;
};
constexpr S_ERRNO_TEXT kErrnoTexts[] = {
    {EACCES, "EACCES", "permission denied"},
    {EPERM, "EPERM", "operation not permitted"},
    {ENOENT, "ENOENT", "no such node"},
    {ENXIO, "ENXIO", "no such device (no drive behind the node)"},
    {ENODEV, "ENODEV", "no such device"},
    {EBUSY, "EBUSY", "the device is busy"},
    {EROFS, "EROFS", "read-only"},
    {ENOMEDIUM, "ENOMEDIUM", "no medium"},
    {EIO, "EIO", "input/output error"},
};

// Looks the number up in kErrnoTexts. A number that is not listed still gets a name and a reason,
// so callers can use both without a test.
S_ERRNO_TEXT DescribeErrno(int value) {
    for (const S_ERRNO_TEXT& text : kErrnoTexts) {
        if (text.value == value) {
            return text;
        }
    }
    return {value, "EOTHER", "refused"};
}

// Looks up a name only for a uid below kFirstPersonUid: 0 gives "root", 1000 gives "uid 1000"
// without a look at the accounts. A system uid that has no account falls through to the number
// too. The entry lies in storage that the next lookup may overwrite, so the name is returned as a
// copy.
std::string OwnerName(uid_t uid) {
    if (uid < kFirstPersonUid) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): no other thread of ours looks up accounts
        if (const passwd* entry = getpwuid(uid)) {
            return entry->pw_name;
        }
    }
    return "uid " + std::to_string(uid);
}

// The same rule as OwnerName, by gid: from kFirstPersonGid on, or when the group has no entry, the
// number is shown. The result also goes into the refusal reason of InspectNode, which therefore
// names no person's group either.
std::string GroupName(gid_t gid) {
    if (gid < kFirstPersonGid) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): no other thread of ours looks up groups
        if (const group* entry = getgrgid(gid)) {
            return entry->gr_name;
        }
    }
    return "gid " + std::to_string(gid);
}

// Masking with 07777 drops the file type bits and keeps the permissions with setuid, setgid and
// sticky: a character device with st_mode 020660 gives "0660". Four octal digits and the
// terminator fit the buffer.
std::string FormatMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// What is known of one node. The emulated and replayed flags decide which other members count:
// PrintNodeText and NodeJson test emulated first, then replayed, and look at exists, type, owner,
// group and mode only when neither is set.
struct S_NODE_REPORT {
    std::string path;
    std::string role;  // "commands" or "block"
    bool emulated = false;
    bool replayed = false;  // a node of the recording's machine: nothing of it is looked at
    bool exists = false;
    std::string type;  // "char", "block" or "other"
    std::string owner;
    std::string group;
    std::string mode;
    // The error and reason below are shown only while this is false, so whoever clears or leaves
    // it false should fill them.
    bool canOpen = false;
    std::string error;   // errno name when it cannot be opened
    std::string reason;  // why not, and what would help
};

// Checks the node in steps (stat, device number, open) and returns at the first that fails,
// leaving the later members at their defaults. An expected number of 0 means that sysfs gave none;
// the number is then not compared.
S_NODE_REPORT InspectNode(const std::string& path, const std::string& role, dev_t expected) {
    S_NODE_REPORT report;
    report.path = path;
    report.role = role;
    // A name that does not begin with a slash is not a path in the file system: it counts as
    // emulated and openable, and the system is not asked about it.
    if (path.rfind('/', 0) != 0) {
        report.emulated = true;
        report.canOpen = true;
        return report;
    }
    struct stat info {};
    // stat follows symbolic links, so type, owner and number are those of the device a link leads
    // to. After a failure exists stays false, and the printers then leave out owner and mode.
    if (stat(path.c_str(), &info) != 0) {
        const S_ERRNO_TEXT text = DescribeErrno(errno);
        report.error = text.name;
        report.reason = text.reason;
        return report;
    }
    report.exists = true;
    report.type = S_ISCHR(info.st_mode) ? "char" : S_ISBLK(info.st_mode) ? "block" : "other";
    report.owner = OwnerName(info.st_uid);
    report.group = GroupName(info.st_gid);
    report.mode = FormatMode(info.st_mode);
    // st_rdev is the device the node stands for, not the one its directory lies on. With 21:0
    // expected and a node 21:1 the report says ENODEV with both numbers, exists stays true, and
    // the node is not opened, because whether another device opens says nothing about this drive.
    if (expected != 0 && info.st_rdev != expected) {
        report.error = "ENODEV";
        report.reason = "not the drive's node: sysfs gives the device " +
                        std::to_string(major(expected)) + ":" + std::to_string(minor(expected)) +
                        ", the node is " + std::to_string(major(info.st_rdev)) + ":" +
                        std::to_string(minor(info.st_rdev));
        return report;
    }
    // Opening is the test itself, so the descriptor is closed at once. Reading and writing are
    // both asked for, which is why the group check below wants both bits. O_NONBLOCK lets the
    // block node of an optical drive open without a disc in it.
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        report.canOpen = true;
        return report;
    }
    // Kept in a variable because errno may change with any later library call, and the number is
    // needed again below.
    const int problem = errno;
    const S_ERRNO_TEXT text = DescribeErrno(problem);
    report.error = text.name;
    report.reason = text.reason;
    if (problem == EACCES || problem == EPERM) {
        // The group helps only if it may both read and write. With mode 0660 a user outside the
        // group is told its name; with 0640 membership would not be enough, so the mode is given
        // as the cause. For a member of a group that has both rights, the plain reason stands.
        const bool groupWritable = (info.st_mode & S_IRGRP) && (info.st_mode & S_IWGRP);
        if (groupWritable && !platform::IsMemberOfGroup(info.st_gid)) {
            report.reason += ": this user is not in the group '" + report.group + "'";
        } else if (!groupWritable) {
            report.reason += ": the node's group may not read and write it";
        }
    }
    return report;
}

// Reads the effective capabilities of this process from the CapEff line, a hexadecimal mask:
// 0000000000020000 has just bit 17 set and gives true. A file that cannot be read, or one without
// the line, gives false.
bool HoldsRawIo(const std::string& procRoot) {
    std::ifstream status(procRoot + "/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("CapEff:", 0) == 0) {
            // Skips the seven characters of "CapEff:"; strtoull passes over the white space after
            // it.
            const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
            return (mask >> kCapSysRawio) & 1ULL;
        }
    }
    return false;
}

// Any failure of stat counts as absent, whatever its errno.
bool PathExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// One listed device on its way to the output. The verdict is filled in first, since
// DescribeReplayedDevice reads it; nodes holds the command node, followed by the block node where
// that is a different one.
struct S_DEVICE_REPORT {
    platform::DeviceEntry entry;
    platform::S_SYSFS_IDENTITY sysfs;
    std::vector<S_NODE_REPORT> nodes;
    S_DEVICE_VERDICT verdict;
};

// Paths, owners, groups and reasons pass through EscapeForTerminal because they can hold text from
// outside the program; role, type, mode and error come from fixed words or digits.
void PrintNodeText(const S_NODE_REPORT& node, std::ostream& out) {
    out << "    " << node.role << " node " << EscapeForTerminal(node.path) << ": ";
    if (node.emulated) {
        out << "emulated\n";
        return;
    }
    if (node.replayed) {
        out << "replayed (a node of the recording's machine)";
        if (!node.canOpen) {
            out << ", which the recording could not open: " << node.error << " ("
                << EscapeForTerminal(node.reason) << ")";
        }
        out << "\n";
        return;
    }
    if (node.exists) {
        out << node.type << ", " << EscapeForTerminal(node.owner) << ":"
            << EscapeForTerminal(node.group) << " " << node.mode << ", ";
    }
    if (node.canOpen) {
        out << "this user can open it\n";
    } else {
        // A node that stat did not find has no description before it, so the line reads "ENOENT
        // (no such node)" without the lead-in.
        out << (node.exists ? "cannot open it: " : "") << node.error << " ("
            << EscapeForTerminal(node.reason) << ")\n";
    }
}

// A drive text as the report shows it: quoted, or why there is none.
std::string ShownAnswer(bool asked, bool answered, const std::string& text) {
    // A drive that was not opened is told apart from one that stayed silent. An answer with empty
    // text is shown like no answer.
    if (!asked) {
        return "(not asked: the drive cannot be opened)";
    }
    return answered && !text.empty() ? "\"" + EscapeForTerminal(text) + "\"" : "(no answer)";
}

// An empty sgLoaded or rawIo means unknown, which is a third case beside true and false; it arises
// only with a capture. The machine's facts come first and are printed even if no device follows.
void PrintText(const std::vector<S_DEVICE_REPORT>& devices, std::optional<bool> sgLoaded,
               std::optional<bool> rawIo, const std::string& kernel,
               const std::string& distribution, std::ostream& out) {
    out << "halvern-drive " << HALVERN_VERSION << " (" << EscapeForTerminal(BuildDescription())
        << ")\n"
        << "kernel: " << EscapeForTerminal(kernel.empty() ? "unknown" : kernel) << "\n"
        << "distribution: " << EscapeForTerminal(distribution.empty() ? "unknown" : distribution)
        << "\n"
        << "sg module: "
        << (!sgLoaded   ? "not known (the capture does not tell)"
            : *sgLoaded ? "loaded"
                        : "not loaded (sudo modprobe sg)")
        << "\n"
        << "CAP_SYS_RAWIO: "
        << (!rawIo   ? "not known (the capture does not tell)"
            : *rawIo ? "held (vendor commands work on the block nodes too)"
                     : "not held (vendor commands need the sg nodes)")
        << "\n";
    if (devices.empty()) {
        out << "No optical device was found.\n";
        return;
    }
    for (const S_DEVICE_REPORT& device : devices) {
        out << "\n"
            << device.entry.letter << "  " << EscapeForTerminal(device.entry.description) << "\n";
        // Emulated devices and those without a block node may have no sysfs texts. A revision by
        // itself does not bring the line up.
        if (!device.sysfs.vendor.empty() || !device.sysfs.model.empty()) {
            out << "    sysfs: vendor \"" << EscapeForTerminal(device.sysfs.vendor)
                << "\", model \"" << EscapeForTerminal(device.sysfs.model) << "\", revision \""
                << EscapeForTerminal(device.sysfs.revision) << "\"\n";
        }
        for (const S_NODE_REPORT& node : device.nodes) {
            PrintNodeText(node, out);
        }
        const S_IDENTITY_ANSWER& answer = device.verdict.answer;
        // The identity has no flag of its own for "answered", so true is passed and an empty text
        // alone stands for no answer.
        out << "    inquiry: " << ShownAnswer(answer.opened, answer.inquiryAnswered, answer.inquiry)
            << "\n    identity: " << ShownAnswer(answer.opened, true, answer.identity) << "\n    "
            << EscapeForTerminal(device.verdict.text) << "\n";
    }
}

// The device as sysfs lists it now (its expected device numbers), found by its command node.
std::optional<platform::S_OPTICAL_DEVICE> FindOpticalDevice(const std::string& sysfsRoot,
                                                            const platform::DeviceEntry& entry) {
    // The directory of the node tells the scan where to look: "/dev/sg1" is searched for under
    // "/dev". A name without a leading slash, or a node directly under the root, has no directory
    // to give and yields nothing.
    const std::size_t slash = entry.node.find_last_of('/');
    if (!entry.node.starts_with('/') || slash == 0 || slash == std::string::npos) {
        return std::nullopt;
    }
    for (platform::S_OPTICAL_DEVICE& device :
         platform::ScanOpticalDevices(sysfsRoot, entry.node.substr(0, slash))) {
        // The whole path has to match, so the device numbers returned belong to this very command
        // node.
        if (device.entry.node == entry.node) {
            return std::move(device);
        }
    }
    return std::nullopt;
}

// This machine's nodes of the device and its sysfs texts.
void DescribeDevice(const std::string& sysfsRoot, S_DEVICE_REPORT& device) {
    const platform::DeviceEntry& entry = device.entry;
    // A node that is another device than the one sysfs names is no node of the drive.
    const std::optional<platform::S_OPTICAL_DEVICE> known = FindOpticalDevice(sysfsRoot, entry);
    // Without a scan result 0 is passed, which turns the number comparison off rather than
    // reporting a wrong device.
    device.nodes.push_back(InspectNode(entry.node, "commands", known ? known->commandDevice : 0));
    if (!entry.blockNode.empty()) {
        device.sysfs = platform::ReadSysfsIdentity(sysfsRoot, entry.blockNode);
        // A device driven through its block node has the same path twice; it is inspected once, as
        // the command node.
        if (entry.blockNode != entry.node) {
            device.nodes.push_back(
                InspectNode(entry.blockNode, "block", known ? known->blockDevice : 0));
        }
    }
}

// A replayed device: the nodes and sysfs texts of the capture, nothing of this machine. The
// command node could be opened when the recording opened it.
void DescribeReplayedDevice(const platform::S_CAPTURE_HEADER& header, S_DEVICE_REPORT& device) {
    const platform::DeviceEntry& entry = device.entry;
    S_NODE_REPORT commands;
    commands.path = entry.node;
    commands.role = "commands";
    // The same leading slash test as in InspectNode: a path is a node of the recorded machine, any
    // other name an emulated drive. Exactly one of the two flags is set.
    commands.replayed = entry.node.starts_with('/');
    commands.emulated = !commands.replayed;
    // Taken from the verdict, so JudgeDevice must have run for this device before. The word has to
    // stay the one JudgeAnswer sets.
    commands.canOpen = device.verdict.verdict != "cannot-open";
    if (!commands.canOpen) {
        // The loop runs to the end, so of several refusals for this node the last one listed is
        // reported. When none matches, error and reason stay empty.
        for (const platform::AccessProblem& problem : platform::GetAccessProblems()) {
            if (problem.operation == "open" && problem.node == entry.node && problem.osError != 0) {
                const S_ERRNO_TEXT text = DescribeErrno(problem.osError);
                commands.error = text.name;
                commands.reason = text.reason;
            }
        }
    }
    device.nodes.push_back(commands);
    if (!entry.blockNode.empty() && entry.blockNode != entry.node) {
        S_NODE_REPORT block;
        block.path = entry.blockNode;
        block.role = "block";
        block.replayed = true;
        block.canOpen = true;  // not known: only the command node was opened
        device.nodes.push_back(block);
    }
    // The capture's devices are matched by drive letter; without a match the sysfs texts stay
    // empty.
    for (const platform::S_CAPTURE_DEVICE& listed : header.devices) {
        if (listed.entry.letter == entry.letter) {
            device.sysfs = {listed.vendor, listed.model, listed.revision};
        }
    }
}

// Writes only keys that mean something for the node: an emulated one has path, role and emulated;
// a replayed one adds replayed and canOpen; a node of this machine has exists, and its type,
// owner, group and mode only if it was found. Readers must expect error and reason to be absent
// when canOpen is true.
json NodeJson(const S_NODE_REPORT& node) {
    json value = {{"path", node.path}, {"role", node.role}, {"emulated", node.emulated}};
    if (node.emulated) {
        return value;
    }
    if (node.replayed) {
        value["replayed"] = true;
        value["canOpen"] = node.canOpen;
        if (!node.canOpen) {
            value["error"] = node.error;
            value["reason"] = node.reason;
        }
        return value;
    }
    value["exists"] = node.exists;
    if (node.exists) {
        value["type"] = node.type;
        value["owner"] = node.owner;
        value["group"] = node.group;
        value["mode"] = node.mode;
    }
    value["canOpen"] = node.canOpen;
    if (!node.canOpen) {
        value["error"] = node.error;
        value["reason"] = node.reason;
    }
    return value;
}

}  // namespace

// Turns the answer into one English sentence. A missing identity is explained first, as far as the
// sense data allow, then an identity that is not supported; only after both is the drive called
// supported.
std::string DescribeDriveSupport(const S_IDENTITY_ANSWER& answer) {
    const std::string& identity = answer.identity;
    if (identity.empty()) {
        std::string text = "not supported: the drive gave no identity answer";
        const std::string family = FamilyOfModel(answer.model);
        if (!answer.identitySense) {
            return text;
        }
        // Key, code and qualifier as two hexadecimal digits each: 5, 0x20 and 0 give "05/20/00
        // (invalid command operation code)". Only two combinations are put into words; for the
        // others the numbers stand alone.
        const auto [key, asc, ascq] = *answer.identitySense;
        char sense[16];
        std::snprintf(sense, sizeof sense, "%02X/%02X/%02X", key, asc, ascq);
        const char* meaning = key == 0x05 && asc == 0x20   ? " (invalid command operation code)"
                              : key == 0x02 && asc == 0x3A ? " (no medium)"
                                                           : "";
        // Replaces the opening of the sentence when the INQUIRY model belongs to a known family,
        // so that the reader sees that the model fits and only the identity is missing. Without
        // sense data the function has returned before this.
        if (!family.empty()) {
            text =
                "not supported: its INQUIRY names a " + family + ", but it gave no identity answer";
        }
        return text + ": the identity command ended with sense " + sense + meaning;
    }
    if (!IsSupportedDrive(identity)) {
        return "not supported: its identity \"" + identity +
               "\" names no supported hardware identifier";
    }
    return SupportsCdCheck(identity) ? "supported, offers the CD check" : "supported";
}

// Takes the answer by value and moves it into the result as the last step on both paths, because
// the verdict and the text are worked out from it before.
S_DEVICE_VERDICT JudgeAnswer(S_IDENTITY_ANSWER answer, const std::string& node) {
    S_DEVICE_VERDICT result;
    if (!answer.opened) {
        result.verdict = "cannot-open";
        std::optional<platform::AccessProblem> refusal;
        // Like DescribeReplayedDevice, keeps the last matching refusal. Matching the node and the
        // "open" operation keeps problems of other drives out of this text.
        for (const platform::AccessProblem& problem : platform::GetAccessProblems()) {
            if (problem.operation == "open" && problem.osError != 0 && problem.node == node) {
                refusal = problem;
            }
        }
        result.text = "not supported: cannot open " + node;
        if (refusal) {
            result.text += ": " + platform::ErrorText(refusal->osError);
        }
        result.answer = std::move(answer);
        return result;
    }
    // The CD check depends on support, so cdCheck is never true for a drive whose supported is
    // false.
    result.supported = !answer.identity.empty() && IsSupportedDrive(answer.identity);
    result.cdCheck = result.supported && SupportsCdCheck(answer.identity);
    // Fixed words for programs, while text is for people. "cannot-open" is compared with elsewhere
    // in this file, so a change of that word has to be made there as well.
    result.verdict = result.supported          ? "supported"
                     : answer.identity.empty() ? "no-identity"
                                               : "not-supported";
    result.text = DescribeDriveSupport(answer);
    result.answer = std::move(answer);
    return result;
}

// The drive is asked by its letter, while a refusal to open it is looked up by its node; both must
// come from the same entry.
S_DEVICE_VERDICT JudgeDevice(const platform::DeviceEntry& device) {
    return JudgeAnswer(AskDriveIdentity(device.letter, true), device.node);
}

// Makes text harmless to print while keeping it readable: valid visible characters pass unchanged,
// an escape byte becomes \x1B. A backslash is doubled, so text that already contains the four
// characters \x1B comes out as \\x1B and cannot be taken for an escaped byte.
std::string EscapeForTerminal(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    const auto hex = [&](std::string_view bytes) {
        for (const char byte : bytes) {
            char code[5];
            // The cast keeps a byte such as 0xE9 at 233; where char is signed it would otherwise
            // be passed as a negative number and give wrong digits. Four characters and the
            // terminator fill the buffer exactly.
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(byte));
            escaped += code;
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code = 0;
        const std::size_t length = platform::DecodeUtf8(text, i, code);
        if (length == 0) {
            hex(text.substr(i, 1));  // not UTF-8: one byte at a time
            ++i;
            continue;
        }
        if (code == '\\') {
            escaped += "\\\\";
        } else if (platform::IsInvisibleControl(code)) {
            hex(text.substr(i, length));  // controls, bidirectional marks: their bytes
        } else {
            escaped.append(text.substr(i, length));
        }
        i += length;
    }
    return escaped;
}

// Turns two-byte UTF-8 for U+0080 to U+00FF back into the single byte of that value: C3 A9, which
// is U+00E9, becomes E9. ASCII, characters from U+0100 on and longer sequences are copied as they
// are. The result is therefore raw bytes and need not be valid UTF-8.
std::string DriveTextBytes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code = 0;
        const std::size_t length = platform::DecodeUtf8(text, i, code);
        if (length == 2 && code < 0x100) {
            bytes.push_back(static_cast<char>(code));  // U+0080..U+00FF: one drive byte
        } else {
            // A length of 0 marks a malformed byte. Counting it as 1 copies it unchanged and, in
            // the step below, keeps the loop from standing still.
            bytes.append(text.substr(i, std::max<std::size_t>(length, 1)));
        }
        i += std::max<std::size_t>(length, 1);
    }
    return bytes;
}

// Gathers the facts, then each device, and only then prints, so both formats show the same data.
// With a capture set in roots, the facts come from its header instead of this machine. The status
// is 0 even if no device is found or none can be opened, since that is a result of the report.
int RunDiagnose(bool asJson, const S_DIAGNOSE_ROOTS& roots, std::ostream& out) {
    const platform::S_CAPTURE_HEADER* replayed = roots.replayed;
    const std::string kernel =
        replayed != nullptr ? replayed->kernel : platform::ReadKernelRelease();
    const std::string distribution =
        replayed != nullptr ? replayed->distribution : platform::ReadDistribution(roots.osRelease);
    // The capture may not hold this fact, so its optional can be empty; on this machine the check
    // always gives a value. The same goes for rawIo below.
    const std::optional<bool> sgLoaded =
        replayed != nullptr ? replayed->sgModuleLoaded
                            : std::optional(PathExists(roots.sysfs + "/module/sg"));
    const std::optional<bool> rawIo =
        replayed != nullptr ? replayed->capSysRawio : std::optional(HoldsRawIo(roots.proc));

    std::vector<S_DEVICE_REPORT> devices;
    for (const platform::DeviceEntry& entry : platform::GetScsiBackend().ListDevices()) {
        S_DEVICE_REPORT device;
        // The order matters: the entry is set before either describing function reads it, and the
        // verdict before DescribeReplayedDevice derives canOpen from it.
        device.entry = entry;
        // The same two reads and the same verdict as "list --all".
        device.verdict = JudgeDevice(entry);
        if (replayed != nullptr) {
            DescribeReplayedDevice(*replayed, device);
        } else {
            DescribeDevice(roots.sysfs, device);
        }
        devices.push_back(std::move(device));
    }

    if (!asJson) {
        PrintText(devices, sgLoaded, rawIo, kernel, distribution, out);
        return 0;
    }
    json list = json::array();
    for (const S_DEVICE_REPORT& device : devices) {
        json nodes = json::array();
        for (const S_NODE_REPORT& node : device.nodes) {
            nodes.push_back(NodeJson(node));
        }
        const S_IDENTITY_ANSWER& answer = device.verdict.answer;
        // The letter is made a string because the JSON library would store a bare char as a
        // number. Inquiry and identity are null when the drive gave none, and otherwise go through
        // DriveTextBytes rather than EscapeForTerminal, whose escapes are meant for people at a
        // terminal.
        list.push_back(
            {{"letter", std::string(1, device.entry.letter)},
             {"description", device.entry.description},
             {"sysfs",
              {{"vendor", device.sysfs.vendor},
               {"model", device.sysfs.model},
               {"revision", device.sysfs.revision}}},
             {"nodes", nodes},
             {"inquiry",
              answer.inquiryAnswered ? json(DriveTextBytes(answer.inquiry)) : json(nullptr)},
             {"identity",
              answer.identity.empty() ? json(nullptr) : json(DriveTextBytes(answer.identity))},
             {"supported", device.verdict.supported},
             // Only the verdict of a drive that answered quotes its identity.
             {"verdict", device.verdict.verdict == "cannot-open"
                             ? device.verdict.text
                             : DriveTextBytes(device.verdict.text)}});
    }
    // The keys come out in the order written here, since json is the ordered type. The two
    // optional facts become null when the capture does not tell, so a reader can keep unknown
    // apart from false.
    const json report = {{"program", "halvern-drive"},
                         {"version", HALVERN_VERSION},
                         {"build", BuildDescription()},
                         {"kernel", kernel},
                         {"distribution", distribution},
                         {"sgModuleLoaded", sgLoaded ? json(*sgLoaded) : json(nullptr)},
                         {"capSysRawio", rawIo ? json(*rawIo) : json(nullptr)},
                         {"devices", list}};
    out << platform::DumpJson(report, 2) << "\n";
    return 0;
}

}  // namespace cli
