// SPDX-License-Identifier: GPL-3.0-or-later
// halvern-drive apply: the order of its changes on every state the settings pages can put the
// built-in drives in.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <nlohmann/json.hpp>

#include "cli/ApplyCommand.h"
#include "cli/SetCommand.h"
#include "cli/SettingsSnapshot.h"
#include "drive/SelectedDrive.h"
#include "emulator/EmulatedDrive.h"
#include "emulator/EmulatorBackend.h"
#include "emulator/EmulatorProfile.h"
#include "platform/clock/Clock.h"
#include "platform/ui/Prompt.h"

namespace {

// Every request set can make for the settings other than the write modes, with the values the
// pages offer.
std::vector<cli::S_SET_REQUEST> EveryRequest() {
    std::vector<cli::S_SET_REQUEST> requests;
    const std::vector<std::pair<std::string, std::vector<std::string>>> settings = {
        {"reading-mode", {"off", "persistent-quiet", "quiet", "performance", "high-speed"}},
        {"ambrisa", {"off", "master", "perfect"}},
        {"real-time-ambrisa", {"on", "off"}},
        {"peak-power-reducer", {"on", "off"}},
        {"video-audio", {"on", "off"}},
        {"led-off", {"on", "off"}},
        {"smooth-tray", {"on", "off"}},
        {"bdr-high-speed", {"on", "off"}},
    };
    for (const auto& [name, values] : settings) {
        for (const std::string& value : values) {
            std::string error;
            requests.push_back(*cli::ParseSetRequest(name, value, error));
        }
    }
    return requests;
}

void Restore(emu::CEmulatedDrive& emulated, const emu::SettingsBlock& block) {
    for (std::size_t i = 0; i < block.size(); ++i) {
        emulated.SetSettingsByte(i, block[i]);
    }
}

// The BD and DVD write modes the pages offer.
const std::vector<std::pair<std::uint8_t, std::uint8_t>>& WriteModePairs() {
    static const std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs = [] {
        std::vector<std::pair<std::uint8_t, std::uint8_t>> all;
        for (const std::uint8_t bd : {0, 1, 2, 3, 4}) {
            for (const std::uint8_t dvd : {0, 1, 3, 4}) {
                all.emplace_back(bd, dvd);
            }
        }
        return all;
    }();
    return pairs;
}

// The states the settings pages can put a drive in, apart from the write modes, from the
// factory settings: every request set makes, on every state found, until no new one turns up.
// The write modes are set by a page write of their own (page 0x09, allowed while Peak Power
// Reducer is off) that no other setting's write touches, so each of these states goes with
// every pair of write modes (a walk with the write-mode requests as well finds 20 times as many
// states). Kept for the process: the walk is the same for every test.
const std::vector<emu::SettingsBlock>& ReachableStates(emu::CEmulatedDrive& emulated,
                                                       CSelectedDrive& drive) {
    static std::map<char, std::vector<emu::SettingsBlock>> walked;
    std::vector<emu::SettingsBlock>& states = walked[drive.Letter()];
    if (!states.empty()) {
        return states;
    }
    ui::CAlwaysOkPrompt ok;
    const std::vector<cli::S_SET_REQUEST> requests = EveryRequest();
    std::map<std::string, emu::SettingsBlock> found;
    std::deque<emu::SettingsBlock> queue = {emulated.CurrentSettings()};
    found[cli::SettingsJson(cli::ReadSettingsSnapshot(drive.Device())).dump()] = queue.front();
    while (!queue.empty()) {
        const emu::SettingsBlock from = queue.front();
        queue.pop_front();
        for (const cli::S_SET_REQUEST& request : requests) {
            Restore(emulated, from);
            cli::RunSetCommand(drive, request, false, ok);
            const std::string key =
                cli::SettingsJson(cli::ReadSettingsSnapshot(drive.Device())).dump();
            if (found.emplace(key, emulated.CurrentSettings()).second) {
                queue.push_back(emulated.CurrentSettings());
            }
        }
    }
    for (const auto& entry : found) {
        states.push_back(entry.second);
    }
    return states;
}

// A state with its write modes, the settings as the drive reports them and its own settings
// object as apply reads it from a file.
struct S_STATE {
    emu::SettingsBlock block;
    cli::S_SETTINGS_SNAPSHOT settings;
    cli::S_DESIRED_SETTINGS file;
};

S_STATE MakeState(emu::CEmulatedDrive& emulated, CSelectedDrive& drive, emu::SettingsBlock block,
                  std::pair<std::uint8_t, std::uint8_t> writeModes) {
    block[wire::kSettingBdWriteMode] = writeModes.first;
    block[wire::kSettingDvdWriteMode] = writeModes.second;
    Restore(emulated, block);
    S_STATE state{block, cli::ReadSettingsSnapshot(drive.Device()), {}};
    std::string error;
    const std::optional<cli::S_DESIRED_SETTINGS> file =
        cli::ParseDesiredSettings(cli::SettingsJson(state.settings).dump(), error);
    EXPECT_TRUE(file) << error;
    state.file = file.value_or(cli::S_DESIRED_SETTINGS{});
    return state;
}

class ApplyOrderTest : public ::testing::TestWithParam<char> {
protected:
    void SetUp() override {
        emu::S_EMULATOR_PROFILE profile = emu::InstantBuiltInProfile();
        for (auto& drive : profile.drives) {
            drive.savedSettingsFile.clear();
        }
        m_backend = emu::CreateEmulatorBackend(profile);
        platform::SetScsiBackend(m_backend);
        ASSERT_TRUE(m_drive.Select(GetParam()));
        m_pEmulated = m_backend->Drive(GetParam());
    }
    void TearDown() override { platform::SetScsiBackend(nullptr); }

