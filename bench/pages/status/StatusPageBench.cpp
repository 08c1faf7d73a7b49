// SPDX-License-Identifier: GPL-3.0-or-later
// One tick of the status page against the instant emulated drive, with the repaint of the
// indicator and of the texts that changed, on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <memory>

#include "drive/ScsiDevice.h"
#include "emulator/EmulatorBackend.h"
#include "pages/common/PageWindow.h"
#include "pages/status/DialogStatusM07R.h"
#include "pages/status/ErrorIndicator.h"
#include "pages/status/StatusPageWindow.h"
#include "platform/ui/Prompt.h"

namespace {

// Drive D (Real Time Ambrisa) with the recorded BD-R of drive E: fourteen commands a tick.
class CStatusPageSetup {
public:
    CStatusPageSetup() {
        emu::S_EMULATOR_PROFILE profile = emu::InstantBuiltInProfile();
        m_pBackend = emu::CreateEmulatorBackend(profile);
        platform::SetScsiBackend(m_pBackend);
        Drive().InsertDisc(*m_pBackend->Drive('E')->Disc());
        for (std::size_t i = 0; i < m_pBackend->DriveCount(); ++i) {
            m_pBackend->DriveAt(i).ClearPendingAttention();
        }
        m_drive.Select('D');
        m_parent.resize(420, 480);
        m_pWindow = CreateStatusPage(&m_parent, m_prompt, m_drive);
        m_parent.show();
        m_pWindow->show();
        QCoreApplication::processEvents();
        m_pLogic = m_pWindow->LogicAs<CDialogStatusM07R>();
        g_bStatusPageActive = true;
    }
    ~CStatusPageSetup() {
        g_bStatusPageActive = false;
        platform::SetScsiBackend(nullptr);
    }

    emu::CEmulatedDrive& Drive() { return *m_pBackend->Drive('D'); }
    // New counters, so the level, the word, the count and the time code all change.
    void AdvanceCounters(std::uint32_t step) {
        Drive().SetCounters({step % 2 == 0 ? 0u : 4u, 100 + step, 75 * step});
    }

    std::shared_ptr<emu::CEmulatorBackend> m_pBackend;
    ui::CScriptedPrompt m_prompt;
    CSelectedDrive m_drive;  // outlives the page, which works on it
    QWidget m_parent;
    pages::CPageWindow* m_pWindow = nullptr;
    CDialogStatusM07R* m_pLogic = nullptr;
};

// Ticks of the page with counters that change every time; paint runs after each tick.
template <class Paint>
void RunStatusTicks(benchmark::State& state, Paint paint) {
    CStatusPageSetup setup;
    std::uint32_t step = 0;
    for (auto _ : state) {
        setup.AdvanceCounters(++step);
        setup.m_pLogic->OnTimer(kStatusTimerId);
        paint(setup);
    }
}

void BM_StatusTick(benchmark::State& state) {
    // The changed texts paint.
    RunStatusTicks(state, [](CStatusPageSetup&) { QCoreApplication::processEvents(); });
}
BENCHMARK(BM_StatusTick)->Unit(benchmark::kMicrosecond);

// The same tick followed by a repaint of the whole page: an upper bound.
void BM_StatusTickWholePageRepaint(benchmark::State& state) {
    RunStatusTicks(state, [](CStatusPageSetup& setup) { setup.m_pWindow->repaint(); });
}
BENCHMARK(BM_StatusTickWholePageRepaint)->Unit(benchmark::kMicrosecond);

// The tick with the page hidden: the drive commands and the texts, no painting.
void BM_StatusTickHiddenPage(benchmark::State& state) {
    CStatusPageSetup setup;
    setup.m_pWindow->hide();
    std::uint32_t step = 0;
    for (auto _ : state) {
        setup.AdvanceCounters(++step);
        setup.m_pLogic->OnTimer(kStatusTimerId);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_StatusTickHiddenPage)->Unit(benchmark::kMicrosecond);

void BM_IndicatorPicture(benchmark::State& state) {
    std::uint8_t level = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderErrorIndicator({156, 24}, level));
        level = static_cast<std::uint8_t>((level + 1) % 9);
    }
}
BENCHMARK(BM_IndicatorPicture)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
