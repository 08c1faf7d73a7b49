// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The kernel-facing part: one USB mass-storage interface (SCSI transparent command set,
// Bulk-Only Transport) offered through FunctionFS. A configfs gadget with an "ffs" function
// mounts the function's folder (mount -t functionfs NAME DIR); this program writes the
// interface's descriptors to DIR/ep0, after which the kernel makes DIR/ep1 (bulk in) and
// DIR/ep2 (bulk out) and the gadget can be bound to a USB device controller.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace gadget {

// An open file, closed when it goes.
class CFileDescriptor {
public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor();
    CFileDescriptor(CFileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept;
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The descriptor and string blocks written to ep0: one interface of class 08 (mass storage),
// subclass 06 (SCSI transparent), protocol 50 (Bulk-Only), with a bulk-in and a bulk-out
// endpoint, for full and high speed.
std::vector<std::uint8_t> BuildDescriptorBlock();
std::vector<std::uint8_t> BuildStringBlock(const std::string& interfaceName);

// Largest bulk packet at high speed; a data-in phase that ends short on a multiple of it needs
// an empty packet to end.
inline constexpr std::size_t kHighSpeedBulkPacket = 512;

// What the control endpoint hands the program besides the standard requests the kernel answers.
enum class EControlEvent : std::uint8_t {
    None,
    Enabled,    // the host configured the device: the bulk endpoints carry data
    Disabled,   // unconfigured, unplugged or unbound: transfers in flight end with an error
    BulkReset,  // the host's Bulk-Only Mass Storage Reset: the next bulk-out packet is a CBW
};

class CFunctionFs {
public:
    // Writes the descriptors and strings and opens the bulk endpoints. False with the reason.
    bool Open(const std::filesystem::path& folder, const std::string& interfaceName,
              std::string& error);

    // Waits for the next control event and answers the class requests of the interface
    // (GET MAX LUN: 0; the Bulk-Only reset) itself; any other request is refused with a stall.
    // None when the wait was interrupted by a signal. False on an error the control endpoint
    // will not recover from.
    bool NextControlEvent(EControlEvent& event, std::string& error);

    // Bulk transfers; -1 with errno on failure (EINTR when a signal interrupted the wait,
    // ESHUTDOWN and the like when the host went away).
    long Read(std::span<std::uint8_t> buffer);
    long Write(std::span<const std::uint8_t> buffer);
    // Stalls the bulk-in endpoint until the host clears it (after an invalid CBW).
    void HaltIn();
    // The bulk-in packet size of the speed in use (64 at full speed, 512 at high speed).
    std::size_t InPacketSize() const;

private:
    CFileDescriptor m_ep0;
    CFileDescriptor m_in;
    CFileDescriptor m_out;
    // Control events still to be handed out from the last read of ep0.
    std::vector<std::uint8_t> m_events;
    std::size_t m_nextEvent = 0;
};

}  // namespace gadget
