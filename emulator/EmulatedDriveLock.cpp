// SPDX-License-Identifier: GPL-3.0-or-later
// What the emulated drive shares with the emulated drives of other processes: the lock between
// our programs, the saved settings they keep in one file, and the probe for a disc writer.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "emulator/EmulatedDrive.h"
#include "emulator/SavedSettingsFile.h"

namespace emu {
namespace {

// The drive lock of a drive with a saved-settings file sits beside it.
constexpr std::string_view kDriveLockSuffix = ".drive-lock";

// FNV-1a: a short, stable file name for a lock key that may hold any character.
std::string KeyFileName(std::string_view key) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    char text[40];
    std::snprintf(text, sizeof text, "emulated-%016llx.drive-lock",
                  static_cast<unsigned long long>(hash));
    return text;
}

// The user's runtime folder when there is one (it is cleared at logout, as locks should be),
// else the state folder.
std::string LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime) + "/halvern-drive";
    }
    return StateFolder();
}

// A lock that only the handles of this process contend for.
class CProcessLock final : public platform::IDriveLock {
public:
    using S_STATE = CEmulatedDrive::S_PROCESS_LOCK;
    explicit CProcessLock(std::shared_ptr<S_STATE> state) : m_pState(std::move(state)) {}

    // As flock: shared beside other readers, exclusive alone; this object converts its own.
    platform::ELockAttempt TryLock(platform::ELockMode mode) override {
        const std::lock_guard lock(m_pState->mutex);
        if (m_pState->holder != nullptr && m_pState->holder != this) {
            return platform::ELockAttempt::Busy;
        }
        if (mode == platform::ELockMode::Shared) {
            m_pState->holder = nullptr;
            m_pState->readers.insert(this);
            return platform::ELockAttempt::Taken;
        }
        const bool otherReaders = m_pState->readers.size() > m_pState->readers.count(this);
        if (otherReaders) {
            return platform::ELockAttempt::Busy;
        }
        m_pState->readers.erase(this);
        m_pState->holder = this;
        return platform::ELockAttempt::Taken;
    }
    void Unlock() override {
        const std::lock_guard lock(m_pState->mutex);
        if (m_pState->holder == this) {
            m_pState->holder = nullptr;
        }
        m_pState->readers.erase(this);
    }
    ~CProcessLock() override { Unlock(); }
    CProcessLock(const CProcessLock&) = delete;
    CProcessLock& operator=(const CProcessLock&) = delete;

    std::optional<platform::S_LOCK_HOLDER> FindHolder() const override {
        return platform::DescribeLockHolder(static_cast<int>(getpid()));
    }
    std::uint64_t ReadChangeCount() const override {
        const std::lock_guard lock(m_pState->mutex);
        return m_pState->changes;
    }
    void BumpChangeCount() override {
        const std::lock_guard lock(m_pState->mutex);
        ++m_pState->changes;
    }

private:
    std::shared_ptr<S_STATE> m_pState;
};

}  // namespace

S_FILE_STAMP StampOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        return {};
    }
    return {true, info.st_dev, info.st_ino,
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            info.st_size};
}

void CEmulatedDrive::SetHeldByAnotherProgram(bool held) {
    m_bHeldByAnotherProgram.store(held);
}

bool CEmulatedDrive::IsHeldByAnotherProgram() const {
    return m_bHeldByAnotherProgram.load();
}

std::unique_ptr<platform::IDriveLock> CEmulatedDrive::OpenLock() {
    std::string path;
    if (!m_savedPath.empty()) {
        path = m_savedPath + std::string(kDriveLockSuffix);
    } else if (!m_profile.lockKey.empty()) {
        const std::string folder = LockFolder();
        if (folder.empty()) {
            return nullptr;
        }
        mkdir(folder.c_str(), 0700);
        path = folder + "/" + KeyFileName(m_profile.lockKey);
    } else {
        return std::make_unique<CProcessLock>(m_pProcessLock);
    }
    if (const std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0) {
        mkdir(path.substr(0, slash).c_str(), 0700);
    }
    std::string error;
    return platform::CreateLockFile(path, error);
}

void CEmulatedDrive::SyncSavedSettingsLocked() {
    if (m_savedPath.empty()) {
        return;
    }
    const S_FILE_STAMP stamp = StampOf(m_savedPath);
    if (stamp == m_savedStamp) {
        return;
    }
    m_savedStamp = stamp;
    const std::optional<SettingsBlock> stored = ReadSavedSettings(m_savedPath);
    if (!stored) {
        return;  // missing or damaged: nothing another program kept
    }
    for (std::size_t i = 0; i < stored->size(); ++i) {
        // Support and speed limit are this drive's own state, not kept settings.
        if (i == wire::kSettingSpeedLimit || i == wire::kSettingRealTimeSupported) {
            continue;
        }
        if ((*stored)[i] != m_written[i]) {
            m_saved[i] = (*stored)[i];
            m_current[i] = (*stored)[i];
            m_written[i] = (*stored)[i];
        }
    }
}

}  // namespace emu
