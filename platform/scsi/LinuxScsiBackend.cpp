#include "platform/scsi/LinuxScsiBackend.h"

// Placeholder until the SG_IO backend lands: every open fails.
namespace platform {
namespace {
class CNoDeviceBackend final : public IScsiBackend {
public:
    std::vector<DeviceEntry> ListDevices() override { return {}; }
    DeviceHandle Open(char) override { return INVALID_HANDLE_VALUE; }
    DeviceHandle OpenNotify(char) override { return INVALID_HANDLE_VALUE; }
    void Close(DeviceHandle) override {}
    ScsiOutcome Execute(DeviceHandle, const Cdb&, int, std::span<std::uint8_t>) override {
        return ScsiOutcome::Refuse(9, "no device");
    }
};
}  // namespace
std::shared_ptr<IScsiBackend> CreateLinuxScsiBackend(std::string, std::string) {
    return std::make_shared<CNoDeviceBackend>();
}
}  // namespace platform
