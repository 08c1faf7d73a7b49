// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A throw-away sysfs and /dev tree in a temporary directory, shaped like the parts of the real
// ones the catalog reads: sys/class/block/srN/{dev,device/{vendor,model,scsi_generic/sgM/dev}}.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace testing_support {

class CFakeSysfs {
public:
    CFakeSysfs() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "halvern-sysfs-XXXXXX").string();
        m_root = mkdtemp(pattern.data());
        std::filesystem::create_directories(m_root / "sys/class/block");
        std::filesystem::create_directories(m_root / "dev");
    }
    ~CFakeSysfs() {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    CFakeSysfs(const CFakeSysfs&) = delete;
    CFakeSysfs& operator=(const CFakeSysfs&) = delete;

    std::string SysRoot() const { return (m_root / "sys").string(); }
    std::string DevRoot() const { return (m_root / "dev").string(); }
    std::string DevNode(const std::string& name) const { return DevRoot() + "/" + name; }

    // Adds srN to sysfs, with an sg sibling when sg is given. No /dev node is made.
    void AddOptical(unsigned n, std::optional<unsigned> sg = std::nullopt,
                    const std::string& vendor = "", const std::string& model = "") {
        const auto block = BlockDir(n);
        std::filesystem::create_directories(block / "device");
        if (!vendor.empty()) {
            Write(block / "device/vendor", vendor);
        }
        if (!model.empty()) {
            Write(block / "device/model", model);
        }
        if (sg) {
            std::filesystem::create_directories(block / "device/scsi_generic" /
                                                ("sg" + std::to_string(*sg)));
        }
    }
    // Takes srN out of sysfs, as the kernel does when the drive is unplugged.
    void RemoveOptical(unsigned n) { std::filesystem::remove_all(BlockDir(n)); }
    void RemoveNode(const std::string& name) { std::filesystem::remove(m_root / "dev" / name); }
    // Any other block device name (sda, loop0, ...).
    void AddBlock(const std::string& name) {
        std::filesystem::create_directories(m_root / "sys/class/block" / name);
    }
    // The "dev" attribute ("11:0") of srN, or of its sg sibling sgM.
    void SetBlockDevNumber(unsigned n, const std::string& text) {
        Write(BlockDir(n) / "dev", text + "\n");
    }
    void SetGenericDevNumber(unsigned n, unsigned sg, const std::string& text) {
        Write(BlockDir(n) / "device/scsi_generic" / ("sg" + std::to_string(sg)) / "dev",
              text + "\n");
    }
    void AddRegularNode(const std::string& name) { Write(m_root / "dev" / name, ""); }
    // A node file with an owner, group and mode; false when the process may not set them.
    bool AddOwnedNode(const std::string& name, uid_t owner, gid_t group, mode_t mode) {
        AddRegularNode(name);
        const std::string path = DevNode(name);
        return ::chown(path.c_str(), owner, group) == 0 && ::chmod(path.c_str(), mode) == 0;
    }
    void AddNodeLink(const std::string& name, const std::string& target) {
        std::filesystem::create_symlink(target, m_root / "dev" / name);
    }

private:
    std::filesystem::path BlockDir(unsigned n) const {
        return m_root / "sys/class/block" / ("sr" + std::to_string(n));
    }
    static void Write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path) << text;
    }

    std::filesystem::path m_root;
};

// Whether the calling thread holds capability in its effective set.
inline bool ThreadHasCapability(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
    if (::syscall(SYS_capget, &header, data.data()) != 0) {
        return false;
    }
    return (data[CAP_TO_INDEX(capability)].effective & CAP_TO_MASK(capability)) != 0;
}

// Runs body on a thread of its own without effective capabilities, as an ordinary user runs:
// Linux keeps capabilities per thread, so the rest of the test process keeps its own. Without
// CAP_DAC_OVERRIDE even root gets EACCES from a node its mode does not open to it.
inline void RunWithoutCapabilities(const std::function<void()>& body) {
    std::thread worker([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
        if (::syscall(SYS_capget, &header, data.data()) == 0) {
            for (auto& word : data) {
                word.effective = 0;
            }
            ::syscall(SYS_capset, &header, data.data());
        }
        body();
    });
    worker.join();
}

}  // namespace testing_support
