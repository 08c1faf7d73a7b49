// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scsi/DeviceCatalog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <filesystem>
#include <string>

#include "tests/platform/scsi/FakeSysfs.h"

namespace {

using platform::S_OPTICAL_DEVICE;
using testing_support::CFakeSysfs;

TEST(DeviceCatalogTest, ListsOpticalDrivesInNumericOrderWithLetters) {
    CFakeSysfs tree;
    tree.AddOptical(10, 12, "VENDOR10", "MODEL TEN");
    tree.AddOptical(2);
    tree.AddOptical(0, 3, "HL-VEND ", "BD-RE  VKD-M07   \n");
    for (const char* other : {"sda", "sda1", "loop0", "sr", "srx", "sr1a", "nvme0n1"}) {
        tree.AddBlock(other);
    }

    const auto devices = platform::ScanOpticalDevices(tree.SysRoot(), tree.DevRoot());

    ASSERT_EQ(devices.size(), 3U);
    EXPECT_EQ(devices[0].entry.letter, 'C');
    EXPECT_EQ(devices[0].entry.blockNode, tree.DevNode("sr0"));
    EXPECT_EQ(devices[0].entry.node, tree.DevNode("sg3"));
    EXPECT_TRUE(devices[0].genericNode);
    EXPECT_EQ(devices[0].entry.description, "HL-VEND BD-RE  VKD-M07");

    // No sg sibling: the block node carries the commands.
    EXPECT_EQ(devices[1].entry.letter, 'D');
    EXPECT_EQ(devices[1].entry.blockNode, tree.DevNode("sr2"));
    EXPECT_EQ(devices[1].entry.node, tree.DevNode("sr2"));
    EXPECT_FALSE(devices[1].genericNode);
    EXPECT_EQ(devices[1].entry.description, "sr2");

    EXPECT_EQ(devices[2].entry.letter, 'E');
    EXPECT_EQ(devices[2].entry.blockNode, tree.DevNode("sr10"));
    EXPECT_EQ(devices[2].entry.node, tree.DevNode("sg12"));
    EXPECT_EQ(devices[2].entry.description, "VENDOR10 MODEL TEN");
}

TEST(DeviceCatalogTest, DescriptionUsesWhateverAttributeExists) {
    CFakeSysfs tree;
    tree.AddOptical(0, std::nullopt, "", "ONLY MODEL");
    tree.AddOptical(1, std::nullopt, "ONLYVENDOR", "");
    const auto devices = platform::ScanOpticalDevices(tree.SysRoot(), tree.DevRoot());
    ASSERT_EQ(devices.size(), 2U);
    EXPECT_EQ(devices[0].entry.description, "ONLY MODEL");
    EXPECT_EQ(devices[1].entry.description, "ONLYVENDOR");
}

// "sr000000001" and "sr01" are no names the kernel gives: they neither list sr1 twice nor
// stand for another drive.
TEST(DeviceCatalogTest, NamesWithLeadingZerosAreNoSecondDrive) {
    CFakeSysfs tree;
    tree.AddOptical(1, 2, "HALVERN", "ONE");
    tree.AddBlock("sr000000001");
    tree.AddBlock("sr01");
    tree.AddBlock("sr00");
    const auto devices = platform::ScanOpticalDevices(tree.SysRoot(), tree.DevRoot());
    ASSERT_EQ(devices.size(), 1U);
    EXPECT_EQ(devices[0].entry.blockNode, tree.DevNode("sr1"));
    EXPECT_EQ(devices[0].entry.node, tree.DevNode("sg2"));
}

// Attributes are read without waiting and at most 256 bytes of each: a FIFO as the model (no
// writer ever comes) is no text, a huge vendor is cut, a device node as rev is not read.
TEST(DeviceCatalogTest, AttributesAreReadWithoutBlockingAndBounded) {
    CFakeSysfs tree;
    tree.AddOptical(0, std::nullopt, std::string(1 << 20, 'V'));
    const std::string device = tree.SysRoot() + "/class/block/sr0/device";
    ASSERT_EQ(::mkfifo((device + "/model").c_str(), 0600), 0);
    const bool node = ::mknod((device + "/rev").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    auto scan = std::async(std::launch::async, [&] {
        return std::make_pair(platform::ScanOpticalDevices(tree.SysRoot(), tree.DevRoot()),
                              platform::ReadSysfsIdentity(tree.SysRoot(), "/dev/sr0"));
    });
    if (scan.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the stuck reader go (a writer that leaves at once), then fail.
        ::close(::open((device + "/model").c_str(), O_WRONLY | O_NONBLOCK));
        ADD_FAILURE() << "the scan blocked on a FIFO";
    }
    const auto [devices, identity] = scan.get();
    ASSERT_EQ(devices.size(), 1U);
    EXPECT_EQ(devices[0].entry.description, std::string(256, 'V'));
    EXPECT_EQ(identity.model, "");
    EXPECT_EQ(identity.revision, "");
    if (!node) {
        GTEST_SKIP() << "cannot make a device node here; the FIFO and the long file were checked";
    }
}

TEST(DeviceCatalogTest, ReadsDeviceNumbersOfBothNodes) {
    CFakeSysfs tree;
    tree.AddOptical(0, 1);
    tree.SetBlockDevNumber(0, "11:0");
    tree.SetGenericDevNumber(0, 1, "21:1");
    tree.AddOptical(1);
    tree.SetBlockDevNumber(1, "11:1");
    tree.AddOptical(2, 4);  // no dev attributes

    const auto devices = platform::ScanOpticalDevices(tree.SysRoot(), tree.DevRoot());

    ASSERT_EQ(devices.size(), 3U);
    EXPECT_EQ(devices[0].blockDevice, makedev(11, 0));
    EXPECT_EQ(devices[0].commandDevice, makedev(21, 1));
    EXPECT_EQ(devices[1].blockDevice, makedev(11, 1));
    EXPECT_EQ(devices[1].commandDevice, makedev(11, 1));  // the block node carries commands
    EXPECT_EQ(devices[2].blockDevice, 0U);
    EXPECT_EQ(devices[2].commandDevice, 0U);
}

TEST(DeviceCatalogTest, NoDevicesGiveAnEmptyList) {
    CFakeSysfs empty;
    EXPECT_TRUE(platform::ScanOpticalDevices(empty.SysRoot(), empty.DevRoot()).empty());

    CFakeSysfs onlyDisks;
    onlyDisks.AddBlock("sda");
    onlyDisks.AddBlock("loop0");
    EXPECT_TRUE(platform::ScanOpticalDevices(onlyDisks.SysRoot(), onlyDisks.DevRoot()).empty());

    // No sysfs at all.
    EXPECT_TRUE(platform::ScanOpticalDevices(empty.SysRoot() + "/missing", "/dev").empty());
}

TEST(DeviceCatalogTest, StopsAtLetterZ) {
    CFakeSysfs tree;
    for (unsigned n = 0; n < 30; ++n) {
        tree.AddOptical(n);
    }
    const auto devices = platform::ScanOpticalDevices(tree.SysRoot(), tree.DevRoot());
    ASSERT_EQ(devices.size(), 24U);
    EXPECT_EQ(devices.front().entry.letter, 'C');
    EXPECT_EQ(devices.back().entry.letter, 'Z');
    EXPECT_EQ(devices.back().entry.blockNode, tree.DevNode("sr23"));
}

TEST(DeviceCatalogTest, ParsesDeviceNumbers) {
    EXPECT_EQ(platform::ParseDeviceNumber("11:0"), makedev(11, 0));
    EXPECT_EQ(platform::ParseDeviceNumber("21:12"), makedev(21, 12));
    EXPECT_EQ(platform::ParseDeviceNumber("259:65536"), makedev(259, 65536));
    for (const char* bad : {"", "11", ":0", "11:", "a:1", "1:2x", "-1:0", "1:-2", " 1:2"}) {
        EXPECT_EQ(platform::ParseDeviceNumber(bad), 0U) << bad;
    }
}

TEST(DeviceCatalogTest, ListedUntilTheDriveLeavesSysfs) {
    CFakeSysfs tree;
    tree.AddOptical(0, 1, "HL-VEND", "BD-RE  VKD-M07");
    tree.SetBlockDevNumber(0, "11:0");
    tree.AddOptical(1);  // no sg sibling
    const auto scanned = platform::ScanOpticalDevices(tree.SysRoot(), tree.DevRoot());
    ASSERT_EQ(scanned.size(), 2U);
    EXPECT_TRUE(platform::IsOpticalDeviceListed(tree.SysRoot(), scanned[0]));
    EXPECT_TRUE(platform::IsOpticalDeviceListed(tree.SysRoot(), scanned[1]));

    // The sg sibling that carried the commands went (the sg module was unloaded).
    std::filesystem::remove_all(tree.SysRoot() + "/class/block/sr0/device/scsi_generic/sg1");
    EXPECT_FALSE(platform::IsOpticalDeviceListed(tree.SysRoot(), scanned[0]));
    // sr0 is another drive now.
    tree.AddOptical(0, 1);
    tree.SetBlockDevNumber(0, "11:7");
    EXPECT_FALSE(platform::IsOpticalDeviceListed(tree.SysRoot(), scanned[0]));
    tree.SetBlockDevNumber(0, "11:0");
    EXPECT_TRUE(platform::IsOpticalDeviceListed(tree.SysRoot(), scanned[0]));

    tree.RemoveOptical(1);
    EXPECT_FALSE(platform::IsOpticalDeviceListed(tree.SysRoot(), scanned[1]));
}

// The letters of the listings one after another: what each letter holds, "-" for a letter whose
// drive is away, by the sysfs name of the block node.
std::string Letters(const platform::CLetterTable& table) {
    std::string text;
    for (char letter = 'C'; letter <= 'H'; ++letter) {
        const S_OPTICAL_DEVICE* device = table.Find(letter);
        if (device != nullptr) {
            EXPECT_EQ(device->entry.letter, letter);
        }
        text += device == nullptr
                    ? "-"
                    : device->entry.blockNode.substr(device->entry.blockNode.find_last_of('/') + 1);
        text += ' ';
    }
    return text;
}

TEST(DeviceCatalogTest, LettersStayWithTheirDrivesAcrossListings) {
    CFakeSysfs tree;
    platform::CLetterTable table;
    const auto update = [&] {
        table.Update(platform::ScanOpticalDevices(tree.SysRoot(), tree.DevRoot()));
        return Letters(table);
    };
    tree.AddOptical(0, 0, "HL-VEND", "BD-RE  VKD-M07");
    tree.AddOptical(1, 1, "HL-VEND", "BD-RE  VKD-M09");
    tree.AddOptical(2, 2, "OTHER", "DVD-RW");
    EXPECT_EQ(update(), "sr0 sr1 sr2 - - - ");

    // The M09 drive leaves: its letter waits, and E does not slide down to D.
    tree.RemoveOptical(1);
    EXPECT_EQ(update(), "sr0 - sr2 - - - ");
    ASSERT_EQ(table.Present().size(), 2U);
    EXPECT_EQ(table.Present()[1]->entry.letter, 'E');

    // A drive of another model appears under the freed srN: a letter of its own.
    tree.AddOptical(1, 1, "OTHER", "BD-ROM");
    EXPECT_EQ(update(), "sr0 - sr2 sr1 - - ");
    // The M09 drive comes back under a new srN and sgM: D again.
    tree.AddOptical(3, 4, "HL-VEND", "BD-RE  VKD-M09");
    EXPECT_EQ(update(), "sr0 sr3 sr2 sr1 - - ");
    EXPECT_EQ(table.Find('D')->entry.node, tree.DevNode("sg4"));

    // Unbound and bound again between two listings under the same srN: the same drive.
    tree.AddOptical(3, 5, "HL-VEND", "BD-RE  VKD-M09");
    std::filesystem::remove_all(tree.SysRoot() + "/class/block/sr3/device/scsi_generic/sg4");
    EXPECT_EQ(update(), "sr0 sr3 sr2 sr1 - - ");
    EXPECT_EQ(table.Find('D')->entry.node, tree.DevNode("sg5"));

    // Drives sysfs tells nothing about cannot be told apart: one that appears is new.
    tree.AddOptical(7);
    EXPECT_EQ(update(), "sr0 sr3 sr2 sr1 sr7 - ");
    tree.RemoveOptical(7);
    tree.AddOptical(8);
    EXPECT_EQ(update(), "sr0 sr3 sr2 sr1 - sr8 ");
}

}  // namespace
