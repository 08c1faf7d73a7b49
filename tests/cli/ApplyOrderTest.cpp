// SPDX-License-Identifier: GPL-3.0-or-later
// halvern-drive apply: the order of its changes on every state the settings pages can put the
// built-in drives in, and the command as a user runs it.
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

using json = nlohmann::ordered_json;

// Every request set can make, with the values the pages offer.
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
        {"bd-write-mode", {"0", "1", "2", "3", "4"}},
        {"dvd-write-mode", {"0", "1", "3", "4"}},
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

// The states the settings pages can put a drive in, from the factory settings: every request
// set makes, on every state found, until no new one turns up. Keyed by the settings object.
std::map<std::string, emu::SettingsBlock> ReachableStates(emu::CEmulatedDrive& emulated,
                                                          CSelectedDrive& drive) {
    ui::CAlwaysOkPrompt ok;
    const std::vector<cli::S_SET_REQUEST> requests = EveryRequest();
    std::map<std::string, emu::SettingsBlock> states;
    std::deque<emu::SettingsBlock> queue = {emulated.CurrentSettings()};
    states[cli::SettingsJson(cli::ReadSettingsSnapshot(drive.Device())).dump()] = queue.front();
    while (!queue.empty()) {
        const emu::SettingsBlock from = queue.front();
        queue.pop_front();
        for (const cli::S_SET_REQUEST& request : requests) {
            Restore(emulated, from);
            cli::RunSetCommand(drive, request, false, ok);
            const std::string key =
                cli::SettingsJson(cli::ReadSettingsSnapshot(drive.Device())).dump();
            if (states.emplace(key, emulated.CurrentSettings()).second) {
                queue.push_back(emulated.CurrentSettings());
            }
        }
    }
    return states;
}

class ApplyOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        emu::S_EMULATOR_PROFILE profile = emu::InstantBuiltInProfile();
        for (auto& drive : profile.drives) {
            drive.savedSettingsFile.clear();
        }
        m_backend = emu::CreateEmulatorBackend(profile);
        platform::SetScsiBackend(m_backend);
    }
    void TearDown() override { platform::SetScsiBackend(nullptr); }

    platform::CManualClock m_clock;
    platform::CScopedClock m_scopedClock{m_clock};
    std::shared_ptr<emu::CEmulatorBackend> m_backend;
};

// Applies the settings object target (as a file gives it) to the drive standing in start; a
// message for the first fault, else empty.
std::string ApplyFrom(emu::CEmulatedDrive& emulated, CSelectedDrive& drive,
                      const emu::SettingsBlock& start, const std::string& target) {
    Restore(emulated, start);
    const std::string before = cli::SettingsJson(cli::ReadSettingsSnapshot(drive.Device())).dump();
    std::string error;
    const std::optional<cli::S_DESIRED_SETTINGS> desired = cli::ParseDesiredSettings(target, error);
    if (!desired) {
        return "the file is refused: " + error;
    }
    const cli::S_APPLY_REPORT report = cli::ApplyDesiredSettings(drive, *desired, false, false);
    const std::string after = cli::SettingsJson(cli::ReadSettingsSnapshot(drive.Device())).dump();
    std::string fault;
    for (const cli::S_APPLY_REFUSAL& refusal : report.refused) {
        fault += " refused " + refusal.key + " (" + refusal.reason + ")";
    }
    for (const std::string& key : report.notTaken) {
        fault += " not taken " + key;
    }
    if (after != target) {
        fault += " ends as " + after;
    }
    if (report.changed.size() + report.unchanged.size() != desired->values.size()) {
        fault += " reports " + std::to_string(report.changed.size()) + " changed and " +
                 std::to_string(report.unchanged.size()) + " unchanged";
    }
    return fault.empty() ? fault : "from " + before + " to " + target + ":" + fault;
}

// The settings object without the write modes: what the other settings' rules depend on.
std::string WithoutWriteModes(const std::string& settings) {
    json object = json::parse(settings);
    object.erase("bdWriteMode");
    object.erase("dvdWriteMode");
    return object.dump();
}

class ApplyEveryStateTest : public ApplyOrderTest, public ::testing::WithParamInterface<char> {};

// Every state of the other settings is applied to every other, with write modes that differ from
// pair to pair (they depend on the rest only through Peak Power Reducer, which must be off to
// change them): every file taken from a drive's own settings applies without a refusal.
TEST_P(ApplyEveryStateTest, EveryStateAppliesToEveryOther) {
    const char letter = GetParam();
    CSelectedDrive drive;
    ASSERT_TRUE(drive.Select(letter));
    emu::CEmulatedDrive& emulated = *m_backend->Drive(letter);
    const std::map<std::string, emu::SettingsBlock> states = ReachableStates(emulated, drive);
    ASSERT_GT(states.size(), 1000U);

    // One state for each combination of the other settings, its write modes chosen by its
    // place in the list, so that pairs differ in them in every way.
    std::map<std::string, std::vector<const std::pair<const std::string, emu::SettingsBlock>*>>
        byRest;
    for (const auto& state : states) {
        byRest[WithoutWriteModes(state.first)].push_back(&state);
    }
    std::vector<const std::pair<const std::string, emu::SettingsBlock>*> chosen;
    for (const auto& [rest, variants] : byRest) {
        ASSERT_EQ(variants.size(), 20U) << rest;  // BD 0 to 4, DVD 0, 1, 3 and 4
        chosen.push_back(variants[(chosen.size() * 7) % variants.size()]);
    }
    int faults = 0;
    for (const auto* start : chosen) {
        for (const auto* target : chosen) {
            const std::string fault = ApplyFrom(emulated, drive, start->second, target->first);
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
TEST_P(ApplyEveryStateTest, EveryStateAppliesFromAndToTheFactorySettings) {
    const char letter = GetParam();
    CSelectedDrive drive;
    ASSERT_TRUE(drive.Select(letter));
    emu::CEmulatedDrive& emulated = *m_backend->Drive(letter);
    const emu::SettingsBlock factory = emulated.CurrentSettings();
    const std::string factoryJson =
        cli::SettingsJson(cli::ReadSettingsSnapshot(drive.Device())).dump();
    const std::map<std::string, emu::SettingsBlock> states = ReachableStates(emulated, drive);
    int faults = 0;
    for (const auto& [settings, block] : states) {
        for (const std::string& fault : {ApplyFrom(emulated, drive, factory, settings),
                                         ApplyFrom(emulated, drive, block, factoryJson)}) {
            if (!fault.empty()) {
                ADD_FAILURE() << fault;
                if (++faults == 5) {
                    return;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltInDrives, ApplyEveryStateTest, ::testing::Values('D', 'E'));

}  // namespace