    // Applies target's own settings to the drive standing in start; the first fault, or empty.
    std::string ApplyFrom(const S_STATE& start, const S_STATE& target) {
        Restore(*m_pEmulated, start.block);
        const cli::S_APPLY_REPORT report =
            cli::ApplyDesiredSettings(m_drive, target.file, false, false);
        const cli::S_SETTINGS_SNAPSHOT after = cli::ReadSettingsSnapshot(m_drive.Device());
        std::string fault;
        for (const cli::S_APPLY_REFUSAL& refusal : report.refused) {
            fault += " refused " + refusal.key + " (" + refusal.reason + ")";
        }
        for (const std::string& key : report.notTaken) {
            fault += " not taken " + key;
        }
        if (!(after == target.settings)) {
            fault += " ends as " + cli::SettingsJson(after).dump();
        }
        if (report.changed.size() + report.unchanged.size() != target.file.values.size()) {
            fault += " reports " + std::to_string(report.changed.size()) + " changed and " +
                     std::to_string(report.unchanged.size()) + " unchanged";
        }
        if (fault.empty()) {
            return fault;
        }
        return "from " + cli::SettingsJson(start.settings).dump() + " to " +
               cli::SettingsJson(target.settings).dump() + ":" + fault;
    }

    platform::CManualClock m_clock;
    platform::CScopedClock m_scopedClock{m_clock};
    std::shared_ptr<emu::CEmulatorBackend> m_backend;
    CSelectedDrive m_drive;
    emu::CEmulatedDrive* m_pEmulated = nullptr;
};

// Every state of the other settings is applied to every other, with write modes that differ from
// pair to pair (they depend on the rest only through Peak Power Reducer, which must be off to
// change them): every file taken from a drive's own settings applies without a refusal.
TEST_P(ApplyOrderTest, EveryStateAppliesToEveryOther) {
    const std::vector<emu::SettingsBlock>& reachable = ReachableStates(*m_pEmulated, m_drive);
    ASSERT_GT(reachable.size(), 100U);
    std::vector<S_STATE> states;
    for (const emu::SettingsBlock& block : reachable) {
        const auto& pairs = WriteModePairs();
        states.push_back(
            MakeState(*m_pEmulated, m_drive, block, pairs[(states.size() * 7) % pairs.size()]));
    }
    int faults = 0;
    for (const S_STATE& start : states) {
        for (const S_STATE& target : states) {
            const std::string fault = ApplyFrom(start, target);
            if (!fault.empty()) {
                ADD_FAILURE() << fault;
                if (++faults == 5) {
                    return;
                }
            }
        }
    }
}

// Every state with every pair of write modes, from the factory settings and back.
TEST_P(ApplyOrderTest, EveryStateAppliesFromAndToTheFactorySettings) {
    const S_STATE factory =
        MakeState(*m_pEmulated, m_drive, m_pEmulated->CurrentSettings(), WriteModePairs().front());
    int faults = 0;
    for (const emu::SettingsBlock& block : ReachableStates(*m_pEmulated, m_drive)) {
        for (const auto& writeModes : WriteModePairs()) {
            const S_STATE state = MakeState(*m_pEmulated, m_drive, block, writeModes);
            for (const std::string& fault :
                 {ApplyFrom(factory, state), ApplyFrom(state, factory)}) {
                if (!fault.empty()) {
                    ADD_FAILURE() << fault;
                    if (++faults == 5) {
                        return;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltInDrives, ApplyOrderTest, ::testing::Values('D', 'E'));

}  // namespace
